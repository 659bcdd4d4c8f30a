#include "console/console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

constexpr char kCtrlZ = '\x1a';
// A number literal is cut after this many bytes, sign and 0x included.
constexpr int kMaxLiteralBytes = 15;
// The most bytes a number read gives back: a sign, a 0 and an x.
constexpr std::size_t kMaxGivenBack = 3;

bool isWhitespace(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Value of `byte` as a digit of `base`, or -1 when it is none.
int digitValue(char byte, int base) {
  int value = -1;
  if (byte >= '0' && byte <= '9') {
    value = byte - '0';
  } else if (byte >= 'a' && byte <= 'f') {
    value = byte - 'a' + 10;
  } else if (byte >= 'A' && byte <= 'F') {
    value = byte - 'A' + 10;
  }
  return value < base ? value : -1;
}

int32_t clampToInt32(int64_t value) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::clamp(value, kMin, kMax));
}

}  // namespace

Console::Console(int inputFd, int outputFd)
    : inputFd_(inputFd), outputFd_(outputFd), inputIsTerminal_(isatty(inputFd) == 1) {}

Console::~Console() { flush(); }

// ---- input ----------------------------------------------------------------

bool Console::fetchDelivery() {
  if (inputEnded_) {
    return false;
  }
  // Keep the last few taken bytes so that a number read can give them back.
  std::size_t keep = std::min(pendingBegin_, kMaxGivenBack);
  pending_.erase(0, pendingBegin_ - keep);
  pendingBegin_ = keep;

  std::array<char, kDeliverySize> delivery{};
  ssize_t got = 0;
  do {
    got = ::read(inputFd_, delivery.data(), delivery.size());
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    inputEnded_ = true;
    return false;
  }
  auto size = static_cast<std::size_t>(got);
  // Ctrl+Z ends the delivery; from a file or a pipe it ends the input too.
  if (const void* z = std::memchr(delivery.data(), kCtrlZ, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(z) - delivery.data());
    if (!inputIsTerminal_ || size == 0) {
      inputEnded_ = true;
    }
  }
  std::size_t before = pending_.size();
  appendToPending(delivery.data(), size);
  return pending_.size() > before;
}

void Console::appendToPending(const char* bytes, std::size_t size) {
  std::size_t i = 0;
  if (size > 0 && lastDeliveryEndedInCr_ && bytes[0] == '\n') {
    // CR LF split across two deliveries: one newline. A delivery is fetched
    // only once everything pending was taken, so the CR already stood for it.
    i = 1;
  }
  for (; i < size; ++i) {
    if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') {
      continue;  // the LF that follows stands for the pair
    }
    pending_.push_back(bytes[i]);
  }
  if (size > 0) {
    lastDeliveryEndedInCr_ = bytes[size - 1] == '\r';
  }
}

bool Console::peek(char& byte) {
  while (pendingBegin_ == pending_.size()) {
    if (!fetchDelivery() && inputEnded_) {
      return false;
    }
  }
  byte = pending_[pendingBegin_];
  return true;
}

bool Console::skipWhitespace() {
  if (inputFailed_) {
    return false;
  }
  flush();
  char byte = 0;
  while (peek(byte)) {
    if (!isWhitespace(byte)) {
      return true;
    }
    take();
  }
  inputFailed_ = true;
  return false;
}

bool Console::readChoice(char& choice) {
  if (!skipWhitespace()) {
    return false;
  }
  peek(choice);
  take();
  return true;
}

bool Console::readWord(std::string& word) {
  if (!skipWhitespace()) {
    return false;
  }
  word.clear();
  char byte = 0;
  while (peek(byte) && !isWhitespace(byte)) {
    word.push_back(byte);
    take();
  }
  if (inputExhausted()) {
    inputFailed_ = true;  // stored, but nothing more can be read
  }
  return true;
}

bool Console::readNumber(int32_t& number) {
  if (!skipWhitespace()) {
    return false;
  }
  number = 0;
  int taken = 0;
  char byte = 0;
  bool negative = false;
  peek(byte);
  if (byte == '+' || byte == '-') {
    negative = byte == '-';
    take();
    ++taken;
  }
  int base = 10;
  int digits = 0;
  int64_t value = 0;
  if (peek(byte) && digitValue(byte, 10) >= 0) {
    if (byte == '0') {
      take();
      ++taken;
      base = 8;
      if (peek(byte) && (byte == 'x' || byte == 'X')) {
        take();
        ++taken;
        base = 16;
      } else {
        digits = 1;  // the 0 of an octal literal is a digit of its own
      }
    }
    int digit = 0;
    while (taken < kMaxLiteralBytes && peek(byte) && (digit = digitValue(byte, base)) >= 0) {
      take();
      ++taken;
      ++digits;
      value = value * base + digit;
    }
  }
  bool ended = inputExhausted();
  if (digits == 0) {
    giveBack(static_cast<std::size_t>(taken));
    inputFailed_ = true;
    return false;
  }
  number = clampToInt32(negative ? -value : value);
  if (ended) {
    inputFailed_ = true;
  }
  return true;
}

void Console::discardWord() {
  inputFailed_ = false;
  char byte = 0;
  while (peek(byte) && !isWhitespace(byte)) {
    take();
  }
}

// ---- output ---------------------------------------------------------------

// The buffer holds 512 bytes as written; an LF takes its CR along, so the
// bytes that go to the device can be up to twice as many.
void Console::appendOutput(char byte) {
  if (outputFailed_) {
    return;
  }
  if (bytesWritten_ == kOutputBufferSize) {
    flush();
    if (outputFailed_) {
      return;
    }
  }
  if (byte == '\n') {
    output_[outputSize_++] = '\r';
  }
  output_[outputSize_++] = byte;
  ++bytesWritten_;
}

void Console::writeText(std::string_view text) {
  for (char byte : text) {
    appendOutput(byte);
  }
}

void Console::writeNumber(int32_t number) {
  std::array<char, 12> digits{};
  std::size_t start = digits.size();
  int64_t magnitude = number < 0 ? -static_cast<int64_t>(number) : number;
  do {
    digits[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (number < 0) {
    digits[--start] = '-';
  }
  writeText(std::string_view(digits.data() + start, digits.size() - start));
}

void Console::endLine() {
  writeText("\n");
  flush();
}

void Console::flush() {
  std::size_t done = 0;
  while (done < outputSize_) {
    ssize_t wrote = ::write(outputFd_, output_.data() + done, outputSize_ - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      outputFailed_ = true;  // the refused bytes stay for the next flush
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  std::copy(output_.begin() + static_cast<std::ptrdiff_t>(done),
            output_.begin() + static_cast<std::ptrdiff_t>(outputSize_), output_.begin());
  outputSize_ -= done;
  if (outputSize_ == 0) {
    bytesWritten_ = 0;
  }
}
