// report: the classes as a page to print or hand out.

#include <getopt.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "tool/class_files.h"
#include "tool/class_report.h"
#include "tool/commands.h"
#include "tool/details_io.h"
#include "tool/file_name_text.h"
#include "tool/text_coding.h"
#include "tool/tool_io.h"
#include "tool/translation.h"

namespace {

constexpr const char* kReportHelp =
    N_("Usage: gradebook-tool report [--cards] [--output=FILE] DATABASE...\n"
       "Writes a page to print, in HTML, to standard output or to FILE: for each\n"
       "class (its name is the file's without the extension) a summary, the\n"
       "averages by band, the mean of each grade and the students by rank. The\n"
       "page needs nothing else: no script, nothing from the network. Any file\n"
       "that fails leaves the page unwritten.\n"
       "\n"
       "  -c, --cards        a card per student instead, each on a page of its own\n"
       "  -o, --output=FILE  write FILE (replaced whole, safely; never a database)\n"
       "  -h, --help         show this help\n");

// Loads every class with its details, reporting each file that fails; the
// worst status.
int loadClasses(std::span<char* const> databases, std::span<const std::string> names,
                std::vector<StudentList>& tables, std::vector<NamedClass>& classes) {
  int worst = kExitDone;
  tables.reserve(databases.size());
  for (std::size_t i = 0; i < databases.size(); ++i) {
    StudentList& students = tables.emplace_back();
    ClassDetails details;
    int status = loadDatabase(databases[i], students);
    if (status == kExitDone) {
      status = loadDetails(databases[i], details);
    }
    if (status != kExitDone) {
      worst = std::max(worst, status);
      continue;
    }
    classes.push_back({names[i], students, std::move(details)});
  }
  return worst;
}

}  // namespace

int reportCommand(int argc, char** argv) {
  static const option kOptions[] = {{"cards", no_argument, nullptr, 'c'},
                                    {"output", required_argument, nullptr, 'o'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  ReportKind kind = ReportKind::kClasses;
  const char* output = nullptr;
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, ":co:h", kOptions, nullptr)) != -1;) {
    if (option == 'c') {
      kind = ReportKind::kCards;
    } else if (option == 'o') {
      output = optarg;
    } else {
      return commonOption(option, argc, argv, kReportHelp);
    }
  }
  if (!operandCount(argc, argv, 1, -1)) {
    return kExitTrouble;
  }
  std::span<char* const> databases(argv + optind, static_cast<std::size_t>(argc - optind));
  if (output != nullptr && databaseAt(output, databases) != DatabaseAt::kNone) {
    say(fill(_("%1 is a database; a report never replaces one"), {shownFileName(output)}));
    return kExitRefused;
  }
  TextCoder coder;
  std::vector<std::string> names;
  if (int status = classNamesOf(databases, ClassUse::kShown, names, coder); status != kExitDone) {
    return status;
  }
  std::vector<StudentList> tables;
  std::vector<NamedClass> classes;
  if (int status = loadClasses(databases, names, tables, classes); status != kExitDone) {
    return status;
  }
  std::string page = reportPage(classes, kind, coder);
  return writeOutput(output, page);
}
