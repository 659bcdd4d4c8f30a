#pragma once

// Turns on a terminal's UTF-8 erase mode (IUTF8), so that Backspace takes a
// whole character off the line being typed, and puts the terminal's settings
// back when the program ends: normally, or by a signal that can be caught.
class Utf8TerminalMode {
 public:
  // Does nothing when `fd` is not a terminal or the mode is already on.
  explicit Utf8TerminalMode(int fd);
  ~Utf8TerminalMode();

  Utf8TerminalMode(const Utf8TerminalMode&) = delete;
  Utf8TerminalMode& operator=(const Utf8TerminalMode&) = delete;
};
