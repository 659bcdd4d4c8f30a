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

// Little-endian encoding of the database file's fields into a byte string,
// and decoding from bytes that are either all in memory or pulled on demand
// from an open file through a small fixed buffer.

namespace coding_detail {

inline void storeU32(char* at, uint32_t value) {
  if constexpr (std::endian::native != std::endian::little) {
    value = ((value & 0xFFU) << 24) | ((value & 0xFF00U) << 8) | ((value >> 8) & 0xFF00U) |
            (value >> 24);
  }
  std::memcpy(at, &value, sizeof value);
}

inline uint32_t loadU32(const char* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native != std::endian::little) {
    value = ((value & 0xFFU) << 24) | ((value & 0xFF00U) << 8) | ((value >> 8) & 0xFF00U) |
            (value >> 24);
  }
  return value;
}

// Stores 32-bit integers one after the other.
inline void storeI32s(char* at, std::span<const int32_t> values) {
  if constexpr (std::endian::native == std::endian::little) {
    if (!values.empty()) {
      std::memcpy(at, values.data(), values.size() * 4);
    }
  } else {
    for (int32_t value : values) {
      storeU32(at, static_cast<uint32_t>(value));
      at += 4;
    }
  }
}

// Loads `count` 32-bit integers stored one after the other.
inline void loadI32s(const char* at, int32_t* values, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    if (count > 0) {
      std::memcpy(values, at, count * 4);
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      values[i] = static_cast<int32_t>(loadU32(at + 4 * i));
    }
  }
}

// Sets `kept` to the bytes of `field` before its first zero byte, in a
// string no longer than it needs.
void keepBeforeZero(std::string_view field, std::string& kept);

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

// Takes fields in order. A get fails when fewer bytes are left than it
// needs; a fixed-size field then takes nothing, and a byte string whose bytes
// run out mid-way leaves the reader spent. Memory stays bounded by what is kept: a file is
// read through a buffer of at most 64 KiB, a byte string grows only with
// bytes that have actually arrived and are kept (it ends at its first zero
// byte), and no length field is trusted before its bytes are there.
class ByteReader {
 public:
  // Over bytes in memory, which must outlive the reader.
  explicit ByteReader(std::string_view bytes)
      : cursor_(bytes.data()), end_(bytes.data() + bytes.size()), memoryBegin_(bytes.data()) {}
  // Over a string that the reader keeps.
  explicit ByteReader(std::string&& bytes) : owned_(std::move(bytes)) {
    cursor_ = owned_.data();
    end_ = cursor_ + owned_.size();
    memoryBegin_ = cursor_;
  }
  // Over an open file, read in chunks as the fields need them. `knownSize`
  // is the file's size when it is a regular file, or -1.
  ByteReader(int fd, int64_t knownSize);

  // The reader points into its own bytes: it stays where it was made.
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  bool getU32(uint32_t& value) {
    if (left() >= 4) {
      value = coding_detail::loadU32(cursor_);
      cursor_ += 4;
      return true;
    }
    return getU32Slow(value);
  }
  bool getI32(int32_t& value) {
    uint32_t raw = 0;
    if (!getU32(raw)) {
      return false;
    }
    value = static_cast<int32_t>(raw);
    return true;
  }
  // As many 32-bit integers as `values` holds; on failure some may be set.
  bool getI32s(std::span<int32_t> values);
  // `size` bytes, all kept.
  bool getBytes(std::size_t size, std::string& bytes);
  // A length-prefixed byte string, cut at its first zero byte.
  bool getString(std::string& bytes) {
    if (left() >= 4) {
      uint32_t size = coding_detail::loadU32(cursor_);
      if (size <= left() - 4) {
        const char* at = cursor_ + 4;
        cursor_ = at + size;
        coding_detail::keepBeforeZero({at, size}, bytes);
        return true;
      }
    }
    return getStringSlow(bytes);
  }

  // Reads all of a file of known size into the buffer when it fits there;
  // true when every byte left is then in memory (always, over memory).
  bool bufferWhole();
  // The bytes in memory not yet taken, for a caller that decodes a whole
  // record from them at once and then takes them with skip().
  std::string_view buffered() const { return {cursor_, left()}; }
  void skip(std::size_t size) { cursor_ += size; }  // size <= buffered().size()

  // True when a get failed because a read from the file failed.
  bool readError() const { return readError_; }

  // Bytes taken so far: the offset of the next field.
  uint64_t offset() const { return bufferOffset_ + static_cast<uint64_t>(cursor_ - begin()); }
  // The first failure: where the field that failed starts and why, in
  // English. A caller that finds a field out of range reports it with
  // refuse(); later failures do not overwrite the first.
  void refuse(uint64_t fieldOffset, std::string reason);
  // As refuse(), but in place of a failure of the fields that a count at
  // `fieldOffset` announced: the end of a stream cut them off, and the
  // count is the field at fault. A read error stays as it was.
  void blameCount(uint64_t fieldOffset, std::string reason);
  bool failed() const { return !failure_.empty(); }
  uint64_t failedAt() const { return failedAt_; }
  const std::string& failure() const { return failure_; }

 private:
  std::size_t left() const { return static_cast<std::size_t>(end_ - cursor_); }
  const char* begin() const { return fd_ >= 0 ? buffer_ : memoryBegin_; }
  // The bytes the source still holds, as far as they are known.
  uint64_t bytesKnownLeft() const;
  bool getU32Slow(uint32_t& value);
  bool getStringSlow(std::string& bytes);
  // Makes at least `size` (at most the buffer's) bytes available, if the
  // file has them.
  bool refill(std::size_t size);
  // Takes a field of `size` bytes; keeps them in `kept` up to the first zero
  // byte when `cutAtZero`, all of them otherwise.
  bool takeField(uint64_t size, bool cutAtZero, std::string& kept);
  bool takeLongField(uint64_t size, bool cutAtZero, std::string& kept);
  // Skips `size` bytes of the file past the buffer, without reading them.
  bool skipInFile(uint64_t size);

  std::string owned_;  // the bytes, when the reader was given them to keep
  const char* cursor_ = nullptr;
  const char* end_ = nullptr;
  const char* memoryBegin_ = nullptr;
  // A file's bytes pass through `buffer_`: the reader's own small buffer, or
  // one on the heap for a file too big for it.
  static constexpr std::size_t kSmallBufferSize = 8192;
  std::array<char, kSmallBufferSize> smallBuffer_;
  std::unique_ptr<char[]> bigBuffer_;
  char* buffer_ = nullptr;
  std::size_t bufferSize_ = 0;
  uint64_t bufferOffset_ = 0;  // where begin() sits in the source
  int fd_ = -1;
  int64_t bytesLeftInFile_ = 0;  // not yet read from the file; -1 when unknown
  bool readError_ = false;
  uint64_t failedAt_ = 0;
  std::string failure_;
};
