#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The parts of a ZIP archive held in memory, each read whole by its name,
// within limits that a hostile archive cannot pass: a part's size as the
// archive declares it is checked before anything is unpacked, and the
// bytes actually unpacked are counted, stopping at the limit whatever the
// declaration said. Through minizip's unzip.

struct ZipLimits {
  std::size_t mostEntries = 0;     // entries in the archive's directory
  std::size_t mostPartBytes = 0;   // one part, unpacked
  std::size_t mostTotalBytes = 0;  // every part read, unpacked, together
};

enum class ZipStatus {
  kRead,
  kNotZip,          // no ZIP directory could be read
  kTooManyEntries,  // more than mostEntries
  kMissing,         // no part of that name
  kTooLarge,        // past mostPartBytes, or the parts past mostTotalBytes
  kDamaged,         // encrypted, an unknown method, or bytes that do not unpack
};

class ZipParts {
 public:
  // Opens the archive in `bytes`, which must outlive the object.
  ZipParts(std::string_view bytes, const ZipLimits& limits);
  ~ZipParts();
  ZipParts(const ZipParts&) = delete;
  ZipParts& operator=(const ZipParts&) = delete;

  // kRead when the archive's directory was read and is within the limits.
  ZipStatus status() const { return status_; }
  // Reads the part named `name` (exactly, case and all) into `contents`.
  ZipStatus read(const std::string& name, std::string& contents);

  struct Archive;

 private:
  std::unique_ptr<Archive> archive_;
  ZipLimits limits_;
  std::size_t totalBytes_ = 0;
  ZipStatus status_ = ZipStatus::kNotZip;
};
