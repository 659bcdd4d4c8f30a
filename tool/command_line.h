#pragma once

#include <string>
#include <vector>

// gradebook-tool's arguments as text it can use: on a POSIX system the
// bytes the program was given; on Windows, the command line read as UTF-16
// and turned into UTF-8, so that names in any language reach the files.
class CommandLine {
 public:
  CommandLine(int argc, char** argv);

  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  int count() const { return count_; }
  // The arguments, as main's argv: count() of them, then a null pointer.
  char** values() const { return values_; }

 private:
  int count_;
  char** values_;
  std::vector<std::string> texts_;  // what values_ points into, where converted
  std::vector<char*> pointers_;
};
