// zip_parts.h through minizip's unzip, over the bytes in memory.

#include <unzip.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tool/zip_parts.h"

namespace {

// The archive's bytes and the place minizip reads at.
struct MemoryFile {
  std::string_view bytes;
  std::size_t at = 0;
};

// The opaque pointer is the archive's MemoryFile, handed back as the stream; nothing is allocated,
// so closeMemory has nothing to free.
voidpf ZCALLBACK openMemory(voidpf opaque, const void* /*name*/, int /*mode*/) { return opaque; }

uLong ZCALLBACK readMemory(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  // seekMemory keeps `at` within the bytes, so the subtraction cannot wrap. With 10 bytes left, a
  // request for 64 copies and returns 10.
  std::size_t count = std::min<std::size_t>(size, file->bytes.size() - file->at);
  std::memcpy(buffer, file->bytes.data() + file->at, count);
  file->at += count;
  return static_cast<uLong>(count);
}

uLong ZCALLBACK writeMemory(voidpf /*opaque*/, voidpf /*stream*/, const void* /*buffer*/,
                            uLong /*size*/) {
  return 0;
}

ZPOS64_T ZCALLBACK tellMemory(voidpf /*opaque*/, voidpf stream) {
  return static_cast<MemoryFile*>(stream)->at;
}

long ZCALLBACK seekMemory(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  auto* file = static_cast<MemoryFile*>(stream);
  ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                  : origin == ZLIB_FILEFUNC_SEEK_CUR ? file->at
                                                     : file->bytes.size();
  // Compared with what remains after the base, so that no sum can overflow. In 100 bytes with `at`
  // 90, a relative offset of 10 reaches the end and 11 is refused, leaving `at` unchanged.
  if (offset > file->bytes.size() - base) {
    return -1;
  }
  file->at = static_cast<std::size_t>(base + offset);
  return 0;
}

int ZCALLBACK closeMemory(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }
int ZCALLBACK errorMemory(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }

}  // namespace

struct ZipParts::Archive {
  MemoryFile file;
  unzFile zip = nullptr;
  // Runs before `file` is destroyed, so the callbacks still have their stream while minizip
  // closes.
  ~Archive() {
    if (zip != nullptr) {
      unzClose(zip);
    }
  }
};

ZipParts::ZipParts(std::string_view bytes, const ZipLimits& limits)
    : archive_(std::make_unique<Archive>()), limits_(limits) {
  archive_->file.bytes = bytes;
  zlib_filefunc64_def functions{openMemory, readMemory,  writeMemory, tellMemory,
                                seekMemory, closeMemory, errorMemory, &archive_->file};
  archive_->zip = unzOpen2_64("", &functions);
  unz_global_info64 info{};
  // Returning here leaves status_ at its initial kNotZip, which every later read() reports.
  if (archive_->zip == nullptr || unzGetGlobalInfo64(archive_->zip, &info) != UNZ_OK) {
    return;
  }
  status_ = info.number_entry > limits_.mostEntries ? ZipStatus::kTooManyEntries : ZipStatus::kRead;
}

// Defaulted here, where Archive is complete, as unique_ptr needs to delete it.
ZipParts::~ZipParts() = default;

ZipStatus ZipParts::read(const std::string& name, std::string& contents) {
  contents.clear();
  if (status_ != ZipStatus::kRead) {
    return status_;
  }
  unzFile zip = archive_->zip;
  // The 1 asks for a case-sensitive comparison.
  if (unzLocateFile(zip, name.c_str(), 1) != UNZ_OK) {
    return ZipStatus::kMissing;
  }
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      (info.flag & 1U) != 0 ||
      (info.compression_method != 0 && info.compression_method != Z_DEFLATED)) {
    return ZipStatus::kDamaged;
  }
  // The declared size first: a bomb that admits its size is never unpacked.
  std::size_t room = std::min(limits_.mostPartBytes, limits_.mostTotalBytes - totalBytes_);
  // With 50 bytes allowed a part, 100 in total and 70 already read, room is 30. No read adds more
  // than its room to totalBytes_, so the subtraction above cannot wrap.
  if (info.uncompressed_size > room) {
    return ZipStatus::kTooLarge;
  }
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    return ZipStatus::kDamaged;
  }
  std::array<char, 1 << 16> buffer{};
  ZipStatus status = ZipStatus::kRead;
  for (;;) {
    int count = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (count < 0) {
      status = ZipStatus::kDamaged;
      break;
    }
    if (count == 0) {
      break;
    }
    // And the bytes unpacked: one whose declaration lies stops here.
    if (static_cast<std::size_t>(count) > room - contents.size()) {
      status = ZipStatus::kTooLarge;
      break;
    }
    contents.append(buffer.data(), static_cast<std::size_t>(count));
  }
  // Minizip checks the CRC on closing, once the whole part has been read, so the result matters
  // only if the loop ended normally.
  int closed = unzCloseCurrentFile(zip);
  if (status == ZipStatus::kRead && closed != UNZ_OK) {
    status = ZipStatus::kDamaged;  // the CRC differs: the bytes are not the part's
  }
  // Counted before the clearing below, so the bytes unpacked from a part that then fails still use
  // up the total, as does reading the same part twice.
  totalBytes_ += contents.size();
  if (status != ZipStatus::kRead) {
    contents.clear();
  }
  return status;
}
