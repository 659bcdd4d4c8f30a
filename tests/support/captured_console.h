#pragma once

#include <array>
#include <string>

#include "console/console.h"

// A console whose input is an ended-nothing pipe and whose output goes into a
// pipe the test reads, for checking what a record or message writes.
class CapturedConsole {
 public:
  CapturedConsole();
  ~CapturedConsole();
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;

  Console& console() { return console_; }

  // What has reached the pipe so far, without flushing the console.
  std::string delivered();
  // Everything written since the last look, flushed first.
  std::string taken() {
    console_.flush();
    return delivered();
  }

 private:
  std::array<int, 2> input_{-1, -1};
  std::array<int, 2> output_{-1, -1};
  Console console_;
};
