#include "storage/coding.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace {
constexpr std::size_t kMaxBufferSize = std::size_t{64} * 1024;
}  // namespace

void ByteWriter::putI32s(std::span<const int32_t> values) {
  coding_detail::storeI32s(room(values.size() * 4), values);
}

ByteWriter::ByteWriter(std::size_t expectedSize) {
  heap_.resize(expectedSize);
  data_ = heap_.data();
  capacity_ = expectedSize;
}

void ByteWriter::grow(std::size_t size) {
  std::size_t capacity = std::max({capacity_ * 2, used_ + size, std::size_t{64}});
  if (data_ == heap_.data()) {
    heap_.resize(capacity);
  } else {
    std::string bigger(capacity, '\0');
    if (used_ > 0) {
      std::memcpy(bigger.data(), data_, used_);
    }
    heap_ = std::move(bigger);
  }
  data_ = heap_.data();
  capacity_ = capacity;
}

std::string ByteWriter::take() {
  std::string image;
  if (data_ == heap_.data()) {
    heap_.resize(used_);
    image = std::move(heap_);
  } else {
    image.assign(data_, used_);
  }
  heap_.clear();
  data_ = heap_.data();
  capacity_ = 0;
  used_ = 0;
  return image;
}

// A file that fits the reader's own buffer needs no allocation; a bigger one
// (or one of unknown size) gets 64 KiB, read a chunk at a time.
ByteReader::ByteReader(int fd, int64_t knownSize) : fd_(fd), bytesLeftInFile_(knownSize) {
  if (knownSize >= 0 && static_cast<uint64_t>(knownSize) <= kSmallBufferSize) {
    buffer_ = smallBuffer_.data();
    bufferSize_ = kSmallBufferSize;
  } else {
    bigBuffer_ = std::make_unique_for_overwrite<char[]>(kMaxBufferSize);
    buffer_ = bigBuffer_.get();
    bufferSize_ = kMaxBufferSize;
  }
  cursor_ = buffer_;
  end_ = cursor_;
}

uint64_t ByteReader::bytesKnownLeft() const {
  if (fd_ < 0) {
    return left();
  }
  if (bytesLeftInFile_ < 0) {
    return std::numeric_limits<uint64_t>::max();
  }
  return left() + static_cast<uint64_t>(bytesLeftInFile_);
}

bool ByteReader::refill(std::size_t size) {
  if (fd_ < 0) {
    return false;
  }
  char* buffer = buffer_;
  std::size_t kept = left();
  bufferOffset_ += static_cast<uint64_t>(cursor_ - buffer);
  if (cursor_ != buffer && kept > 0) {
    std::memmove(buffer, cursor_, kept);
  }
  cursor_ = buffer;
  end_ = buffer + kept;
  while (left() < size) {
    std::size_t room = bufferSize_ - left();
    if (bytesLeftInFile_ >= 0) {
      if (bytesLeftInFile_ == 0) {
        return false;
      }
      room = static_cast<std::size_t>(
          std::min<uint64_t>(room, static_cast<uint64_t>(bytesLeftInFile_)));
    }
    ssize_t got = ::read(fd_, buffer + left(), room);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      readError_ = got < 0;
      return false;
    }
    end_ += got;
    if (bytesLeftInFile_ >= 0) {
      bytesLeftInFile_ -= got;
    }
  }
  return true;
}

bool ByteReader::bufferWhole() {
  if (fd_ < 0) {
    return true;
  }
  if (bytesLeftInFile_ < 0 || left() + static_cast<uint64_t>(bytesLeftInFile_) > bufferSize_) {
    return false;
  }
  return refill(left() + static_cast<std::size_t>(bytesLeftInFile_));
}

bool ByteReader::skipInFile(uint64_t size) {
  if (fd_ < 0 || bytesLeftInFile_ < 0 || size > static_cast<uint64_t>(bytesLeftInFile_) ||
      size > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
      ::lseek(fd_, static_cast<off_t>(size), SEEK_CUR) < 0) {
    return false;
  }
  bytesLeftInFile_ -= static_cast<int64_t>(size);
  bufferOffset_ += static_cast<uint64_t>(end_ - buffer_) + size;
  cursor_ = buffer_;
  end_ = cursor_;
  return true;
}

void ByteReader::refuse(uint64_t fieldOffset, std::string reason) {
  if (failure_.empty()) {
    failedAt_ = fieldOffset;
    failure_ = std::move(reason);
  }
}

void ByteReader::blameCount(uint64_t fieldOffset, std::string reason) {
  if (!readError_) {
    failure_.clear();
  }
  refuse(fieldOffset, std::move(reason));
}

bool ByteReader::getU32Slow(uint32_t& value) {
  if (!refill(4)) {
    refuse(offset(), readError_ ? "read error" : "the file ends inside a 4-byte field");
    return false;
  }
  value = coding_detail::loadU32(cursor_);
  cursor_ += 4;
  return true;
}

bool ByteReader::getI32s(std::span<int32_t> values) {
  std::size_t size = values.size() * 4;
  if (left() >= size) {
    coding_detail::loadI32s(cursor_, values.data(), values.size());
    cursor_ += size;
    return true;
  }
  return std::all_of(values.begin(), values.end(),
                     [this](int32_t& value) { return getI32(value); });
}

namespace {

// Swapped, not moved in: a move of a short string would copy it into the
// old buffer and keep that buffer's room.
[[gnu::noinline]] void keepExactly(const char* at, std::size_t length, std::string& kept) {
  std::string(at, length).swap(kept);
}

}  // namespace

void coding_detail::keepBeforeZero(std::string_view field, std::string& kept) {
  std::size_t length = field.size();
  if (length > 0) {
    const void* zero = std::memchr(field.data(), 0, length);
    if (zero != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(zero) - field.data());
    }
  }
  // A string of the same length (a reloaded table's IDs, often) is written
  // over; one still in its own small buffer takes a short name without an
  // allocation; anything else gets a buffer of exactly its length.
  const std::size_t kInPlace = std::string().capacity();
  if (length == kept.size()) {
    if (length > 0) {
      std::memcpy(kept.data(), field.data(), length);
    }
  } else if (length <= kInPlace && kept.capacity() == kInPlace) {
    kept.assign(field.data(), length);
  } else {
    keepExactly(field.data(), length, kept);
  }
}

bool ByteReader::takeField(uint64_t size, bool cutAtZero, std::string& kept) {
  if (size > left()) {
    return takeLongField(size, cutAtZero, kept);
  }
  if (cutAtZero) {
    coding_detail::keepBeforeZero({cursor_, static_cast<std::size_t>(size)}, kept);
  } else {
    keepExactly(cursor_, static_cast<std::size_t>(size), kept);
  }
  cursor_ += size;
  return true;
}

// A field longer than the buffered bytes: taken chunk by chunk as the bytes
// arrive, so that only bytes that exist and are kept take memory.
bool ByteReader::takeLongField(uint64_t size, bool cutAtZero, std::string& kept) {
  if (bytesKnownLeft() < size) {
    return false;  // shorter than the field says: read nothing
  }
  std::string collected;
  bool ended = false;  // a zero byte was found: the rest is skipped
  uint64_t remaining = size;
  while (remaining > 0) {
    if (ended && remaining > left() && skipInFile(remaining - left())) {
      break;
    }
    if (left() == 0 && !refill(1)) {
      return false;
    }
    auto chunk = static_cast<std::size_t>(std::min<uint64_t>(remaining, left()));
    if (!ended) {
      std::size_t length = chunk;
      if (cutAtZero) {
        const void* zero = std::memchr(cursor_, 0, chunk);
        if (zero != nullptr) {
          length = static_cast<std::size_t>(static_cast<const char*>(zero) - cursor_);
          ended = true;
        }
      }
      collected.append(cursor_, length);
    }
    cursor_ += chunk;
    remaining -= chunk;
  }
  if (collected.capacity() > collected.size()) {
    collected.shrink_to_fit();
  }
  collected.swap(kept);  // see keepExactly
  return true;
}

bool ByteReader::getBytes(std::size_t size, std::string& bytes) {
  uint64_t fieldAt = offset();
  if (!takeField(size, false, bytes)) {
    refuse(fieldAt, readError_ ? "read error" : "the file ends inside a field");
    return false;
  }
  return true;
}

bool ByteReader::getStringSlow(std::string& bytes) {
  uint64_t lengthAt = offset();
  uint32_t size = 0;
  if (!getU32(size)) {
    return false;
  }
  if (!takeField(size, true, bytes)) {
    refuse(lengthAt, readError_ ? "read error"
                                : "length " + std::to_string(size) +
                                      " is more than the bytes left in the file");
    return false;
  }
  return true;
}
