#include "console/utf8_bridge.h"

#include <array>
#include <cstring>

#include "console/input_rules.h"
#include "text/utf8.h"

namespace {

// The user's own terminal reads these, so they are UTF-8 already.
constexpr std::string_view kRefusedStart = ">>無法轉成 Big5 的字元「";
constexpr std::string_view kRefusedAgain = "」，請重新輸入這一行\r\n";
constexpr std::string_view kRefusedEnd = "」，輸入到此為止\r\n";

// Bytes at the end of `bytes` that start a UTF-8 character not yet complete:
// from the last byte that starts one, when that character needs more bytes
// than follow it. A byte that can start none is not held back.
std::size_t cutOffTail(std::string_view bytes) {
  for (std::size_t back = 1; back <= bytes.size() && back < utf8::kLongestSequence; ++back) {
    auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (!utf8::isContinuation(byte)) {
      return utf8::sequenceLength(byte) > back ? back : 0;
    }
  }
  return 0;
}

}  // namespace

// ---- output -----------------------------------------------------------------

bool Utf8Bridge::write(std::string_view big5, ByteTransport& transport) {
  std::string_view input = big5;
  if (!heldBig5_.empty()) {
    heldBig5_.append(big5);
    input = heldBig5_;
  }
  std::size_t room = Big5Converter::roomFor(input.size());
  if (converted_.size() < room) {
    converted_.resize(room);
  }
  auto [used, written] = converter_->toUtf8(input, converted_.data(), false);
  if (input.data() == heldBig5_.data()) {
    heldBig5_.erase(0, used);
  } else if (used < input.size()) {
    heldBig5_.assign(input.substr(used));
  }
  if (written == 0) {
    return true;
  }
  std::string_view out(converted_.data(), written);
  if (terminal_) {
    // Only a terminal's user is asked to type a line again.
    std::size_t lineEnd = out.rfind('\n');
    if (lineEnd == std::string_view::npos) {
      question_.append(out);
    } else {
      question_.assign(out.substr(lineEnd + 1));
    }
  }
  return transport.write(out) == out.size();
}

void Utf8Bridge::finish(ByteTransport& transport) {
  if (!heldBig5_.empty()) {
    std::string held;
    heldBig5_.swap(held);
    converted_.clear();
    converter_->toUtf8(held, converted_, true);
    transport.write(converted_);
  }
}

std::string Utf8Bridge::fileSystemName(std::string_view big5) const {
  std::string name;
  converter_->toUtf8(big5, name, true);
  return name;
}

// ---- input ------------------------------------------------------------------

std::string_view Utf8Bridge::nextDelivery(ByteTransport& transport) {
  delivery_.clear();
  while (!inputEnded_) {
    std::size_t ready = readyLength();
    if (ready > 0 && !convertLines(ready, transport)) {
      inputEnded_ = true;
      break;
    }
    if (!delivery_.empty()) {
      break;
    }
    if (rawEnded_) {
      inputEnded_ = raw_.empty();
      if (inputEnded_) {
        break;
      }
      continue;
    }
    readMore(transport);
  }
  return delivery_;
}

// Whole lines, so that a line is refused before any of it reaches the
// program. A terminal hands over a long line in full reads; a read that
// is not full is all it had (Ctrl+D in mid-line, or a terminal that does
// not collect lines), and goes on at once, but for a character it cuts.
std::size_t Utf8Bridge::readyLength() const {
  if (rawEnded_) {
    return raw_.size();
  }
  if (terminal_ && !lastReadFull_) {
    return raw_.size() - cutOffTail(raw_);
  }
  return wholeLines_;
}

bool Utf8Bridge::convertLines(std::size_t ready, ByteTransport& transport) {
  std::string_view pending(raw_.data(), ready);
  std::size_t at = 0;
  while (at < ready) {
    std::size_t lineEnd = pending.find('\n', at);
    std::size_t end = lineEnd == std::string_view::npos ? ready : lineEnd + 1;
    std::string_view line = pending.substr(at, end - at);
    std::size_t before = delivery_.size();
    std::size_t bad = converter_->toBig5(line, delivery_);
    if (bad != std::string_view::npos) {
      delivery_.resize(before);
      if (!delivery_.empty()) {
        break;  // the lines before it go first; the refusal waits its turn
      }
      std::size_t length = utf8::decode(line.substr(bad)).length;
      refuseLine(length == 0 ? utf8::kReplacement : line.substr(bad, length), transport);
      if (!terminal_) {
        raw_.clear();
        wholeLines_ = 0;
        return false;
      }
    }
    at = end;
  }
  raw_.erase(0, at);
  wholeLines_ = wholeLines_ > at ? wholeLines_ - at : 0;
  return true;
}

// Nobody can type again at a pipe, and skipping the line would shift every
// later answer to the wrong question: the input ends there.
void Utf8Bridge::refuseLine(std::string_view character, ByteTransport& transport) {
  std::string message = terminal_ ? "" : "\r\n";
  message.append(kRefusedStart).append(character);
  message.append(terminal_ ? kRefusedAgain : kRefusedEnd);
  if (terminal_) {
    message += question_;
  }
  transport.write(message);
}

// One read, cut after a Ctrl+Z: the console ends the delivery there, and
// from a pipe or a file the input too.
void Utf8Bridge::readMore(ByteTransport& transport) {
  std::array<char, input_rules::kReadSize> chunk{};
  std::size_t got = transport.read(chunk.data(), chunk.size());
  if (got == 0) {
    rawEnded_ = true;
    return;
  }
  lastReadFull_ = got == chunk.size();
  if (const void* z = std::memchr(chunk.data(), input_rules::kCtrlZ, got)) {
    got = static_cast<std::size_t>(static_cast<const char*>(z) - chunk.data()) + 1;
    rawEnded_ = !terminal_;
    lastReadFull_ = false;  // the console ends the delivery here
  }
  // Only the new bytes are searched for a line end: a long line costs no
  // more than its length.
  std::size_t lineEnd = std::string_view(chunk.data(), got).rfind('\n');
  if (lineEnd != std::string_view::npos) {
    wholeLines_ = raw_.size() + lineEnd + 1;
  }
  raw_.append(chunk.data(), got);
}
