#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Little-endian encoding of the database file's fields into a byte string,
// and decoding from bytes that are either all in memory or pulled on demand
// from an open file.

// Appends fields to an in-memory image of a file.
class ByteWriter {
 public:
  void putU32(uint32_t value);
  void putI32(int32_t value) { putU32(static_cast<uint32_t>(value)); }
  void putBytes(std::string_view bytes) { image_.append(bytes); }
  // A length-prefixed byte string.
  void putString(std::string_view bytes);

  const std::string& image() const { return image_; }

 private:
  std::string image_;
};

// Takes fields in order. Every get fails, taking nothing, when fewer bytes
// are left than it needs; the reader never allocates more than it has read.
class ByteReader {
 public:
  // Over bytes in memory.
  explicit ByteReader(std::string_view bytes) : buffer_(bytes) {}
  // Over an open file, read in large chunks as the fields need them.
  // `knownSize` is the file's size when it is a regular file, or -1.
  ByteReader(int fd, int64_t knownSize) : fd_(fd), bytesLeftInFile_(knownSize) {}

  bool getU32(uint32_t& value);
  bool getI32(int32_t& value);
  bool getBytes(std::size_t size, std::string& bytes);
  // A length-prefixed byte string, cut at its first zero byte.
  bool getString(std::string& bytes);

  // True when a get failed because a read from the file failed.
  bool readError() const { return readError_; }

  // Bytes taken so far: the offset of the next field.
  uint64_t offset() const { return taken_; }
  // The first failure: where the field that failed starts and why, in
  // English. A caller that finds a field out of range reports it with
  // refuse(); later failures do not overwrite the first.
  void refuse(uint64_t fieldOffset, std::string reason);
  bool failed() const { return !failure_.empty(); }
  uint64_t failedAt() const { return failedAt_; }
  const std::string& failure() const { return failure_; }

 private:
  std::size_t available() const { return buffer_.size() - position_; }
  bool ensure(std::size_t size);  // makes `size` bytes available, if the file has them

  int fd_ = -1;
  int64_t bytesLeftInFile_ = 0;  // not yet read from the file; -1 when unknown
  bool readError_ = false;
  std::string buffer_;
  std::size_t position_ = 0;
  uint64_t taken_ = 0;
  uint64_t failedAt_ = 0;
  std::string failure_;
};
