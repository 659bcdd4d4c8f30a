// Option handling shared by the commands.

#include <getopt.h>

#include <string>

#include "tool/commands.h"
#include "tool/tool_io.h"

#ifndef GRADEBOOK_VERSION
#error "GRADEBOOK_VERSION must give the program's version"
#endif

void suggestHelp(char** argv) { say(std::string("Try 'gradebook-tool ") + argv[0] + " --help'."); }

int commonOption(int option, int argc, char** argv, const char* help) {
  if (option == 'h') {
    return writeAll(1, help) ? kExitDone : kExitTrouble;
  }
  if (option == 'V') {
    return writeAll(1, "gradebook-tool " GRADEBOOK_VERSION "\n") ? kExitDone : kExitTrouble;
  }
  // getopt_long has moved past the word that held the bad option.
  std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
  if (option == ':') {
    say(std::string(argv[0]) + ": option '" + word + "' needs a value");
  } else {
    say(std::string(argv[0]) + ": unknown option '" + word + "'");
  }
  suggestHelp(argv);
  return kExitTrouble;
}

bool operandCount(int argc, char** argv, int least, int most) {
  int count = argc - optind;
  if (count < least) {
    say(std::string(argv[0]) + ": " + (count == 0 ? "no file named" : "too few files named"));
  } else if (most >= 0 && count > most) {
    say(std::string(argv[0]) + ": too many files named");
  } else {
    return true;
  }
  suggestHelp(argv);
  return false;
}
