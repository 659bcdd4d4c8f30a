#include "console/console.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "console/input_rules.h"

namespace {

// A number literal is cut after this many bytes, sign and 0x included.
constexpr int kMaxLiteralBytes = 15;
// The most bytes a number read gives back: a sign, a 0 and an x.
constexpr std::size_t kMaxGivenBack = 3;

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
    : Console(ConsoleDevice(ByteTransport::descriptors(inputFd, outputFd))) {}

Console::Console(ConsoleDevice device)
    : device_(std::move(device)), inputIsTerminal_(device_.inputIsTerminal()) {}

Console::~Console() {
  flush();
  device_.finish();
}

// ---- input ----------------------------------------------------------------

bool Console::fetchDelivery() {
  if (inputEnded_) {
    return false;
  }
  // Keep the last few taken bytes so that a number read can give them back.
  std::size_t keep = std::min(pendingBegin_, kMaxGivenBack);
  pending_.erase(0, pendingBegin_ - keep);
  pendingBegin_ = keep;

  std::string_view delivery = device_.nextDelivery();
  if (delivery.empty()) {
    inputEnded_ = true;
    return false;
  }
  std::size_t size = delivery.size();
  // Ctrl+Z ends the delivery; from a file or a pipe it ends the input too.
  if (const void* z = std::memchr(delivery.data(), input_rules::kCtrlZ, size)) {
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
    if (!input_rules::isWordSeparator(byte)) {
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
  device_.answerTaken();
  return true;
}

bool Console::readWord(std::string& word) {
  if (!skipWhitespace()) {
    return false;
  }
  word.clear();
  char byte = 0;
  while (peek(byte) && !input_rules::isWordSeparator(byte)) {
    word.push_back(byte);
    take();
  }
  if (inputExhausted()) {
    inputFailed_ = true;  // stored, but nothing more can be read
  }
  device_.answerTaken();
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
  device_.answerTaken();
  return true;
}

void Console::discardWord() {
  inputFailed_ = false;
  char byte = 0;
  while (peek(byte) && !input_rules::isWordSeparator(byte)) {
    take();
  }
  device_.answerTaken();
}

// ---- output ---------------------------------------------------------------

// The buffer holds 512 bytes as written; an LF takes its CR along, so the
// bytes that go to the device can be up to twice as many. A run is copied
// whole, line end by line end.
void Console::appendRun(const char* bytes, std::size_t size) {
  while (size > 0 && !outputFailed_) {
    if (bytesWritten_ == kOutputBufferSize) {
      flush();
      if (outputFailed_) {
        return;
      }
    }
    std::size_t count = std::min(size, kOutputBufferSize - bytesWritten_);
    const auto* lineFeed = static_cast<const char*>(std::memchr(bytes, '\n', count));
    std::size_t plain = lineFeed == nullptr ? count : static_cast<std::size_t>(lineFeed - bytes);
    std::memcpy(output_.data() + outputSize_, bytes, plain);
    outputSize_ += plain;
    bytesWritten_ += plain;
    if (lineFeed != nullptr) {
      output_[outputSize_++] = '\r';
      output_[outputSize_++] = '\n';
      ++bytesWritten_;
      ++plain;
    }
    bytes += plain;
    size -= plain;
  }
}

void Console::writeLongNumber(int32_t number) {
  std::array<char, 12> digits{};
  std::size_t start = digits.size();
  uint32_t magnitude =
      number < 0 ? 0U - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  do {
    digits[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (number < 0) {
    digits[--start] = '-';
  }
  writeText(std::string_view(digits.data() + start, digits.size() - start));
}

void Console::deliver() {
  const std::size_t size = outputSize_;
  auto [done, ok] = device_.write(std::string_view(output_.data(), size));
  if (!ok) {
    outputFailed_ = true;  // the refused bytes stay for the next flush
  }
  if (done < size) {
    std::copy(output_.begin() + static_cast<std::ptrdiff_t>(done),
              output_.begin() + static_cast<std::ptrdiff_t>(size), output_.begin());
  }
  outputSize_ = size - done;
  if (outputSize_ == 0) {
    bytesWritten_ = 0;
  }
}
