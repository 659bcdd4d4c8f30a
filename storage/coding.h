#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "storage/load_reason.h"

// Little-endian encoding of the database file's fields into a byte string,
// and decoding them from a file or from memory through one bounded buffer.

// The file is little-endian, and so is every target this builds for: fields
// are copied as they are, without swapping bytes.
static_assert(std::endian::native == std::endian::little,
              "the database file is little-endian and its fields are copied unswapped");

namespace coding_detail {

inline void storeU32(char* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

inline uint32_t loadU32(const char* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Stores 32-bit integers one after the other.
inline void storeI32s(char* at, std::span<const int32_t> values) {
  if (!values.empty()) {
    std::memcpy(at, values.data(), values.size() * 4);
  }
}

// Loads `count` 32-bit integers stored one after the other.
inline void loadI32s(const char* at, int32_t* values, std::size_t count) {
  if (count > 0) {
    std::memcpy(values, at, count * 4);
  }
}

}  // namespace coding_detail

// Appends fields to an in-memory image of a file. Told the image's size up
// front, it allocates once and never grows; given room of the caller's (a
// buffer on the stack), it allocates nothing while the image fits there.
class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(std::size_t expectedSize);
  explicit ByteWriter(std::span<char> room) : data_(room.data()), capacity_(room.size()) {}
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  void putU32(uint32_t value) { coding_detail::storeU32(room(4), value); }
  void putI32(int32_t value) { putU32(static_cast<uint32_t>(value)); }
  void putI32s(std::span<const int32_t> values);
  void putBytes(std::string_view bytes) {
    if (!bytes.empty()) {
      std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    }
  }
  // A length-prefixed byte string.
  void putString(std::string_view bytes) {
    putU32(static_cast<uint32_t>(bytes.size()));
    putBytes(bytes);
  }
  // The next `size` bytes of the image, for a caller that fills a record
  // of known size at once.
  char* claim(std::size_t size) { return room(size); }

  std::string_view image() const { return {data_, used_}; }
  // The image as a string of exactly its bytes; the writer is empty after.
  std::string take();

 private:
  char* room(std::size_t size) {
    if (capacity_ - used_ < size) {
      grow(size);
    }
    char* at = data_ + used_;
    used_ += size;
    return at;
  }
  void grow(std::size_t size);

  std::string heap_;  // the image, once it is not in the caller's room
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

class DatabaseSource;

// What a byte string field keeps of a zero byte inside it: the programs
// end the text there, as a typed one ends, and drop the bytes after it; a
// check keeps the field whole, to say what the programs would drop.
enum class StoredText : uint8_t { kToZeroByte, kWhole };

// Takes fields in order, from bytes in memory or from an open file, through
// one buffer of at most 64 KiB that both fill the same way. Memory stays
// bounded by what is kept: no length is trusted before its bytes are known
// to be there, and a byte string grows only with bytes that have arrived
// and are kept (it ends at its first zero byte).
//
// A get fails when the bytes run out, a read fails or a count is out of
// bounds; the first failure is kept, with where the field at fault starts
// and why.
class ByteReader {
 public:
  // Over bytes in memory, which must outlive the reader.
  explicit ByteReader(std::string_view bytes);
  // Over an open file, from where it stands to the size it had when opened.
  explicit ByteReader(DatabaseSource& file);
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  bool getU32(uint32_t& value) {
    if (left() < 4 && !fill(4)) {
      return refuseCutOff();
    }
    value = coding_detail::loadU32(buffer_ + cursor_);
    cursor_ += 4;
    return true;
  }
  bool getI32(int32_t& value) {
    uint32_t raw = 0;
    if (!getU32(raw)) {
      return false;
    }
    value = static_cast<int32_t>(raw);
    return true;
  }
  // A count field, refused as `code` (kStudentCount, kGradeCount) when it
  // is not between 0 and `most`.
  bool getCount(int32_t& count, int32_t most, LoadReason code) {
    uint64_t countAt = offset();
    if (!getI32(count)) {
      return false;
    }
    return (count >= kLeastCount && count <= most) || refuseCount(countAt, code, count, most);
  }
  // As many 32-bit integers as `values` holds. When the bytes run out first,
  // nothing is taken, and the caller says which field is at fault: the
  // count that announced them.
  bool getI32s(std::span<int32_t> values) {
    std::size_t size = values.size() * 4;
    if (left() < size && !fill(size)) {
      return false;
    }
    coding_detail::loadI32s(buffer_ + cursor_, values.data(), values.size());
    cursor_ += size;
    return true;
  }
  // A length-prefixed byte string, kept up to its first zero byte (whole
  // after keepWholeTexts()); on a failure, `bytes` may hold part of it.
  bool getString(std::string& bytes) {
    uint64_t lengthAt = offset();
    uint32_t size = 0;
    if (!getU32(size)) {
      return false;
    }
    if (size > left()) {
      return takeLongString(lengthAt, size, bytes);
    }
    keepText({buffer_ + cursor_, size}, bytes);
    cursor_ += size;
    return true;
  }

  // From here on, byte strings are kept whole, zero bytes and all.
  void keepWholeTexts() { texts_ = StoredText::kWhole; }

  // Bytes taken so far: the offset of the next field.
  uint64_t offset() const { return bufferAt_ + cursor_; }
  // The bytes the source holds in all.
  uint64_t size() const { return size_; }

  // Keeps a failure of the field at `fieldOffset`, unless one came first.
  void refuse(uint64_t fieldOffset, const WhyNotLoaded& why);
  // Refuses the grade count `value` at `fieldOffset`, which announced more
  // grades than the bytes left hold. Gives false.
  bool refuseAnnounced(uint64_t fieldOffset, int32_t value);
  uint64_t failedAt() const { return failedAt_; }
  const WhyNotLoaded& failure() const { return failure_; }
  // True when a read of the file failed (the failure kept says so).
  bool readFailed() const;

 private:
  static constexpr int32_t kLeastCount = 0;

  ByteReader(DatabaseSource* file, std::string_view memory, uint64_t size);
  // Refuses the count `value` at `fieldOffset`, out of its bounds. Gives
  // false.
  bool refuseCount(uint64_t fieldOffset, LoadReason code, int32_t value, int32_t most);
  std::size_t left() const { return filled_ - cursor_; }
  // Makes at least `size` bytes (at most the buffer's) available, if the
  // source still has them; a read that fails is refused here.
  bool fill(std::size_t size);
  // Refuses the 4-byte field at the offset, which the end cuts off. Gives
  // false.
  bool refuseCutOff();
  // Copies up to `size` more of the source's bytes into `into`.
  std::size_t pull(char* into, std::size_t size);
  // Sets `kept` to the bytes of `field` before its first zero byte (or to
  // all of them, for whole texts), keeping no room beyond them.
  void keepText(std::string_view field, std::string& kept) const;
  // A string field that the buffer does not hold whole, taken as its bytes
  // pass through.
  bool takeLongString(uint64_t lengthAt, uint32_t size, std::string& kept);
  bool passThrough(uint64_t size, std::string& kept);

  DatabaseSource* file_ = nullptr;  // the source, when it is a file
  std::string_view memory_;         // the source's bytes not yet pulled, when it is memory
  uint64_t size_ = 0;
  uint64_t unread_ = 0;  // bytes not yet pulled into the buffer
  std::size_t capacity_ = 0;
  char* buffer_ = nullptr;  // smallBuffer_, or bigBuffer_ for a source too big for it
  std::array<char, 8192> smallBuffer_;
  std::unique_ptr<char[]> bigBuffer_;
  std::size_t cursor_ = 0;  // the next byte to take
  std::size_t filled_ = 0;  // the end of the bytes in the buffer
  uint64_t bufferAt_ = 0;   // where the buffer's first byte sits in the source
  uint64_t failedAt_ = 0;
  WhyNotLoaded failure_;
  StoredText texts_ = StoredText::kToZeroByte;
};
