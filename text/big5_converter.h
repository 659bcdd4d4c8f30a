#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/big5_backend.h"

// Converts between Big5 (code page 950, as the system's conversion defines
// it) and UTF-8, for a console that speaks UTF-8 to the user and Big5 to the
// program. Big5 to UTF-8 goes through a table that the system's conversion
// fills one lead byte at a time, the first time that byte is met; UTF-8 to
// Big5 asks the system's conversion, and takes a character only when it
// converts back to itself.
class Big5Converter {
  struct Key {};  // lets open() reach the constructor through make_unique

 public:
  // Null when the system cannot convert CP950.
  static std::unique_ptr<Big5Converter> open();
  Big5Converter(Key key, Big5Backend toUtf8, Big5Backend toBig5);
  ~Big5Converter();

  Big5Converter(const Big5Converter&) = delete;
  Big5Converter& operator=(const Big5Converter&) = delete;

  // Appends the UTF-8 form of `big5` to `out`, one U+FFFD per byte that is
  // not Big5. A character that the end cuts in two is left for the next call
  // unless `final`; returns how many bytes were converted.
  std::size_t toUtf8(std::string_view big5, std::string& out, bool final);

  // The same into a buffer with room for roomFor(big5.size()) bytes, for
  // output that must not allocate.
  static constexpr std::size_t roomFor(std::size_t big5Bytes) { return 3 * big5Bytes + 1; }
  struct Converted {
    std::size_t consumed;
    std::size_t written;
  };
  Converted toUtf8(std::string_view big5, char* out, bool final);

  // Appends the Big5 form of `utf8` to `out`. Stops at the first character
  // that is not UTF-8 or that Big5 lacks, returning its offset; npos when
  // every character converted.
  std::size_t toBig5(std::string_view utf8, std::string& out);

 private:
  enum class ByteKind : uint8_t { kUnknown, kInvalid, kSingle, kLead };
  // UTF-8 bytes of one Big5 character: length in [3], 0 when the pair is not Big5.
  using Utf8Char = std::array<char, 4>;
  // Every pair of a lead byte 0x80..0xFF and any second byte, by
  // (lead - 0x80) * 256 + second; filled a lead byte at a time.
  using PairTable = std::array<Utf8Char, std::size_t{128} * 256>;

  ByteKind kindOf(unsigned char byte);
  char* appendOther(unsigned char byte, char* next);
  void learn(unsigned char byte);
  void learnPairs(unsigned char lead);
  bool convertsBack(std::string_view utf8, std::string_view big5);
  std::size_t firstUnconvertible(std::string_view run);

  Big5Backend toUtf8_;
  Big5Backend toBig5_;
  // Index: byte - 0x80. ASCII is the same in both.
  std::array<ByteKind, 128> kinds_{};
  std::array<Utf8Char, 128> singles_{};
  std::unique_ptr<PairTable> pairs_;  // made when the first lead byte is learned
  std::string scratch_;
};
