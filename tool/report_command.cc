// report: the classes as a page to print or hand out.

#include <getopt.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tool/class_files.h"
#include "tool/class_report.h"
#include "tool/commands.h"
#include "tool/details_io.h"
#include "tool/file_name_text.h"
#include "tool/print_date.h"
#include "tool/shown_text.h"
#include "tool/text_coding.h"
#include "tool/today.h"
#include "tool/tool_io.h"
#include "tool/translation.h"

namespace {

// Handed to commonOption with each option that the loop in reportCommand does not handle itself.
// An option added to kOptions needs its lines here too.
constexpr const char* kReportHelp =
    N_("Usage: gradebook-tool report [--cards [--per-page=N] [--order=id|file]]\n"
       "         [--no-rank] [--date=YYYY-MM-DD] [--output=FILE] DATABASE...\n"
       "Writes a page to print, in HTML, to standard output or to FILE: for each\n"
       "class (its name is the file's without the extension) a summary, the\n"
       "averages by band, the mean of each grade and the students by rank. Each\n"
       "class and card is headed with the class's details (see describe) and\n"
       "the date; the grades go under their names. Where the class has weights,\n"
       "the term grade (學期成績) stands beside the average and the students are\n"
       "ranked by it. The page needs nothing else: no script, nothing from the\n"
       "network. Any file that fails leaves the page unwritten.\n"
       "\n"
       "  -c, --cards         a card per student instead, with room for the\n"
       "                      teacher's comment and the parent's signature\n"
       "      --per-page=N    cards to an A4 page: 1, 2 (the default) or 4\n"
       "      --order=ORDER   cards by student ID (id, the default) or as the\n"
       "                      file holds them (file)\n"
       "      --no-rank       no place anywhere; the class's table by student ID\n"
       "      --date=DATE     the date printed, as YYYY-MM-DD (default: today)\n"
       "  -o, --output=FILE   write FILE (replaced whole, safely; never a database)\n"
       "  -h, --help          show this help\n");

// The options without a short form.
enum : int { kPerPage = 256, kOrder, kNoRank, kDate };

// Reads the value of --per-page, --order or --date into `options`; false,
// after a usage message, when it is not one of those the option takes.
bool valueOption(int option, const char* value, ReportOptions& options, char** argv) {
  // Each branch tests the option and its value together, so a bad value of any of the three falls
  // through to the one error branch at the end.
  std::string_view text = value;
  if (option == kPerPage && (text == "1" || text == "2" || text == "4")) {
    options.perPage = text[0] - '0';
  } else if (option == kOrder && (text == "id" || text == "file")) {
    options.order = text == "id" ? CardOrder::kId : CardOrder::kFile;
  } else if (option == kDate && isPrintDate(text)) {
    options.date = text;
  } else {
    say(fill(option == kPerPage ? _("%1: cards per page '%2' is not 1, 2 or 4")
             : option == kOrder ? _("%1: unknown order '%2' (use id or file)")
                                : _("%1: '%2' is not a date as YYYY-MM-DD, such as 2026-09-01"),
             {argv[0], shownText(value)}));
    suggestHelp(argv);
    return false;
  }
  return true;
}

// Loads every class with its details, reporting each file that fails; the
// worst status.
int loadClasses(std::span<char* const> databases, std::span<const std::string> names,
                std::vector<StudentList>& tables, std::vector<NamedClass>& classes) {
  int worst = kExitDone;
  // Room for every table at once: emplace_back then never moves the tables, and `students`, or
  // whatever else refers to one, stays valid while later files load.
  tables.reserve(databases.size());
  for (std::size_t i = 0; i < databases.size(); ++i) {
    StudentList& students = tables.emplace_back();
    ClassDetails details;
    // A failed file does not stop the loop, so one run goes through them all. Its table stays in
    // `tables`, but it gets no entry in `classes`. The greater status wins, so 1 followed by 2
    // gives 2.
    if (int status = loadClass(databases[i], students, details); status != kExitDone) {
      worst = std::max(worst, status);
      continue;
    }
    classes.push_back({names[i], students, std::move(details)});
  }
  return worst;
}

}  // namespace

// Works in stages, each of which returns on failure before the next begins: options, output name,
// class names, data, page. Only the last statement writes the page, so an earlier failure leaves
// the output as it was.
int reportCommand(int argc, char** argv) {
  // The last column is what getopt_long returns: a letter, shared with the short form where
  // ":co:h" has one, or a number from 256 up, which no option character can equal. The row of
  // nulls ends the table.
  static const option kOptions[] = {{"cards", no_argument, nullptr, 'c'},
                                    {"per-page", required_argument, nullptr, kPerPage},
                                    {"order", required_argument, nullptr, kOrder},
                                    {"no-rank", no_argument, nullptr, kNoRank},
                                    {"date", required_argument, nullptr, kDate},
                                    {"output", required_argument, nullptr, 'o'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  ReportOptions options;
  // Judged only after the loop, since --cards may come after the options that need it, as in
  // "--per-page=4 --cards".
  bool cardOptions = false;  // --per-page or --order given
  const char* output = nullptr;
  // Silences getopt's own messages. The leading ':' in the string below makes a missing value come
  // back as ':' and not '?', which tells it from an unknown option.
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, ":co:h", kOptions, nullptr)) != -1;) {
    if (option == 'c') {
      options.kind = ReportKind::kCards;
    } else if (option == kNoRank) {
      options.ranked = false;
    } else if (option == kPerPage || option == kOrder || option == kDate) {
      if (!valueOption(option, optarg, options, argv)) {
        return kExitTrouble;
      }
      // --date goes with either kind of page, so it does not count.
      cardOptions = cardOptions || option != kDate;
    } else if (option == 'o') {
      output = optarg;
    } else {
      return commonOption(option, argc, argv, kReportHelp);
    }
  }
  if (cardOptions && options.kind != ReportKind::kCards) {
    say(fill(_("%1: --per-page and --order go only with --cards"), {argv[0]}));
    suggestHelp(argv);
    return kExitTrouble;
  }
  // Empty means that --date was not given: isPrintDate refuses an empty value, so "--date=" has
  // already ended in an error.
  if (options.date.empty()) {
    options.date = printDate(today());
  }
  if (!operandCount(argc, argv, 1, -1)) {
    return kExitTrouble;
  }
  std::span<char* const> databases(argv + optind, static_cast<std::size_t>(argc - optind));
  // Comes before any file is loaded, so a wrong output name is refused at once. A null `output`
  // names no file and needs no check.
  if (output != nullptr && databaseAt(output, databases) != DatabaseAt::kNone) {
    say(fill(_("%1 is a database; a report never replaces one"), {shownFileName(output)}));
    return kExitRefused;
  }
  TextCoder coder;
  std::vector<std::string> names;
  // loadClasses pairs names[i] with databases[i], so there must be one name per database, in the
  // same order.
  if (int status = classNamesOf(databases, ClassUse::kShown, names, coder); status != kExitDone) {
    return status;
  }
  std::vector<StudentList> tables;
  std::vector<NamedClass> classes;
  if (int status = loadClasses(databases, names, tables, classes); status != kExitDone) {
    return status;
  }
  std::string page = reportPage(classes, options, coder);
  return writeOutput(output, page);
}
