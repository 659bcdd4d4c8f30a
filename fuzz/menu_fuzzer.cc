// Fuzzes the whole dialogue: arbitrary bytes as standard input, read by the
// console's reading rules and carried out by the menu loop until it ends.
//
// The input goes into a memory file (memfd) that stands in for standard
// input: it always ends, so every run ends, and a run that does not is a bug
// that libFuzzer reports as a timeout. Output goes to a second memory file,
// emptied before each run and checked after it.
//
// Files: the fuzzer works in a scratch folder of its own (see
// scratch_folder.h), emptied before each run and given one valid database,
// example.db, for inputs to open. The program opens and writes files by the
// names typed, so an input could name /etc/passwd or ../x. To keep every
// file inside the scratch folder, each '/' byte of the input becomes '_'
// before the run: a name without a '/' is always relative to the working
// folder, and the only folders it can name there, "." and "..", are refused
// by save. The program makes no folders or links of its own.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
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

namespace {

// One student, name AA 4C, ID A01, grades 90 and 75.
constexpr std::string_view kExampleDatabase(
    "\x01\x00\x00\x00\x02\x00\x00\x00\xaa\x4c\x03\x00\x00\x00\x41\x30\x31"
    "\x02\x00\x00\x00\x5a\x00\x00\x00\x4b\x00\x00\x00",
    29);

int inputFd = -1;
int outputFd = -1;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "menu_fuzzer: check failed: %s\n", what);
    __builtin_trap();
  }
}

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::abort();
}

// Empties `fd` and fills it with `bytes`, positioned at the start.
void refill(int fd, std::string_view bytes) {
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    fail("menu_fuzzer: memfd reset");
  }
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      fail("menu_fuzzer: memfd write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    fail("menu_fuzzer: memfd rewind");
  }
}

// The device sees every newline as CR LF: no LF may arrive without its CR.
void checkOutput() {
  char previous = '\0';
  char chunk[64 * 1024];
  off_t offset = 0;
  for (;;) {
    ssize_t got = ::pread(outputFd, chunk, sizeof chunk, offset);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      fail("menu_fuzzer: output read");
    }
    if (got == 0) {
      return;
    }
    for (ssize_t i = 0; i < got; ++i) {
      check(chunk[i] != '\n' || previous == '\r', "every newline goes out as CR LF");
      previous = chunk[i];
    }
    offset += got;
  }
}

// What the table may hold after any dialogue over this folder's files, which
// only the example and the table's own saves can have made.
void checkTable(const StudentDatabase& database) {
  int32_t count = database.studentCount();
  check(count >= 0 && count <= StudentDatabase::MAX_STUDENTS, "student count within limit");
  for (int32_t i = 0; i < count; ++i) {
    const Student& student = database.student(i);
    for (std::string_view word :
         {std::string_view(student.name()), std::string_view(student.studentId())}) {
      check(std::none_of(word.begin(), word.end(),
                         [](char byte) {
                           return byte == '\0' || byte == ' ' || (byte >= '\t' && byte <= '\r');
                         }),
            "names and IDs hold no whitespace or zero byte");
    }
    check(database.findStudent(student.name()) == i, "no two students share a name");
    const GradeList& grades = student.gradeList();
    check(grades.count() >= 0 && grades.count() <= GradeList::MAX_GRADES,
          "grade count within limit");
    for (int32_t grade : grades.grades()) {
      check(grade >= GradeList::kLowestGrade && grade <= GradeList::kHighestGrade,
            "grades within range");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enterScratchFolder(argc, argv);
  inputFd = ::memfd_create("menu-input", MFD_CLOEXEC);
  outputFd = ::memfd_create("menu-output", MFD_CLOEXEC);
  if (inputFd < 0 || outputFd < 0) {
    fail("menu_fuzzer: memfd_create");
  }
  // As the program's entry does: refused writes are handled, not fatal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  clearScratchFolder();
  writeScratchFile("example.db", kExampleDatabase.data(), kExampleDatabase.size());

  std::string input(reinterpret_cast<const char*>(data), size);
  std::replace(input.begin(), input.end(), '/', '_');  // names stay in the scratch folder
  refill(inputFd, input);
  refill(outputFd, {});

  bool returned = false;
  {
    Console console(inputFd, outputFd);
    {
      StudentDatabase database(console);
      database.run();
      returned = true;
      checkTable(database);
    }
    console.flush();
    check(!console.outputFailed(), "output accepted");
  }
  check(returned, "the menu loop returned");
  checkOutput();
  return 0;
}
