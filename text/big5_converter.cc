#include "text/big5_converter.h"

#include <cstring>

#include "text/utf8.h"

namespace {

// Big5 second bytes lie in 0x40..0x7E and 0xA1..0xFE; the system decides which pairs exist.
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kLastTrail = 0xfe;

bool isAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// How many bytes from `at` on are ASCII, eight at a time where it can.
std::size_t asciiRunEnd(std::string_view bytes, std::size_t at) {
  while (at + 8 <= bytes.size()) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    if ((word & kHighBits) != 0) {
      break;
    }
    at += 8;
  }
  while (at < bytes.size() && isAscii(bytes[at])) {
    ++at;
  }
  return at;
}

}  // namespace

std::unique_ptr<Big5Converter> Big5Converter::open() {
  std::optional<Big5Backend> toUtf8 = Big5Backend::open(Big5Backend::Direction::kBig5ToUtf8);
  if (!toUtf8) {
    return nullptr;
  }
  std::optional<Big5Backend> toBig5 = Big5Backend::open(Big5Backend::Direction::kUtf8ToBig5);
  if (!toBig5) {
    return nullptr;
  }
  return std::make_unique<Big5Converter>(Key{}, std::move(*toUtf8), std::move(*toBig5));
}

Big5Converter::Big5Converter(Key /*key*/, Big5Backend toUtf8, Big5Backend toBig5)
    : toUtf8_(std::move(toUtf8)), toBig5_(std::move(toBig5)) {}

Big5Converter::~Big5Converter() = default;

// ---- Big5 to UTF-8 ----------------------------------------------------------

Big5Converter::ByteKind Big5Converter::kindOf(unsigned char byte) {
  ByteKind& kind = kinds_[byte - 0x80U];
  if (kind == ByteKind::kUnknown) {
    learn(byte);
  }
  return kind;
}

// Asks the system what a byte is on its own, and for a lead byte, every pair.
void Big5Converter::learn(unsigned char byte) {
  std::size_t index = byte - 0x80U;
  const char alone = static_cast<char>(byte);
  scratch_.clear();
  Big5Backend::Converted converted = toUtf8_.convert(std::string_view(&alone, 1), scratch_);
  if (converted.consumed == 1 && scratch_.size() < 4) {
    kinds_[index] = ByteKind::kSingle;
    std::memcpy(singles_[index].data(), scratch_.data(), scratch_.size());
    singles_[index][3] = static_cast<char>(scratch_.size());
  } else if (converted.cutShort) {
    kinds_[index] = ByteKind::kLead;
    learnPairs(byte);
  } else {
    kinds_[index] = ByteKind::kInvalid;
  }
}

// Converts the pairs of one lead byte a run at a time, skipping the pairs
// that the system refuses.
void Big5Converter::learnPairs(unsigned char lead) {
  if (!pairs_) {
    pairs_ = std::make_unique<PairTable>();
  }
  Utf8Char* table = pairs_->data() + static_cast<std::size_t>(lead - 0x80U) * 256;
  std::string pairs;
  for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
    pairs.push_back(static_cast<char>(lead));
    pairs.push_back(static_cast<char>(trail));
  }
  std::size_t at = 0;
  while (at < pairs.size()) {
    scratch_.clear();
    std::size_t used = toUtf8_.convert(std::string_view(pairs).substr(at), scratch_).consumed;
    // Each pair gives one character of at most 3 bytes; take them in order.
    std::size_t out = 0;
    for (std::size_t pair = 0; pair < used / 2; ++pair) {
      std::size_t length = utf8::sequenceLength(static_cast<unsigned char>(scratch_[out]));
      unsigned trail = kFirstTrail + static_cast<unsigned>((at / 2) + pair);
      if (length == 0 || length > 3 || out + length > scratch_.size()) {
        break;
      }
      Utf8Char& entry = table[trail];
      std::memcpy(entry.data(), scratch_.data() + out, length);
      entry[3] = static_cast<char>(length);
      out += length;
    }
    at += (used / 2) * 2 + 2;  // past the converted pairs and the refused one
  }
}

Big5Converter::Converted Big5Converter::toUtf8(std::string_view big5, char* out, bool final) {
  const auto* in = reinterpret_cast<const unsigned char*>(big5.data());
  const unsigned char* const end = in + big5.size();
  const Utf8Char* pairs = pairs_ ? pairs_->data() : nullptr;
  char* next = out;
  while (in < end) {
    const unsigned char byte = *in;
    if (byte < 0x80) {  // ASCII is the same in both: eight at a time, then the rest
      uint64_t word = 0;
      while (end - in >= 8 && (std::memcpy(&word, in, 8), (word & kHighBits) == 0)) {
        std::memcpy(next, &word, 8);
        in += 8;
        next += 8;
      }
      while (in < end && *in < 0x80) {
        *next++ = static_cast<char>(*in++);
      }
      continue;
    }
    // Most bytes here lead a pair already learned. The entry is copied
    // whole, four bytes, which the room's one spare byte allows.
    if (pairs != nullptr && in + 1 < end) {
      const Utf8Char& pair = pairs[((byte - 0x80U) << 8U) | in[1]];
      if (pair[3] != 0) {
        std::memcpy(next, pair.data(), pair.size());
        next += pair[3];
        in += 2;
        continue;
      }
    }
    bool known = kinds_[byte - 0x80U] != ByteKind::kUnknown;
    if (kindOf(byte) == ByteKind::kLead) {
      if (in + 1 < end && !known) {
        pairs = pairs_->data();
        continue;  // its pairs are learned now: read it again
      }
      if (in + 1 == end && !final) {
        break;  // the second byte comes next time
      }
    }
    next = appendOther(byte, next);
    ++in;
  }
  return {static_cast<std::size_t>(in - reinterpret_cast<const unsigned char*>(big5.data())),
          static_cast<std::size_t>(next - out)};
}

// A byte that is not the start of a known pair: a single-byte character,
// a lead byte whose pair needs learning, or a byte that is not Big5.
char* Big5Converter::appendOther(unsigned char byte, char* next) {
  const Utf8Char* character = nullptr;
  if (kindOf(byte) == ByteKind::kSingle) {
    character = &singles_[byte - 0x80U];
  }
  std::string_view bytes =
      character != nullptr
          ? std::string_view(character->data(), static_cast<std::size_t>((*character)[3]))
          : utf8::kReplacement;
  std::memcpy(next, bytes.data(), bytes.size());
  return next + bytes.size();
}

std::size_t Big5Converter::toUtf8(std::string_view big5, std::string& out, bool final) {
  std::size_t start = out.size();
  out.resize(start + roomFor(big5.size()));
  Converted done = toUtf8(big5, out.data() + start, final);
  out.resize(start + done.written);
  return done.consumed;
}

// ---- UTF-8 to Big5 ----------------------------------------------------------

bool Big5Converter::convertsBack(std::string_view utf8, std::string_view big5) {
  std::string back;
  toUtf8(big5, back, true);
  return back == utf8;
}

// Offset of the first character of a non-ASCII run that does not convert
// and convert back; npos when all do.
std::size_t Big5Converter::firstUnconvertible(std::string_view run) {
  std::size_t at = 0;
  std::string big5;
  while (at < run.size()) {
    std::size_t length = utf8::decode(run.substr(at)).length;
    if (length == 0) {
      return at;
    }
    std::string_view character = run.substr(at, length);
    big5.clear();
    if (toBig5_.convert(character, big5).consumed != length || !convertsBack(character, big5)) {
      return at;
    }
    at += length;
  }
  return std::string_view::npos;
}

std::size_t Big5Converter::toBig5(std::string_view utf8, std::string& out) {
  std::size_t i = 0;
  const std::size_t size = utf8.size();
  while (i < size) {
    std::size_t start = i;
    i = asciiRunEnd(utf8, i);
    out.append(utf8.data() + start, i - start);
    start = i;
    while (i < size && !isAscii(utf8[i])) {
      ++i;
    }
    if (start == i) {
      break;
    }
    std::string_view run = utf8.substr(start, i - start);
    std::size_t before = out.size();
    std::size_t used = toBig5_.convert(run, out).consumed;
    if (used != run.size() || !convertsBack(run, std::string_view(out).substr(before))) {
      out.resize(before);
      std::size_t bad = firstUnconvertible(run);
      if (bad != std::string_view::npos) {
        return start + bad;
      }
      toBig5_.convert(run, out);  // each character alone converted back; so does the run
    }
  }
  return std::string_view::npos;
}
