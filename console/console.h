#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console_device.h"
#include "console/input_rules.h"

// The program's one console: reads choices, words and numbers from an input
// file descriptor and writes texts and numbers to an output one, with the
// line-end conventions of a DOS text console (CR LF out, CR LF in read as LF,
// Ctrl+Z as end of input) and a 512-byte output buffer that is flushed only
// at fixed points.
class Console {
 public:
  static constexpr std::size_t kDeliverySize = input_rules::kReadSize;
  static constexpr std::size_t kOutputBufferSize = 512;

  // Uses the two descriptors as they are, Big5 on both; the console neither
  // opens nor closes them. Whether input is a terminal is asked once, here.
  Console(int inputFd, int outputFd);
  explicit Console(ConsoleDevice device);
  ~Console();  // delivers what is still buffered

  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Each read returns true when it stored its item. A read fails at once,
  // storing nothing, while the input condition is failed.
  bool readChoice(char& choice);
  bool readWord(std::string& word);
  // Fails without a digit; `number` is then 0 and the bytes it looked at are
  // left first in the input.
  bool readNumber(int32_t& number);

  // Writing is the program's hot path: short pieces that fit are copied
  // here, everything else by appendRun.
  void writeText(std::string_view text) {
    if (text.size() <= kShortText && bytesWritten_ + text.size() <= kOutputBufferSize &&
        !outputFailed_) {
      appendShort(text);
    } else {
      appendRun(text.data(), text.size());
    }
  }
  void writeNumber(int32_t number) {
    if (number >= 0 && number < 100 && bytesWritten_ + 2 <= kOutputBufferSize && !outputFailed_) {
      // Most numbers are grades: one or two digits, straight in.
      std::size_t digits = number >= 10 ? 2 : 1;
      char* out = output_.data() + outputSize_;
      out[0] = static_cast<char>('0' + number / 10);
      out[digits - 1] = static_cast<char>('0' + number % 10);
      outputSize_ += digits;
      bytesWritten_ += digits;
      return;
    }
    writeLongNumber(number);
  }
  // A newline, then a flush.
  void endLine() {
    if (bytesWritten_ == kOutputBufferSize) {
      flush();
    }
    if (!outputFailed_) {
      std::size_t size = outputSize_;
      output_[size] = '\r';
      output_[size + 1] = '\n';
      outputSize_ = size + 2;
      ++bytesWritten_;
    }
    flush();
  }
  void flush() {
    if (outputSize_ != 0) {
      deliver();
    }
  }

  // Input condition: failed after a read that failed or an item that was
  // ended by the end of input.
  bool inputFailed() const { return inputFailed_; }
  // True once the device has no more bytes and none are pending.
  bool inputExhausted() const { return inputEnded_ && pendingBegin_ == pending_.size(); }
  // Drops the run of non-whitespace bytes at the front of the input and
  // makes the input condition good again. Used to get
  // past an answer that is not a number.
  void discardWord();

  bool outputFailed() const { return outputFailed_; }

  // A name read from the console, as the file system should see it.
  std::string fileSystemName(std::string_view name) const { return device_.fileSystemName(name); }

 private:
  bool skipWhitespace();  // start of every read; false at end of input
  bool peek(char& byte);  // first pending byte, fetching a delivery if needed
  void take() { ++pendingBegin_; }
  void giveBack(std::size_t count) { pendingBegin_ -= count; }
  bool fetchDelivery();  // false at end of input
  void appendToPending(const char* bytes, std::size_t size);
  static constexpr std::size_t kShortText = 32;
  // Copies a piece that fits whole, each LF as CR LF. The search for line
  // ends in a constant text is made when the program is compiled.
  void appendShort(std::string_view text) {
    if (text.empty()) {
      return;  // nothing to search, and perhaps no bytes to point at
    }
    char* out = output_.data() + outputSize_;
    bytesWritten_ += text.size();
    while (const void* found = std::memchr(text.data(), '\n', text.size())) {
      std::size_t plain = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
      std::memcpy(out, text.data(), plain);
      out[plain] = '\r';
      out[plain + 1] = '\n';
      out += plain + 2;
      text.remove_prefix(plain + 1);
    }
    std::memcpy(out, text.data(), text.size());
    outputSize_ = static_cast<std::size_t>(out + text.size() - output_.data());
  }
  void appendRun(const char* bytes, std::size_t size);
  void writeLongNumber(int32_t number);
  void deliver();  // hands the buffer to the device

  ConsoleDevice device_;
  bool inputIsTerminal_;
  bool inputEnded_ = false;
  bool inputFailed_ = false;
  // A delivery ended on CR: an LF at the start of the next one belongs to it.
  bool lastDeliveryEndedInCr_ = false;
  std::string pending_;  // delivered bytes; [pendingBegin_, end) not yet taken
  std::size_t pendingBegin_ = 0;

  bool outputFailed_ = false;
  std::array<char, 2 * kOutputBufferSize> output_{};  // device bytes, CR LF for LF
  std::size_t outputSize_ = 0;
  std::size_t bytesWritten_ = 0;  // bytes as written, before LF became CR LF
};
