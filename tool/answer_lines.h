#pragma once

#include <cstddef>
#include <string>

#include "tool/typed_input.h"

// Answers read one line each from standard input (tool/typed_input.h): a
// line ends at LF, a CR before it is dropped, and a last line without its
// LF still counts. A line longer than any answer is read to its end and
// given as too long, never cut into answers.

enum class LineStatus {
  kLine,         // `line` holds the answer, without its line end
  kTooLong,      // a line of more than kLongestAnswer bytes, skipped whole
  kEnded,        // no more lines
  kInterrupted,  // Ctrl+C
  kFailed,       // standard input could not be read: readError() says why
};

inline constexpr std::size_t kLongestAnswer = 256;

class AnswerLines {
 public:
  explicit AnswerLines(TypedInput& input) : input_(input) {}

  LineStatus next(std::string& line);
  // The system's error number (errno) of the read that failed.
  int readError() const { return readError_; }

 private:
  TypedInput& input_;
  std::string pending_;    // read, not yet given
  bool overlong_ = false;  // the line being read is too long, and dropped
  bool ended_ = false;
  int readError_ = 0;
};
