#include "storage/coding.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {
constexpr std::size_t kChunkSize = std::size_t{64} * 1024;
}  // namespace

void ByteWriter::putU32(uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    image_.push_back(static_cast<char>((value >> shift) & 0xFFU));
  }
}

void ByteWriter::putString(std::string_view bytes) {
  putU32(static_cast<uint32_t>(bytes.size()));
  putBytes(bytes);
}

bool ByteReader::ensure(std::size_t size) {
  if (available() >= size) {
    return true;
  }
  if (fd_ < 0) {
    return false;
  }
  std::size_t missing = size - available();
  if (bytesLeftInFile_ >= 0 && static_cast<uint64_t>(bytesLeftInFile_) < missing) {
    return false;  // the file is shorter than the field says: read nothing
  }
  buffer_.erase(0, position_);
  position_ = 0;
  while (buffer_.size() < size) {
    std::size_t want = size - buffer_.size();
    if (bytesLeftInFile_ >= 0) {
      // Known size: one read for everything the fields ask, at least a chunk.
      want = std::min(std::max(want, kChunkSize), static_cast<std::size_t>(bytesLeftInFile_));
    } else {
      // A device or a pipe: grow with what actually arrives.
      want = std::min(want, std::max(kChunkSize, buffer_.size()));
    }
    std::size_t old = buffer_.size();
    buffer_.resize(old + want);
    ssize_t got = ::read(fd_, buffer_.data() + old, want);
    if (got < 0 && errno == EINTR) {
      buffer_.resize(old);
      continue;
    }
    buffer_.resize(old + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0) {
      readError_ = got < 0;
      return false;
    }
    if (bytesLeftInFile_ >= 0) {
      bytesLeftInFile_ -= got;
    }
  }
  return true;
}

void ByteReader::refuse(uint64_t fieldOffset, std::string reason) {
  if (failure_.empty()) {
    failedAt_ = fieldOffset;
    failure_ = std::move(reason);
  }
}

bool ByteReader::getU32(uint32_t& value) {
  if (!ensure(4)) {
    refuse(taken_, readError_ ? "read error" : "the file ends inside a 4-byte field");
    return false;
  }
  value = 0;
  for (int i = 3; i >= 0; --i) {
    value =
        (value << 8) | static_cast<unsigned char>(buffer_[position_ + static_cast<std::size_t>(i)]);
  }
  position_ += 4;
  taken_ += 4;
  return true;
}

bool ByteReader::getI32(int32_t& value) {
  uint32_t raw = 0;
  if (!getU32(raw)) {
    return false;
  }
  value = static_cast<int32_t>(raw);
  return true;
}

bool ByteReader::getBytes(std::size_t size, std::string& bytes) {
  if (!ensure(size)) {
    refuse(taken_, readError_ ? "read error" : "the file ends inside a field");
    return false;
  }
  bytes.assign(buffer_, position_, size);
  position_ += size;
  taken_ += size;
  return true;
}

bool ByteReader::getString(std::string& bytes) {
  uint32_t size = 0;
  uint64_t lengthAt = taken_;
  if (!getU32(size)) {
    return false;
  }
  if (!ensure(size)) {
    refuse(lengthAt, readError_ ? "read error"
                                : "length " + std::to_string(size) +
                                      " is more than the bytes left in the file");
    return false;
  }
  if (!getBytes(size, bytes)) {
    return false;
  }
  bytes.resize(std::min(bytes.find('\0'), bytes.size()));
  return true;
}
