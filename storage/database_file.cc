#include "storage/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "storage/safe_path_posix.h"

namespace {

// The image's size, worked out first so that the image is allocated once.
std::size_t imageSize(std::span<const std::unique_ptr<Student>> students) {
  std::size_t size = 4;
  for (const auto& student : students) {
    size += 12 + student->name().size() + student->studentId().size() +
            4 * static_cast<std::size_t>(student->gradeList().count());
  }
  return size;
}

}  // namespace

std::string encodeDatabase(std::span<const std::unique_ptr<Student>> students) {
  ByteWriter out(imageSize(students));
  encodeDatabase(students, out);
  return out.take();
}

void encodeDatabase(std::span<const std::unique_ptr<Student>> students, ByteWriter& out) {
  out.putI32(static_cast<int32_t>(students.size()));
  for (const auto& student : students) {
    student->write(out);
  }
}

bool decodeDatabase(ByteReader& in, int32_t maxStudents, StudentList& students) {
  students.clear();
  int32_t count = 0;
  if (!in.getI32(count)) {
    return false;
  }
  if (count < 0 || count > maxStudents) {
    in.refuse(0, "student count " + std::to_string(count) + " is not between 0 and " +
                     std::to_string(maxStudents));
    return false;
  }
  students.reserve(static_cast<std::size_t>(count));  // at most maxStudents pointers
  for (int32_t i = 0; i < count; ++i) {
    auto student = std::make_unique<Student>();
    if (!student->read(in)) {
      students.clear();
      return false;
    }
    students.push_back(std::move(student));
  }
  return true;
}

namespace {

// True when `bytes` hold a database that decodeDatabase accepts; nothing is
// kept, so that a damaged file is known before any student changes.
bool holdsDatabase(std::string_view bytes, int32_t maxStudents) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  // Takes a 32-bit field and the `unit`-byte items it counts.
  auto counted = [&at, &left](std::size_t unit, uint32_t limit) {
    if (left < 4) {
      return false;
    }
    uint32_t count = coding_detail::loadU32(at);
    if (count > limit || left - 4 < unit * count) {
      return false;
    }
    at += 4 + unit * count;
    left -= 4 + unit * count;
    return true;
  };
  if (left < 4) {
    return false;
  }
  uint32_t count = coding_detail::loadU32(at);
  if (count > static_cast<uint32_t>(maxStudents)) {
    return false;
  }
  at += 4;
  left -= 4;
  // A record: the name's bytes, the ID's bytes, then the grades.
  struct Field {
    std::size_t unit;
    uint32_t limit;
  };
  static constexpr std::array<Field, 3> kRecord = {
      {{1, 0xFFFFFFFFU}, {1, 0xFFFFFFFFU}, {4, static_cast<uint32_t>(GradeList::MAX_GRADES)}}};
  for (uint32_t i = 0; i < count; ++i) {
    for (const Field& field : kRecord) {
      if (!counted(field.unit, field.limit)) {
        return false;
      }
    }
  }
  return true;
}

// Decodes bytes that holdsDatabase accepted into the table's own objects,
// making new ones only for students beyond them.
void decodeReusing(ByteReader& in, std::span<std::unique_ptr<Student>> table, int32_t& count) {
  int32_t loaded = 0;
  in.getI32(loaded);
  for (int32_t i = 0; i < loaded; ++i) {
    auto& slot = table[static_cast<std::size_t>(i)];
    if (!slot) {
      slot = std::make_unique<Student>();
    }
    slot->read(in);
  }
  for (int32_t i = loaded; i < count; ++i) {
    table[static_cast<std::size_t>(i)].reset();
  }
  count = loaded;
}

// Why a file that is not a regular one is not read.
const char* notRegular(mode_t mode) {
  return S_ISDIR(mode) ? "it is a folder" : "it is not a regular file";
}

// Opens the named file for a load and gives its status in `info`. The name
// is walked by the rule that saves follow, so that a link, regular file or
// FIFO that another user planted in a shared folder is not used. Only a
// regular file is opened: a FIFO could keep the load waiting, or stream
// without end, and opening a device may act on it. On failure, `why` says
// why in English.
safe_path::Fd openRegularFile(const std::string& fileName, struct stat& info, std::string& why) {
  uid_t user = ::geteuid();
  bool exists = false;
  std::optional<safe_path::Place> place = safe_path::resolve(fileName, user, exists);
  if (place && !exists) {
    errno = ENOENT;
  }
  if (!place || !exists) {
    why = std::strerror(errno);
    return {};
  }
  if (!S_ISREG(place->entry.st_mode)) {
    why = notRegular(place->entry.st_mode);
    return {};
  }
  // Should the entry have become a link or a FIFO since it was looked at,
  // the open neither follows nor waits for it, and fstat tells.
  safe_path::Fd fd(::openat(place->folder.get(), place->name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
    why = std::strerror(errno);
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    why = notRegular(info.st_mode);
    return {};
  }
  if (!safe_path::trustedInFolder(place->folder.get(), info.st_uid, user)) {
    why = std::strerror(EACCES);  // as the kernel's protected_regular says it
    return {};
  }
  return fd;
}

// The file opened for a load, with the reader over it.
class OpenDatabase {
 public:
  explicit OpenDatabase(const std::string& fileName)
      : fd_(openRegularFile(fileName, info_, why_)) {}

  bool isOpen() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  int64_t knownSize() const { return info_.st_size; }

  LoadStatus refuse(LoadReport* report) const {
    if (report != nullptr) {
      report->reason = why_;
    }
    return LoadStatus::kCannotOpen;
  }

  LoadStatus finish(bool ok, const ByteReader& in, LoadReport* report) const {
    if (report != nullptr) {
      report->damagedAt = in.failedAt();
      report->reason = in.failure();
      report->bytesUsed = in.offset();
      report->fileSize = knownSize();
      report->readFailed = in.readError();
    }
    return ok ? LoadStatus::kLoaded : LoadStatus::kDamaged;
  }

 private:
  // Before fd_, which is opened into them.
  struct stat info_ {};
  std::string why_;
  safe_path::Fd fd_;
};

}  // namespace

LoadStatus readDatabaseFile(const std::string& fileName, int32_t maxStudents, StudentList& students,
                            LoadReport* report) {
  OpenDatabase file(fileName);
  if (!file.isOpen()) {
    return file.refuse(report);
  }
  ByteReader in(file.fd(), file.knownSize());
  bool ok = decodeDatabase(in, maxStudents, students);
  return file.finish(ok, in, report);
}

LoadStatus reloadDatabaseFile(const std::string& fileName, int32_t maxStudents,
                              std::span<std::unique_ptr<Student>> table, int32_t& count,
                              LoadReport* report) {
  OpenDatabase file(fileName);
  if (!file.isOpen()) {
    return file.refuse(report);
  }
  ByteReader in(file.fd(), file.knownSize());
  if (file.knownSize() >= 0 && in.bufferWhole() && holdsDatabase(in.buffered(), maxStudents)) {
    decodeReusing(in, table, count);
    return file.finish(true, in, report);
  }
  // Bigger than the buffer, or damaged: decoded apart, which also finds
  // where the damage is.
  StudentList loaded;
  bool ok = decodeDatabase(in, maxStudents, loaded);
  if (ok) {
    for (int32_t i = 0; i < count; ++i) {
      table[static_cast<std::size_t>(i)].reset();
    }
    std::move(loaded.begin(), loaded.end(), table.begin());
    count = static_cast<int32_t>(loaded.size());
  }
  return file.finish(ok, in, report);
}
