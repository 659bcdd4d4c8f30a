// Option handling shared by the commands.

#include <getopt.h>

#include <string>

#include "tool/commands.h"
#include "tool/shown_text.h"
#include "tool/tool_io.h"
#include "tool/translation.h"

#ifndef GRADEBOOK_VERSION
#error "GRADEBOOK_VERSION must give the program's version"
#endif

void suggestHelp(char** argv) { say(fill(_("Try 'gradebook-tool %1 --help'."), {argv[0]})); }

int commonOption(int option, int argc, char** argv, const char* help) {
  if (option == 'h') {
    // Requested help goes to standard output, and a failed write becomes the exit status.
    return writeAll(1, translated(help)) ? kExitDone : kExitTrouble;
  }
  if (option == 'V') {
    return writeAll(1, "gradebook-tool " GRADEBOOK_VERSION "\n") ? kExitDone : kExitTrouble;
  }
  // getopt_long has moved past the word that held the bad option.
  std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
  // getopt_long gives ':' for a missing value only if the command's short option string asks for
  // it with a leading colon; otherwise that case comes as '?' and is reported below as an unknown
  // option.
  if (option == ':') {
    say(fill(_("%1: option '%2' needs a value"), {argv[0], shownText(word)}));
  } else {
    say(fill(_("%1: unknown option '%2'"), {argv[0], shownText(word)}));
  }
  suggestHelp(argv);
  return kExitTrouble;
}

bool operandCount(int argc, char** argv, int least, int most) {
  // optind marks the first operand only once getopt_long has run to its end; with argc 4 and
  // optind 2, two operands are left.
  int count = argc - optind;
  if (count < least) {
    say(fill(count == 0 ? _("%1: no file named") : _("%1: too few files named"), {argv[0]}));
  } else if (most >= 0 && count > most) {
    say(fill(_("%1: too many files named"), {argv[0]}));
  } else {
    return true;
  }
  suggestHelp(argv);
  return false;
}
