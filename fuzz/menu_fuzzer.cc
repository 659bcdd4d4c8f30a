// Fuzzes the whole dialogue: arbitrary bytes as standard input, read by the
// console's reading rules and carried out by the menu loop until it ends.
//
// The console runs on a memory device: the input is the fuzz input, which
// always ends, so every run ends (a run that does not is a bug that
// libFuzzer reports as a timeout), and the output is collected in memory and
// checked after the run. The first byte chooses the console: bit 0 the UTF-8
// device of gradebook-utf8, bit 1 input taken for a terminal.
//
// Files: the fuzzer works in a scratch folder of its own (see
// scratch_folder.h), emptied before each run and given one valid database,
// example.db, for inputs to open. The program opens and writes files by the
// names typed, so an input could name /etc/passwd or ../x. To keep every
// file inside the scratch folder, each '/' byte of the input becomes '_'
// before the run: a name without a '/' is always relative to the working
// folder, and the only folders it can name there, "." and "..", are refused
// by save. The UTF-8 device never makes a '/' of other bytes. The program
// makes no folders or links of its own.

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "app/student_database.h"
#include "console/console.h"
#include "fuzz/scratch_folder.h"
#include "records/grade_list.h"
#include "records/student.h"
#include "text/utf8.h"

namespace {

// One student, name AA 4C, ID A01, grades 90 and 75.
constexpr std::string_view kExampleDatabase(
    "\x01\x00\x00\x00\x02\x00\x00\x00\xaa\x4c\x03\x00\x00\x00\x41\x30\x31"
    "\x02\x00\x00\x00\x5a\x00\x00\x00\x4b\x00\x00\x00",
    29);

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "menu_fuzzer: check failed: %s\n", what);
    __builtin_trap();
  }
}

// The device sees every newline as CR LF: no LF may arrive without its CR.
// A UTF-8 console writes nothing but UTF-8. These checks leave coverage
// alone: their comparisons say nothing about the program.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
void checkOutput(std::string_view output, bool utf8) {
  for (std::size_t at = output.find('\n'); at != std::string_view::npos;
       at = output.find('\n', at + 1)) {
    check(at > 0 && output[at - 1] == '\r', "every newline goes out as CR LF");
  }
  while (utf8 && !output.empty()) {
    std::size_t length = utf8::decode(output).length;
    check(length > 0, "a UTF-8 console writes UTF-8");
    output.remove_prefix(length);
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

Big5Converter* converter = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enterScratchFolder(argc, argv);
  static std::unique_ptr<Big5Converter> owner = Big5Converter::open();
  check(owner != nullptr, "iconv converts CP950");
  converter = owner.get();
  // As the program's entry does: refused writes are handled, not fatal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool utf8 = (data[0] & 1U) != 0;
  const bool terminal = (data[0] & 2U) != 0;
  clearScratchFolder();
  writeScratchFile("example.db", kExampleDatabase.data(), kExampleDatabase.size());

  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::replace(input.begin(), input.end(), '/', '_');  // names stay in the scratch folder
  static std::string output;                           // its room is kept from run to run
  output.clear();
  ByteTransport transport = ByteTransport::memory(input, &output, terminal);

  bool returned = false;
  {
    Console console(utf8 ? ConsoleDevice(transport, *converter) : ConsoleDevice(transport));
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
  checkOutput(output, utf8);
  return 0;
}
