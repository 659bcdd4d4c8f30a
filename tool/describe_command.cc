// describe: a class's details beside its database, shown or set.

#include <getopt.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tool/class_details_file.h"
#include "tool/commands.h"
#include "tool/details_io.h"
#include "tool/file_name_text.h"
#include "tool/shown_text.h"
#include "tool/tool_io.h"
#include "tool/translation.h"

namespace {

constexpr const char* kDescribeHelp =
    N_("Usage: gradebook-tool describe [--school=TEXT] [--term=TEXT] [--subject=TEXT]\n"
       "                               [--teacher=TEXT] [--grades=NAME,...]\n"
       "                               [--weights=N,...] DATABASE...\n"
       "Shows the class's details, or with options sets them in each DATABASE:\n"
       "what a report prints at its head, the names of grades 1 to 6, and the\n"
       "weights of the term grade (學期成績). They are kept in a UTF-8 text file\n"
       "beside the database, its extension replaced by .details.txt (3A.db:\n"
       "3A.details.txt), which Notepad opens. An empty value (--school=) removes\n"
       "the detail; a detail not named stays as it was.\n"
       "\n"
       "      --school=TEXT      the school\n"
       "      --term=TEXT        the term, such as 115 學年度第 1 學期\n"
       "      --subject=TEXT     the subject\n"
       "      --teacher=TEXT     the teacher\n"
       "      --grades=NAME,...  the names of grades 1, 2, ... (at most 6)\n"
       "      --weights=N,...    a whole number from 0 to 1000 for each named grade\n"
       "  -h, --help             show this help\n"
       "Exit status: 0 done, 1 a details file or a value was refused and nothing\n"
       "was written, 2 a file cannot be opened, read or written.\n");

// Starting at 256 keeps these apart from the character values getopt_long returns, such as 'h'.
// The order must match DetailChanges::texts and the first rows of kOptions, since both are indexed
// by the value less kSchool: kSubject is 258, so index 2.
enum : int { kSchool = 256, kTerm, kSubject, kTeacher, kGrades, kWeights };

// What the options change; a detail left out stays as it was.
struct DetailChanges {
  // A set but empty string is still a change: it overwrites the detail with nothing. Only an unset
  // one keeps the old text.
  std::array<std::optional<std::string>, 4> texts;  // school, term, subject, teacher
  std::optional<std::vector<std::string>> gradeNames;
  std::optional<std::vector<int32_t>> weights;

  // Tests whether the options were given, not what they hold, so an empty list of names or weights
  // counts as a change.
  bool any() const {
    return gradeNames || weights ||
           std::any_of(texts.begin(), texts.end(), [](const auto& text) { return bool(text); });
  }
  void applyTo(ClassDetails& details) const {
    // In the order of `texts`, as the loop pairs the two by index.
    std::array<std::string*, 4> fields = {&details.school, &details.term, &details.subject,
                                          &details.teacher};
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i]) {
        *fields[i] = *texts[i];
      }
    }
    if (gradeNames) {
      // The list is replaced as a whole; names beyond a shorter new list do not survive.
      details.gradeNames = *gradeNames;
    }
    if (weights) {
      details.weights = *weights;
    }
  }
};

// Takes one option's value into `changes`; what is wrong with it, or "".
std::string takeOption(int option, const char* value, DetailChanges& changes) {
  if (option == kGrades) {
    std::vector<std::string> names;
    std::string why = gradeNamesOf(value, names);
    // Stored even when there is a fault, so `changes` must not be used after a non-empty answer.
    // An option given twice keeps its last value.
    changes.gradeNames = std::move(names);
    return why;
  }
  if (option == kWeights) {
    std::vector<int32_t> weights;
    std::string why = weightsOf(value, weights);
    changes.weights = std::move(weights);
    return why;
  }
  std::string text;
  std::string why = textDetailOf(value, text);
  changes.texts[static_cast<std::size_t>(option - kSchool)] = std::move(text);
  return why;
}

// The details of each database, as lines on standard output.
int showDetails(std::span<char* const> databases) {
  // Exit statuses grow with severity (0, 1, 2), so the maximum is the one to report. A database
  // that does not load is passed over and the others are still shown.
  int worst = kExitDone;
  for (const char* database : databases) {
    ClassDetails details;
    StudentList students;
    if (int status = loadClass(database, students, details); status != kExitDone) {
      worst = std::max(worst, status);
      continue;
    }
    std::string shown = shownFileName(detailsFileName(database));
    std::vector<DetailLine> lines = detailLines(details);
    std::string text = lines.empty() ? fill(_("%1: no details"), {shown}) + "\n" : shown + ":\n";
    for (const DetailLine& line : lines) {
      text += "  " + std::string(line.key) + " = " + shownText(line.value) + "\n";
    }
    if (!writeStandardOutput(text)) {
      // A failed write ends the command at once, with the remaining databases not shown.
      return kExitTrouble;
    }
  }
  return worst;
}

// Whether the details file of `database` is now one that this run has
// saved (`saved`: what each save left): another name of the same file,
// given the same changes, whose own save would be refused as a file
// changed since it was read.
bool savedAlready(const char* database, std::span<const FileSighting> saved) {
  // Looked up afresh, because a save made earlier in this run may have replaced the file.
  FileSighting now = detailsSighting(database);
  return now.seen == FileSighting::Seen::kFile &&
         std::any_of(saved.begin(), saved.end(), [&now](const FileSighting& one) {
           // Only sightings of an actual file are compared, so two databases that both lack a
           // details file are not taken for one.
           return one.seen == FileSighting::Seen::kFile && one.identity == now.identity;
         });
}

// Sets the changes in every database's details: each is read and checked
// before any is written, and none is written over a change made since it
// was read.
int setDetails(std::span<char* const> databases, const DetailChanges& changes) {
  int worst = kExitDone;
  std::vector<ClassDetails> changed;
  // Sized at the start, one slot per database: loading fills slot i, and the save of the same
  // database is given it back.
  std::vector<FileSighting> sightings(databases.size());
  for (std::size_t i = 0; i < databases.size(); ++i) {
    const char* database = databases[i];
    // Added before anything can skip the turn, so that changed[i] belongs to databases[i] in the
    // second loop. The reference holds only until the next turn adds another.
    ClassDetails& details = changed.emplace_back();
    StudentList students;
    if (int status = loadClass(database, students, details, &sightings[i]); status != kExitDone) {
      worst = std::max(worst, status);
      continue;
    }
    changes.applyTo(details);
    // Checked after merging, because the names and the weights may come from different places:
    // with --grades alone, the new names meet the weights already in the file.
    if (std::string why = weightsFault(details); !why.empty()) {
      say(shownFileName(detailsFileName(database)) + ": " + why);
      worst = std::max(worst, kExitRefused);
    }
  }
  // One failure among the databases keeps all of them from being written, and the first loop runs
  // to its end so that every fault is reported in one go.
  if (worst != kExitDone) {
    say(_("no details file was written"));
    return worst;
  }
  for (std::size_t i = 0; i < databases.size(); ++i) {
    // Only the slots before i have been through the saving loop. Slot i still holds what loading
    // saw, so including it would match the file with itself and skip its save. For the first
    // database the span is empty.
    if (!savedAlready(databases[i], std::span(sightings).first(i))) {
      // A save that fails raises the status but does not stop the later ones, so some files may be
      // written although the command reports trouble.
      worst = std::max(worst, saveFile(detailsFileName(databases[i]), detailsText(changed[i]),
                                       FileKind::kPlain, &sightings[i]));
    }
  }
  return worst;
}

}  // namespace

// Every option is taken before a database is opened, so a bad value anywhere on the command line
// ends the command with no file touched.
int describeCommand(int argc, char** argv) {
  static const option kOptions[] = {{"school", required_argument, nullptr, kSchool},
                                    {"term", required_argument, nullptr, kTerm},
                                    {"subject", required_argument, nullptr, kSubject},
                                    {"teacher", required_argument, nullptr, kTeacher},
                                    {"grades", required_argument, nullptr, kGrades},
                                    {"weights", required_argument, nullptr, kWeights},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  DetailChanges changes;
  // Silences getopt_long's own messages. The leading colon in ":h" makes a missing value come back
  // as ':' instead of '?'.
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
    // Help, version, unknown options and missing values all have codes below kSchool, and the
    // shared handler's answer becomes the exit status.
    if (option < kSchool || option > kWeights) {
      return commonOption(option, argc, argv, kDescribeHelp);
    }
    if (std::string why = takeOption(option, optarg, changes); !why.empty()) {
      // Names the option by its row in kOptions: kGrades is 260, so row 4, "grades".
      say(std::string(argv[0]) + ": --" + kOptions[option - kSchool].name + ": " + why);
      suggestHelp(argv);
      return kExitTrouble;
    }
  }
  if (!operandCount(argc, argv, 1, -1)) {
    return kExitTrouble;
  }
  // After the last option optind is the index of the first operand: with argc 4 and optind 2 there
  // are two databases.
  std::span<char* const> databases(argv + optind, static_cast<std::size_t>(argc - optind));
  return changes.any() ? setDetails(databases, changes) : showDetails(databases);
}
