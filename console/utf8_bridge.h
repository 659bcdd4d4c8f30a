#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/byte_transport.h"
#include "text/big5_converter.h"

// The UTF-8 side of a console device: the program reads and writes Big5,
// the user's terminal, pipe or file speaks UTF-8. Output is converted flush
// by flush, holding back a Big5 character that a flush cuts in two. Input is
// converted a line at a time, and a line holding a character that Big5 lacks
// (or bytes that are not UTF-8) never reaches the program: at a terminal the
// user is asked to type it again; from a pipe or a file the input ends there.
// (A terminal that hands over part of a line without its end, at Ctrl+D in
// mid-line, has that part taken as a line of its own.)
class Utf8Bridge {
 public:
  // `terminal`: whether the input is a terminal, where a user can type again.
  Utf8Bridge(Big5Converter& converter, bool terminal)
      : converter_(&converter), terminal_(terminal) {}

  // The next delivery, in Big5; empty at the end of input.
  std::string_view nextDelivery(ByteTransport& transport);
  // Writes the UTF-8 form of `big5` in one write; false when refused.
  bool write(std::string_view big5, ByteTransport& transport);
  // Writes a Big5 character still held back, as U+FFFD.
  void finish(ByteTransport& transport);
  // The program took an answer: what it writes next is its next question.
  void answerTaken() { question_.clear(); }

  // A name in the program's Big5, as the file system knows it (UTF-8).
  std::string fileSystemName(std::string_view big5) const;

 private:
  std::size_t readyLength() const;
  // Moves the lines of raw_[0, ready) that convert into delivery_; false
  // when the input ends at a refused line.
  bool convertLines(std::size_t ready, ByteTransport& transport);
  void refuseLine(std::string_view character, ByteTransport& transport);
  void readMore(ByteTransport& transport);

  Big5Converter* converter_;
  const bool terminal_;

  std::string heldBig5_;   // the first byte of a character cut by a flush
  std::string converted_;  // output of the last write
  // Written since the last answer taken and the last line end: the question
  // that a refused line is asked again with.
  std::string question_;

  std::string raw_;             // UTF-8 read but not yet delivered
  std::size_t wholeLines_ = 0;  // raw_'s bytes up to its last line end
  bool rawEnded_ = false;
  bool lastReadFull_ = false;  // the last read filled its buffer: more may follow
  bool inputEnded_ = false;
  std::string delivery_;
};
