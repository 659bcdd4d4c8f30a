// Fuzzes the database file reader with arbitrary file contents.
//
// Each input is decoded three ways that must agree: from memory, from a file
// whose size is known, and from the same file read like a pipe (size
// unknown). Then the table loads the file and saves itself to a second file,
// and that saved image must decode again and encode back to the same bytes.
// Any disagreement stops the run with a trap, so libFuzzer keeps the input.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/student_database.h"
#include "console/console.h"
#include "fuzz/scratch_folder.h"
#include "records/grade_list.h"
#include "records/student.h"
#include "storage/coding.h"
#include "storage/database_file.h"

namespace {

constexpr int32_t kMaxStudents = StudentDatabase::MAX_STUDENTS;
constexpr const char* kInputFile = "input.db";
constexpr const char* kSavedFile = "saved.db";

int nullFd = -1;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "load_fuzzer: check failed: %s\n", what);
    __builtin_trap();
  }
}

std::string encode(const StudentList& students) { return encodeDatabase(students); }

// What a decoded table may hold, whatever the bytes were.
void checkLimits(const StudentList& students) {
  check(students.size() <= static_cast<std::size_t>(kMaxStudents), "student count within limit");
  for (const auto& student : students) {
    check(student != nullptr, "no empty slot");
    int32_t count = student->gradeList().count();
    check(count >= 0 && count <= GradeList::MAX_GRADES, "grade count within limit");
    check(student->name().find('\0') == std::string::npos, "name ends at its zero byte");
    check(student->studentId().find('\0') == std::string::npos, "ID ends at its zero byte");
  }
}

std::string readWholeFile(const char* name) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  check(fd >= 0, "saved file can be opened");
  std::string bytes;
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    check(got >= 0, "saved file can be read");
    if (got == 0) {
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// An image the writer made must read back to itself.
void checkRoundTrip(const std::string& image) {
  ByteReader reader(image);
  StudentList students;
  check(decodeDatabase(reader, kMaxStudents, students), "written image decodes");
  checkLimits(students);
  check(encode(students) == image, "written image encodes to the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enterScratchFolder(argc, argv);
  nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nullFd < 0) {
    std::perror("load_fuzzer: /dev/null");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // From memory.
  ByteReader memoryReader(bytes);
  StudentList fromMemory;
  bool decoded = decodeDatabase(memoryReader, kMaxStudents, fromMemory);
  check(decoded || fromMemory.empty(), "a refused file leaves no students");
  checkLimits(fromMemory);
  std::string image = encode(fromMemory);
  check(image.size() <= size || !decoded, "an image is never longer than its source");
  if (decoded) {
    checkRoundTrip(image);
  }

  // From a regular file, size known.
  writeScratchFile(kInputFile, data, size);
  StudentList fromFile;
  LoadStatus status = readDatabaseFile(kInputFile, kMaxStudents, fromFile);
  check(status != LoadStatus::kCannotOpen, "the input file opens");
  check((status == LoadStatus::kLoaded) == decoded, "file and memory agree on validity");
  check(encode(fromFile) == image, "file and memory decode alike");

  // From the same file as from a pipe, size unknown.
  {
    int fd = ::open(kInputFile, O_RDONLY | O_CLOEXEC);
    check(fd >= 0, "the input file opens again");
    ByteReader streamReader(fd, -1);
    StudentList fromStream;
    bool streamDecoded = decodeDatabase(streamReader, kMaxStudents, fromStream);
    ::close(fd);
    check(!streamReader.readError(), "no read error");
    check(streamDecoded == decoded, "stream and memory agree on validity");
    check(encode(fromStream) == image, "stream and memory decode alike");
  }

  // Through the table. It holds a student before the load, so that replacing
  // the table's contents is exercised too.
  Console console(nullFd, nullFd);
  {
    StudentDatabase database(console);
    database.addStudent("\xaa\x4c", "A01");
    database.load(kInputFile);
    check(database.studentCount() >= 0 && database.studentCount() <= kMaxStudents,
          "table within limit");
    if (decoded) {
      check(database.studentCount() == static_cast<int32_t>(fromMemory.size()),
            "load takes every student of a valid file");
    }
    check(database.save(kSavedFile), "the table saves");
    std::string saved = readWholeFile(kSavedFile);
    // What a damaged file leaves in the table is the loader's choice; a
    // valid one must come back exactly as decoded.
    if (decoded) {
      check(saved == image, "saving a loaded file writes its decoded image");
    }
    checkRoundTrip(saved);
  }
  console.flush();
  return 0;
}
