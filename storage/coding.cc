#include "storage/coding.h"

#include <algorithm>
#include <utility>

#include "storage/database_source.h"

namespace {
constexpr std::size_t kBigBufferSize = std::size_t{64} * 1024;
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

ByteReader::ByteReader(std::string_view bytes) : ByteReader(nullptr, bytes, bytes.size()) {}

ByteReader::ByteReader(DatabaseSource& file) : ByteReader(&file, {}, file.size()) {}

// A source that fits the reader's own buffer needs no allocation; a bigger
// one gets 64 KiB.
ByteReader::ByteReader(DatabaseSource* file, std::string_view memory, uint64_t size)
    : file_(file), memory_(memory), size_(size), unread_(size) {
  if (size <= smallBuffer_.size()) {
    buffer_ = smallBuffer_.data();
    capacity_ = smallBuffer_.size();
  } else {
    bigBuffer_ = std::make_unique_for_overwrite<char[]>(kBigBufferSize);
    buffer_ = bigBuffer_.get();
    capacity_ = kBigBufferSize;
  }
}

std::size_t ByteReader::pull(char* into, std::size_t size) {
  if (file_ != nullptr) {
    return file_->read(into, size);
  }
  std::memcpy(into, memory_.data(), size);
  memory_.remove_prefix(size);
  return size;
}

bool ByteReader::fill(std::size_t size) {
  std::size_t kept = left();
  if (cursor_ > 0 && kept > 0) {
    std::memmove(buffer_, buffer_ + cursor_, kept);
  }
  bufferAt_ += cursor_;
  cursor_ = 0;
  filled_ = kept;
  while (filled_ < size) {
    auto room = static_cast<std::size_t>(std::min<uint64_t>(capacity_ - filled_, unread_));
    std::size_t got = room > 0 ? pull(buffer_ + filled_, room) : 0;
    if (got == 0) {
      if (readFailed()) {
        refuse(offset(), {.code = LoadReason::kSystemError});
      }
      return false;  // the end, sooner than the size said when the file shrank, or a failure
    }
    filled_ += got;
    unread_ -= got;
  }
  return true;
}

bool ByteReader::readFailed() const { return file_ != nullptr && file_->systemError() != 0; }

void ByteReader::refuse(uint64_t fieldOffset, const WhyNotLoaded& why) {
  if (failure_.code == LoadReason::kNone) {
    failedAt_ = fieldOffset;
    failure_ = why;
  }
}

bool ByteReader::refuseCutOff() {
  refuse(offset(), {.code = LoadReason::kCutOff, .width = sizeof(uint32_t)});
  return false;
}

bool ByteReader::refuseCount(uint64_t fieldOffset, LoadReason code, int32_t value, int32_t most) {
  refuse(fieldOffset, {.code = code, .value = value, .least = kLeastCount, .most = most});
  return false;
}

bool ByteReader::refuseAnnounced(uint64_t fieldOffset, int32_t value) {
  refuse(fieldOffset, {.code = LoadReason::kGradesCutOff, .value = value});
  return false;
}

void ByteReader::keepText(std::string_view field, std::string& kept) const {
  const void* zero = field.empty() || texts_ == StoredText::kWhole
                         ? nullptr
                         : std::memchr(field.data(), 0, field.size());
  if (zero != nullptr) {
    field =
        field.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - field.data()));
  }
  // A string still in its own small buffer takes a short field in place;
  // anything else gets a buffer of exactly the field's length.
  const std::size_t kInPlace = std::string().capacity();
  if (field.size() <= kInPlace && kept.capacity() == kInPlace) {
    kept.assign(field);
  } else {
    std::string(field).swap(kept);
  }
}

// Only a length whose bytes are all there is trusted.
bool ByteReader::takeLongString(uint64_t lengthAt, uint32_t size, std::string& kept) {
  if (size <= left() + unread_ && passThrough(size, kept)) {
    return true;
  }
  refuse(lengthAt, {.code = LoadReason::kLengthTooLong, .value = size});
  return false;
}

// The bytes pass through the buffer, so that they cost only those kept.
bool ByteReader::passThrough(uint64_t size, std::string& kept) {
  kept.clear();
  bool ended = false;  // a zero byte ended the text: the rest is passed over
  for (uint64_t rest = size; rest > 0;) {
    if (left() == 0 && !fill(1)) {
      return false;  // the file shrank since it was opened, or a read failed
    }
    auto chunk = static_cast<std::size_t>(std::min<uint64_t>(rest, left()));
    const char* at = buffer_ + cursor_;
    if (!ended) {
      const void* zero = texts_ == StoredText::kWhole ? nullptr : std::memchr(at, 0, chunk);
      ended = zero != nullptr;
      kept.append(at,
                  ended ? static_cast<std::size_t>(static_cast<const char*>(zero) - at) : chunk);
    }
    cursor_ += chunk;
    rest -= chunk;
  }
  if (kept.capacity() > std::max(kept.size(), std::string().capacity())) {
    kept.shrink_to_fit();  // no room beyond the bytes
  }
  return true;
}
