#pragma once

// The console settings each program needs while it runs, put back when it
// ends: normally, or by a signal (on Windows, Ctrl+C, Ctrl+Break or the
// console window closing) that can be caught.

// Turns on a terminal's UTF-8 erase mode (IUTF8), so that Backspace takes a
// whole character off the line being typed. On Windows: a console gets code
// page 65001 (UTF-8) for its input and output.
class Utf8TerminalMode {
 public:
  // Does nothing when `fd` is not a terminal or the mode is already on.
  explicit Utf8TerminalMode(int fd);
  ~Utf8TerminalMode();

  Utf8TerminalMode(const Utf8TerminalMode&) = delete;
  Utf8TerminalMode& operator=(const Utf8TerminalMode&) = delete;
};

// A POSIX terminal needs nothing set for Big5. On Windows: a console gets
// code page 950 (Big5) for its input and output.
class Big5TerminalMode {
 public:
  // Does nothing when neither `inputFd` nor `outputFd` is a console.
  Big5TerminalMode(int inputFd, int outputFd);
  // NOLINTNEXTLINE(performance-trivially-destructible): Windows' is not
  ~Big5TerminalMode();

  Big5TerminalMode(const Big5TerminalMode&) = delete;
  Big5TerminalMode& operator=(const Big5TerminalMode&) = delete;
};
