// enter: a test's grades for a whole class, typed or piped in one sitting.

#include <getopt.h>

#include <cstring>
#include <string>

#include "tool/answer_lines.h"
#include "tool/class_details.h"
#include "tool/commands.h"
#include "tool/details_io.h"
#include "tool/file_name_text.h"
#include "tool/grade_entry.h"
#include "tool/shown_text.h"
#include "tool/tool_io.h"
#include "tool/translation.h"
#include "tool/typed_input.h"

namespace {

// Ctrl+C, as a shell reports a program that SIGINT ended.
constexpr int kExitInterrupted = 130;

// The text is only marked for translation here and goes to commonOption as it stands.
constexpr const char* kEnterHelp =
    N_("Usage: gradebook-tool enter [--order=file|id] DATABASE\n"
       "Asks for one grade of each student of DATABASE in turn, one line each,\n"
       "and adds it as the student's next grade: a whole number from 0 to 100,\n"
       "or an empty line to skip the student. Anything else is refused and the\n"
       "same student asked again; a student with six grades is skipped. At the\n"
       "end, y saves the file (safely, and not when another program changed it\n"
       "meanwhile); n, the end of the input or Ctrl+C leave it as it was. The\n"
       "answers may come from a pipe, one line per student, then y.\n"
       "Prompts and messages go to standard error.\n"
       "Exit status: 0 saved, or no grade entered; 1 not saved (answered n, the\n"
       "input ended, or the file is damaged); 2 a file that cannot be opened,\n"
       "read or written; 130 interrupted (Ctrl+C).\n"
       "\n"
       "  -o, --order=ORDER  file (the default): the file's order; id: by ID\n"
       "  -h, --help         show this help\n");

// The value of --order; false, after a usage message, when it is neither.
bool orderOption(const char* value, EntryOrder& order, char** argv) {
  if (std::strcmp(value, "file") == 0) {
    order = EntryOrder::kFile;
  } else if (std::strcmp(value, "id") == 0) {
    // A later --order overrides an earlier one, because each sets the same variable.
    order = EntryOrder::kId;
  } else {
    say(fill(_("%1: unknown order '%2' (use file or id)"), {argv[0], shownText(value)}));
    suggestHelp(argv);
    return false;
  }
  return true;
}

// What the command says when the asking stopped before a save, and the
// exit status.
int notSaved(EntryEnd end, const std::string& shown, int readError) {
  // Reached only while save is false, so kAnswered means n here: enterInto has already returned
  // for a class in which no grade was entered.
  switch (end) {
    case EntryEnd::kAnswered:  // answered n
      say(fill(_("%1 was not written"), {shown}));
      return kExitRefused;
    case EntryEnd::kEnded:
      say(fill(_("the input ended before saving; %1 was not written"), {shown}));
      return kExitRefused;
    case EntryEnd::kInterrupted:
      say(fill(_("interrupted before saving; %1 was not written"), {shown}));
      return kExitInterrupted;
    case EntryEnd::kFailed:
      say(fill(_("cannot read standard input: %1; %2 was not written"),
               {translatedSystemText(std::strerror(readError)), shown}));
      return kExitTrouble;
  }
  // Each case above returns; this covers a value outside the named ones.
  return kExitTrouble;
}

// The dialogue over the loaded class, and the save it may end in.
int enterInto(const std::string& database, StudentList& students, FileSighting& sighting,
              EntryOrder order, const ClassDetails& details) {
  std::string shown = shownFileName(database);
  // Descriptor 0 is standard input. One AnswerLines serves the grades and the save question, so in
  // a pipe the y is simply the line after the last grade.
  TypedInput input(0);
  AnswerLines answers(input);
  std::size_t added = 0;
  EntryEnd end = askGrades(students, order, details, answers, input.typed(), added);
  // Skipping every student is a success with nothing to save, so the save question is not asked.
  // Input that ends early with no grade entered does not pass here: it goes on to notSaved and its
  // status.
  if (end == EntryEnd::kAnswered && added == 0) {
    say(fill(_("no grade was entered; %1 was not changed"), {shown}));
    return kExitDone;
  }
  bool save = false;
  if (end == EntryEnd::kAnswered) {
    // end is overwritten so that notSaved tells how the last question ended: Ctrl+C at the save
    // question gives 130 although all grades were answered.
    end = askToSave(added, answers, input.typed(), save);
  }
  if (!save) {
    return notSaved(end, shown, answers.readError());
  }
  // The sighting dates from the load, before the first prompt, so a change another program made
  // during the dialogue can be noticed. Saving with a newer one would hide it.
  if (int status = saveLoadedDatabase(database, encodeDatabase(students), sighting);
      status != kExitDone) {
    return status;
  }
  say(fill(_("%1 saved"), {shown}));
  return kExitDone;
}

}  // namespace

// Both files are loaded before the first prompt, so one that cannot be used stops the command
// before anything is typed.
int enterCommand(int argc, char** argv) {
  static const option kOptions[] = {{"order", required_argument, nullptr, 'o'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  EntryOrder order = EntryOrder::kFile;
  // getopt's own messages are turned off. The colon that leads the option string makes a missing
  // argument come back as ':' instead of '?', so commonOption can tell the two apart.
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, ":o:h", kOptions, nullptr)) != -1;) {
    if (option == 'o') {
      if (!orderOption(optarg, order, argv)) {
        return kExitTrouble;
      }
    } else {
      // Whatever is not --order ends the command here, with the exit status commonOption gives.
      return commonOption(option, argc, argv, kEnterHelp);
    }
  }
  if (!operandCount(argc, argv, 1, 1)) {
    return kExitTrouble;
  }
  // getopt_long has left optind at the first operand, and operandCount has made sure there is
  // exactly one.
  std::string database = argv[optind];
  StudentList students;
  // Read and reported in two steps, unlike loadClass, because the save needs the sighting in the
  // result.
  LoadResult loaded = readDatabase(database, students);
  if (int status = reportLoad(database, loaded); status != kExitDone) {
    return status;
  }
  ClassDetails details;  // the grades' names for the prompts
  // No sighting is asked for, as this command never writes the details.
  if (int status = loadDetails(database, details); status != kExitDone) {
    return status;
  }
  return enterInto(database, students, loaded.sighting, order, details);
}
