#pragma once

#include <cstddef>
#include <memory>

// Standard input as a command that asks questions reads it: UTF-8 text,
// typed at a terminal or console, or piped. On a POSIX terminal the
// kernel's line editing is used with its UTF-8 erase mode (IUTF8) on, so
// that Backspace takes a whole character off the line, and the terminal's
// settings are put back at the end, or when a signal ends the program
// (console/terminal_mode.h). On a Windows
// console the characters are read as UTF-16 (ReadConsoleW) and given as
// UTF-8, whatever the console's code page; a line that starts with Ctrl+Z
// ends the input there. A pipe or a file gives its bytes as they are.
// Ctrl+C (on Windows Ctrl+Break too) does not end the program while the
// object lives: the read in progress, or the next one, says it came.

enum class TypedRead {
  kBytes,        // some bytes were read
  kEnded,        // the end of the input
  kInterrupted,  // Ctrl+C
  kFailed,       // the system refused the read; errno says why
};

class TypedInput {
 public:
  explicit TypedInput(int fd);
  ~TypedInput();
  TypedInput(const TypedInput&) = delete;
  TypedInput& operator=(const TypedInput&) = delete;

  // Whether a person types the input: a terminal, or a console on Windows.
  bool typed() const { return typed_; }

  // Reads up to `size` bytes into `buffer` (at least 8), and says how many
  // in `got`: any UTF-8 character of a console comes whole.
  TypedRead read(char* buffer, std::size_t size, std::size_t& got);

 private:
  // The system's own part (Ctrl+C caught, the terminal's mode, a console's
  // half-read character); its twin defines it.
  struct System;
  int fd_;
  bool typed_ = false;
  std::unique_ptr<System> system_;
};
