// gradebook-tool: gradebook's database files to and from CSV, checked,
// summed up and printed.

#include <new>
#include <string>
#include <string_view>

#include "console/process_control.h"
#include "tool/command_line.h"
#include "tool/commands.h"
#include "tool/shown_text.h"
#include "tool/tool_io.h"
#include "tool/translation.h"

#ifndef GRADEBOOK_VERSION
#error "GRADEBOOK_VERSION must give the program's version"
#endif

namespace {

// N_ marks the text for translation but leaves it a plain constant, as it must while no catalog is
// chosen yet; main passes it through _() when it prints it.
constexpr const char* kHelp =
    N_("Usage: gradebook-tool COMMAND [OPTIONS] ARGS\n"
       "Works on gradebook's database files.\n"
       "\n"
       "Commands:\n"
       "  export [--format=csv|xlsx] [--encoding=utf-8|big5] [--bom]\n"
       "         [--output=FILE [--force]] DATABASE...\n"
       "                  write the databases as CSV (several: a column 班級 first),\n"
       "                  or as a workbook with a worksheet per class\n"
       "  import [--encoding=auto|utf-8|big5] [--force] CSV DATABASE\n"
       "  import [--encoding=auto|utf-8|big5] [--force] --into=FOLDER CSV\n"
       "                  build a database file from CSV (--into: one per class)\n"
       "  check DATABASE...\n"
       "                  say whether each file is whole, and where it is not\n"
       "  stats DATABASE...\n"
       "                  show each class at a glance, in UTF-8, and compare them\n"
       "  report [--cards [--per-page=1|2|4] [--order=id|file] [--no-rank]]\n"
       "         [--date=YYYY-MM-DD] [--output=FILE] DATABASE...\n"
       "                  a page to print: each class, or a card per student\n"
       "  describe [--school=TEXT] [--term=TEXT] [--subject=TEXT] [--teacher=TEXT]\n"
       "           [--grades=NAME,...] [--weights=N,...] DATABASE...\n"
       "                  show or set the class's details: heading, grade names,\n"
       "                  weights of the term grade (beside it, in NAME.details.txt)\n"
       "  enter [--order=file|id] DATABASE\n"
       "                  type a test's grades for the whole class, one per student\n"
       "\n"
       "  --help          show this help (COMMAND --help: the command's)\n"
       "  --version       show the version\n"
       "\n"
       "Exit status: 0 done; 1 the data was refused and nothing was written;\n"
       "2 usage error, a file that cannot be opened, read or written, or too\n"
       "little memory.\n"
       "See gradebook-tool(1).\n");

// A command's run gets an argv of its own that begins with the command's name, so it can parse it
// as a main would, and its result becomes the exit status.
struct Command {
  std::string_view name;
  int (*run)(int argc, char** argv);
};

// main compares names whole and with their case, so no abbreviation such as "exp" is taken. A new
// command needs a row here and its lines in kHelp, which is not built from this table.
constexpr Command kCommands[] = {
    {"export", exportCommand}, {"import", importCommand}, {"check", checkCommand},
    {"stats", statsCommand},   {"report", reportCommand}, {"describe", describeCommand},
    {"enter", enterCommand},
};

// An allocation that cannot be made ends the program with a message, before
// anything of the command's work is written. No allocation here: the
// message goes out as it stands.
[[noreturn]] void outOfMemory() {
  // A new handler that returned would be called again by operator new for as long as memory stays
  // short; this one must therefore end the process.
  endProcessWithMessage("gradebook-tool: out of memory\n", kExitTrouble);
}

}  // namespace

int main(int systemArgc, char** systemArgv) {
  std::set_new_handler(outOfMemory);
  // argv is taken from this object, which stays in scope until main returns, past every command's
  // use of it. The handler is set first so that an allocation made here is covered too.
  CommandLine commandLine(systemArgc, systemArgv);
  int argc = commandLine.count();
  char** argv = commandLine.values();
  // A file-size limit makes a write fail, reported as such, rather than
  // killing the program part-way through a save.
  ignoreFileSizeSignal();
  // Comes before the first _(), so that even the messages about a missing or unknown command can
  // be translated.
  startTranslation();
  if (argc < 2) {
    say(_("no command given"));
    say(_("Try 'gradebook-tool --help'."));
    return kExitTrouble;
  }
  std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    return writeAll(1, _(kHelp)) ? kExitDone : kExitTrouble;
  }
  if (first == "--version") {
    return writeAll(1, "gradebook-tool " GRADEBOOK_VERSION "\n") ? kExitDone : kExitTrouble;
  }
  for (const Command& command : kCommands) {
    if (command.name == first) {
      // For "gradebook-tool check a b" argc is 4, and check gets 3, with "check" as argv[0], "a"
      // as argv[1] and "b" as argv[2].
      return command.run(argc - 1, argv + 1);
    }
  }
  say(fill(_("unknown command '%1'"), {shownText(first)}));
  say(_("Try 'gradebook-tool --help'."));
  return kExitTrouble;
}
