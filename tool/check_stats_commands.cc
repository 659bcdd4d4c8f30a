// check and stats: what a database file holds, without changing it.

#include <getopt.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "tool/check_report.h"
#include "tool/class_files.h"
#include "tool/class_page.h"
#include "tool/class_stats.h"
#include "tool/commands.h"
#include "tool/details_io.h"
#include "tool/file_name_text.h"
#include "tool/shown_text.h"
#include "tool/text_coding.h"
#include "tool/tool_io.h"
#include "tool/translation.h"

namespace {

constexpr const char* kCheckHelp =
    N_("Usage: gradebook-tool check DATABASE...\n"
       "Prints for each file whether it loads (with warnings about what will not\n"
       "work in gradebook) or where it is damaged.\n"
       "Exit status: 0 all load without warnings, 3 all load but one has\n"
       "warnings, 1 one is damaged, 2 one cannot be opened (2 before 1 before 3).\n"
       "\n"
       "  -h, --help  show this help\n");

constexpr const char* kStatsHelp =
    N_("Usage: gradebook-tool stats DATABASE...\n"
       "Shows the class at a glance, in UTF-8: head counts, the class average,\n"
       "the best and worst averages, the averages by band and each grade's mean.\n"
       "With several files, each class in turn (its name is the file's without\n"
       "the extension), then a table comparing them: head count, class average,\n"
       "median and pass rate.\n"
       "Exit status: 0 all shown, 1 one is damaged, 2 one cannot be opened.\n"
       "\n"
       "  -h, --help  show this help\n");

// Neither long option takes an argument. --version has no short form, since the getopt string is
// ":h", and the all-null entry is the end mark getopt_long looks for.
const option kHelpOnly[] = {{"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, 'V'},
                            {nullptr, 0, nullptr, 0}};

// The lines for one file; kExitDone, kExitWarned, kExitRefused (damaged) or
// kExitTrouble. Names and IDs are read whole, so that the warnings can say
// what the programs drop of them.
int checkFile(const std::string& name, std::string& lines, TextCoder& coder) {
  StudentList students;
  LoadResult loaded = readDatabase(name, students, StoredText::kWhole);
  // Any status but kExitDone goes back before the table is counted or judged, so a file that did
  // not load gets no ok line and no table warnings.
  if (int status = reportLoad(name, loaded, &lines); status != kExitDone) {
    return status;
  }
  std::size_t grades = 0;
  for (const auto& student : students) {
    grades += student->gradeList().grades().size();
  }
  std::string shown = shownFileName(name);
  lines += fill(_("%1: ok: %2, %3"),
                {shown, translatedCount("%1 student", "%1 students", students.size()),
                 translatedCount("%1 grade", "%1 grades", grades)});
  lines += "\n";
  std::vector<std::string> warnings = tableWarnings(students, coder);
  for (const std::string& warning : warnings) {
    lines += fill(_("%1: warning: %2"), {shown, warning});
    lines += "\n";
  }
  // The loader's offset is compared with the file's size: an offset of 100 in a file of 103 bytes
  // gives "3 bytes after the last record", from byte 100.
  bool after = loaded.offset < static_cast<uint64_t>(loaded.size);
  if (after) {
    std::string bytes =
        translatedCount("%1 byte after the last record", "%1 bytes after the last record",
                        static_cast<uint64_t>(loaded.size) - loaded.offset);
    lines +=
        fill(_("%1: warning: %2, from byte %3"), {shown, bytes, std::to_string(loaded.offset)});
    lines += "\n";
  }
  // Trailing bytes weigh as much as a table warning: either one alone makes the status
  // kExitWarned.
  return warnings.empty() && !after ? kExitDone : kExitWarned;
}

}  // namespace

int checkCommand(int argc, char** argv) {
  // Keeps getopt from printing its own messages. One call is enough, because whatever option it
  // finds ends the command through commonOption, and -1 leaves optind at the first file.
  opterr = 0;
  if (int option = getopt_long(argc, argv, ":h", kHelpOnly, nullptr); option != -1) {
    return commonOption(option, argc, argv, kCheckHelp);
  }
  if (!operandCount(argc, argv, 1, -1)) {
    return kExitTrouble;
  }
  // Three flags, not the highest status, because the numbers do not follow the severity: statuses
  // 3 and 1 must give 1, where a maximum would give 3.
  bool warned = false;
  bool damaged = false;
  bool unopened = false;
  TextCoder coder;
  for (int i = optind; i < argc; ++i) {
    std::string lines;
    int status = checkFile(argv[i], lines, coder);
    warned = warned || status == kExitWarned;
    damaged = damaged || status == kExitRefused;
    unopened = unopened || status == kExitTrouble;
    // Each file's lines go out before the next file is read. A failed write ends the run at once,
    // whatever the earlier files gave.
    if (!writeStandardOutput(lines)) {
      return kExitTrouble;
    }
  }
  return unopened ? kExitTrouble : damaged ? kExitRefused : warned ? kExitWarned : kExitDone;
}

int statsCommand(int argc, char** argv) {
  opterr = 0;
  if (int option = getopt_long(argc, argv, ":h", kHelpOnly, nullptr); option != -1) {
    return commonOption(option, argc, argv, kStatsHelp);
  }
  if (!operandCount(argc, argv, 1, -1)) {
    return kExitTrouble;
  }
  std::span<char* const> databases(argv + optind, static_cast<std::size_t>(argc - optind));
  // Counted from the files asked for, not those that load: with two files of which one is damaged,
  // the other still gets its label and a comparison table.
  bool several = databases.size() > 1;
  TextCoder coder;
  std::vector<std::string> names;
  // The names are settled before a class is loaded, so a failure here ends the command with no
  // statistics printed.
  if (int status = classNamesOf(databases, ClassUse::kShown, names, coder); status != kExitDone) {
    return status;
  }
  int worst = kExitDone;
  std::vector<ComparedClass> classes;
  for (std::size_t i = 0; i < databases.size(); ++i) {
    StudentList students;
    ClassDetails details;
    if (int status = loadClass(databases[i], students, details); status != kExitDone) {
      // The maximum serves here, as 2 ranks above 1 and 1 above 0. The loop goes on, so one bad
      // file does not hide the classes after it.
      worst = std::max(worst, status);
      continue;
    }
    const std::string& name = names[i];
    std::string lines;
    if (several) {
      // Still empty until a class has loaded, so the blank line falls between classes and never
      // before the first one shown, even when the files ahead of it failed.
      lines = classes.empty() ? "" : "\n";
      lines += std::string(kClassLabel) + "：" + shownText(name);
      lines += '\n';
    }
    classes.push_back(comparedClass(name, students));
    if (!writeStandardOutput(lines + classStats(students, coder, details))) {
      return kExitTrouble;
    }
  }
  if (several && !classes.empty() && !writeStandardOutput(classComparison(classes))) {
    return kExitTrouble;
  }
  return worst;
}
