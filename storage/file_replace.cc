#include "storage/file_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>

#include "storage/safe_path.h"

namespace {

using safe_path::Fd;
using safe_path::Place;

constexpr int kNameAttempts = 16;

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool pwriteAll(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    ssize_t wrote = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
    at += wrote;
  }
  return true;
}

// 64 bits that another user cannot guess: from the kernel, or, where it
// has none to give, mixed from the time, the process and the call.
uint64_t randomBits() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
         (static_cast<uint64_t>(::getpid()) << 48) ^ reinterpret_cast<uintptr_t>(&now);
  bits += 0x9E3779B97F4A7C15ULL;  // splitmix64's finish
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ULL;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBULL;
  return bits ^ (bits >> 31);
}

// `.gradebook-` with 16 random hex digits and `.tmp`: the only names a save
// ever gives a file of its own, so that a leftover is known by its name.
std::string temporaryName() {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  uint64_t bits = randomBits();
  std::string name = ".gradebook-0123456789abcdef.tmp";
  for (std::size_t i = 0; i < 16; ++i) {
    name[11 + i] = kDigits[(bits >> (4 * i)) & 0xFU];
  }
  return name;
}

enum class Replace {
  kReplaced,
  kCannotReplace,  // no new file can take the name's place; nothing was touched
  kFailed,         // writing or renaming failed; nothing was touched
  kNoUnnamedFile,  // the file system cannot link an unnamed file
};

// A new file that only its owner may open, empty: unnamed where the file
// system allows (nothing is left after a crash), else named at random.
// `name` stays empty for an unnamed file.
Fd createTemporary(int folder, bool unnamed, std::string& name, Replace& failure) {
  name.clear();
  if (unnamed) {
    Fd fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      bool unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
      failure = unsupported ? Replace::kNoUnnamedFile : Replace::kCannotReplace;
    }
    return fd;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = temporaryName();
    Fd fd(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.valid() || errno != EEXIST) {
      failure = Replace::kCannotReplace;
      return fd;
    }
  }
  failure = Replace::kFailed;  // every name taken: never a reason to write in place
  return Fd();
}

// The old file's owner (when root saves), group and permission bits, or a
// new file's 0666 less the umask. False when the group cannot be kept.
bool giveAttributes(int fd, const struct stat* old, uid_t user) {
  if (old == nullptr) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd, 0666 & ~mask) == 0;
  }
  uid_t owner = user == 0 ? old->st_uid : static_cast<uid_t>(-1);
  // A change of owner or group clears the set-ID bits, so the mode comes last.
  return ::fchown(fd, owner, old->st_gid) == 0 && ::fchmod(fd, old->st_mode & 07777) == 0;
}

// Gives an unnamed file a random name in the folder.
bool nameUnnamed(int fd, int folder, std::string& name) {
  std::string byNumber = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = temporaryName();
    if (::linkat(AT_FDCWD, byNumber.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno == EEXIST) {
      continue;
    }
    // No /proc: root may link the descriptor itself.
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) {
      return true;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  name.clear();
  return false;
}

Replace replaceThroughTemporary(const Place& place, const struct stat* old, std::string_view image,
                                uid_t user, bool unnamed) {
  int folder = place.folder.get();
  std::string name;
  Replace failure = Replace::kFailed;
  Fd fd = createTemporary(folder, unnamed, name, failure);
  if (!fd.valid()) {
    return failure;
  }
  auto discard = [&](Replace result) {
    if (!name.empty()) {
      ::unlinkat(folder, name.c_str(), 0);
    }
    return result;
  };
  if (!writeAll(fd.get(), image)) {
    return discard(Replace::kFailed);
  }
  // Only now that the contents are in may others get at them.
  if (!giveAttributes(fd.get(), old, user)) {
    return discard(Replace::kCannotReplace);
  }
  if (::fsync(fd.get()) != 0) {
    return discard(Replace::kFailed);
  }
  if (unnamed && !nameUnnamed(fd.get(), folder, name)) {
    return Replace::kNoUnnamedFile;
  }
  if (!fd.close()) {
    return discard(Replace::kFailed);
  }
  if (::renameat(folder, name.c_str(), folder, place.name.c_str()) != 0) {
    // A sticky folder forbids replacing another user's file.
    bool forbidden = errno == EPERM || errno == EACCES || errno == EBUSY;
    return discard(forbidden ? Replace::kCannotReplace : Replace::kFailed);
  }
  ::fsync(folder);  // the rename has happened; a failure here cannot undo it
  return Replace::kReplaced;
}

Replace replaceWhole(const Place& place, const struct stat* old, std::string_view image,
                     uid_t user) {
  Replace result = replaceThroughTemporary(place, old, image, user, true);
  if (result == Replace::kNoUnnamedFile) {
    result = replaceThroughTemporary(place, old, image, user, false);
  }
  return result;
}

// Makes sure the file has room for `size` bytes without changing a byte it
// holds. Where the file system cannot reserve room (NFS v3, many FUSE
// mounts), the image's part past the old end is written there instead.
bool reserveRoom(int fd, off_t oldSize, std::string_view image) {
  auto size = static_cast<off_t>(image.size());
  if (::fallocate(fd, 0, 0, size) == 0) {
    return true;
  }
  if (errno != EOPNOTSUPP && errno != ENOSYS) {
    return false;
  }
  return size <= oldSize || pwriteAll(fd, image.substr(static_cast<std::size_t>(oldSize)), oldSize);
}

// Writes a regular file in place (see the header for the order of steps).
SaveStatus overwriteInPlace(Fd fd, const struct stat& old, std::string_view image) {
  if (image.size() < 4) {
    return SaveStatus::kWriteFailed;  // not a database image
  }
  if (!reserveRoom(fd.get(), old.st_size, image)) {
    (void)::ftruncate(fd.get(), old.st_size);  // drop whatever room was made
    return SaveStatus::kWriteFailed;
  }
  static constexpr std::string_view kUnloadable = "\xff\xff\xff\xff";
  if (!pwriteAll(fd.get(), kUnloadable, 0)) {
    (void)::ftruncate(fd.get(), old.st_size);
    return SaveStatus::kWriteFailed;
  }
  auto size = static_cast<off_t>(image.size());
  bool ok = ::fdatasync(fd.get()) == 0 && pwriteAll(fd.get(), image.substr(4), 4) &&
            (old.st_size <= size || ::ftruncate(fd.get(), size) == 0) &&
            ::fdatasync(fd.get()) == 0 && pwriteAll(fd.get(), image.substr(0, 4), 0) &&
            ::fsync(fd.get()) == 0;
  ok = fd.close() && ok;
  return ok ? SaveStatus::kSaved : SaveStatus::kInPlaceFailed;
}

// A device or a FIFO: written as it stands.
SaveStatus writeToDevice(Fd fd, std::string_view image) {
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  bool ok = writeAll(fd.get(), image);
  ok = fd.close() && ok;
  return ok ? SaveStatus::kSaved : SaveStatus::kWriteFailed;
}

SaveStatus saveNewFile(const Place& place, std::string_view image, uid_t user) {
  switch (replaceWhole(place, nullptr, image, user)) {
    case Replace::kReplaced:
      return SaveStatus::kSaved;
    case Replace::kCannotReplace:
    case Replace::kNoUnnamedFile:
      return SaveStatus::kCannotOpen;
    case Replace::kFailed:
      break;
  }
  return SaveStatus::kWriteFailed;
}

// A rename puts a new file under the name: other hard links would keep the
// old contents, and a file of another owner would become the saver's.
bool renameKeepsTheFile(const struct stat& old, uid_t user) {
  return old.st_nlink <= 1 && (old.st_uid == user || user == 0);
}

}  // namespace

SaveStatus replaceFileContents(const std::string& fileName, std::string_view image) {
  uid_t user = ::geteuid();
  bool exists = false;
  std::optional<Place> place = safe_path::resolve(fileName, user, exists);
  if (!place) {
    return SaveStatus::kCannotOpen;
  }
  if (!exists) {
    return saveNewFile(*place, image, user);
  }
  // Opening the entry itself checks that the saving user may write it, and
  // gives the in-place write its descriptor. O_NONBLOCK: a FIFO without a
  // reader must not make the save wait.
  Fd fd(::openat(place->folder.get(), place->name.c_str(),
                 O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    return errno == ENOENT ? saveNewFile(*place, image, user) : SaveStatus::kCannotOpen;
  }
  struct stat old {};
  if (::fstat(fd.get(), &old) != 0) {
    return SaveStatus::kWriteFailed;
  }
  bool planted = (S_ISREG(old.st_mode) || S_ISFIFO(old.st_mode)) &&
                 !safe_path::trustedInFolder(place->folder.get(), old.st_uid, user);
  if (planted) {
    return SaveStatus::kCannotOpen;
  }
  if (!S_ISREG(old.st_mode)) {
    return writeToDevice(std::move(fd), image);
  }
  if (renameKeepsTheFile(old, user)) {
    switch (replaceWhole(*place, &old, image, user)) {
      case Replace::kReplaced:
        return SaveStatus::kSaved;
      case Replace::kFailed:
        return SaveStatus::kWriteFailed;
      case Replace::kCannotReplace:
      case Replace::kNoUnnamedFile:
        break;
    }
  }
  return overwriteInPlace(std::move(fd), old, image);
}
