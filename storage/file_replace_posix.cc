#include "storage/file_replace.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "storage/safe_path_posix.h"
#include "storage/temporary_name.h"

namespace {

using safe_path::Fd;
using safe_path::Place;

constexpr int kNameAttempts = 16;

// The whole of `bytes` written; false, with errno set, when it could not be.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      if (wrote == 0) {
        errno = EIO;  // took nothing, and said no why
      }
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
      if (wrote == 0) {
        errno = EIO;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
    at += wrote;
  }
  return true;
}

enum class Replace {
  kReplaced,
  kCannotReplace,  // no new file can take the name's place; nothing was touched
  kFailed,         // writing or renaming failed; nothing was touched
  kNoUnnamedFile,  // the file system cannot link an unnamed file
};

// What a failed step of making, setting up or renaming the new file means,
// from its errno. Only a lack of permission, or a thing the file system
// cannot do at all, leaves writing in place: the folder forbids the new file
// or the rename (EACCES, EPERM, EROFS), the name is a mount point (EBUSY),
// the owner, group or an attribute cannot be given here (EINVAL, EOPNOTSUPP,
// E2BIG, ERANGE), or the temporary name is too long (ENAMETOOLONG). Any other
// error, above all no room or inode (ENOSPC), quota (EDQUOT), descriptors
// (EMFILE, ENFILE), memory (ENOMEM) or I/O (EIO), passes, and writing in
// place would then trade a whole old file for a save that a crash can damage:
// the save is refused.
Replace failureFrom(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case EINVAL:
    case EOPNOTSUPP:
    case E2BIG:
    case ERANGE:
    case ENAMETOOLONG:
      return Replace::kCannotReplace;
    default:
      return Replace::kFailed;
  }
}

// A new file that only its owner may open, empty: unnamed where the file
// system allows (nothing is left after a crash), else named at random.
// `name` stays empty for an unnamed file.
Fd createTemporary(int folder, bool unnamed, std::string& name, Replace& failure) {
  name.clear();
  if (unnamed) {
    Fd fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      bool unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
      failure = unsupported ? Replace::kNoUnnamedFile : failureFrom(errno);
    }
    return fd;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = temporaryName();
    Fd fd(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.valid() || errno != EEXIST) {
      failure = failureFrom(errno);
      return fd;
    }
  }
  failure = Replace::kFailed;  // every name taken: never a reason to write in place
  return Fd();
}

constexpr int kReadAttempts = 4;

// An attribute list (flistxattr) or value (fgetxattr) read whole: `get` fills
// the buffer it is given, or, given none, tells the size it needs. Nothing,
// with errno set, when it cannot be read.
template <typename Get>
std::optional<std::string> readWhole(Get get) {
  std::string bytes;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    ssize_t size = get(nullptr, 0);
    if (size <= 0) {
      return size == 0 ? std::optional(std::string()) : std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(size));
    ssize_t got = get(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) {
      return std::nullopt;
    }
    // It grew in between: ask again.
  }
  return std::nullopt;
}

// The names of a file's extended attributes, each followed by a zero byte;
// none where the file system keeps none.
std::optional<std::string> attributeNames(int fd) {
  std::optional<std::string> names =
      readWhole([fd](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size); });
  if (!names && errno == EOPNOTSUPP) {
    return std::string();
  }
  return names;
}

std::optional<std::string> attributeValue(int fd, const char* name) {
  return readWhole(
      [fd, name](char* buffer, std::size_t size) { return ::fgetxattr(fd, name, buffer, size); });
}

// Calls `each` with every name of a list as attributeNames gives it, until
// it returns false; false then.
template <typename Each>
bool everyName(std::string_view names, Each each) {
  while (!names.empty()) {
    std::size_t end = names.find('\0');
    std::string name(names.substr(0, end));
    if (!each(name)) {
      return false;
    }
    names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
  }
  return true;
}

bool holdsName(std::string_view names, const std::string& name) {
  return !everyName(names, [&name](const std::string& other) { return other != name; });
}

// Gives the new file exactly the old file's extended attributes, the ACL
// among them (system.posix_acl_access): each one the old file has, and
// none it lacks, such as an ACL the new file took from its folder's
// default. One the new file already holds with the same value is left as
// it is. False, with errno set, when one cannot be read, given or removed.
bool copyAttributes(int from, int to) {
  std::optional<std::string> wanted = attributeNames(from);
  std::optional<std::string> present = wanted ? attributeNames(to) : std::nullopt;
  if (!present) {
    return false;
  }
  auto removeUnwanted = [&](const std::string& name) {
    return holdsName(*wanted, name) || ::fremovexattr(to, name.c_str()) == 0 || errno == ENODATA;
  };
  auto copy = [&](const std::string& name) {
    std::optional<std::string> value = attributeValue(from, name.c_str());
    if (!value) {
      return errno == ENODATA;  // removed since the list was read
    }
    if (holdsName(*present, name) && attributeValue(to, name.c_str()) == value) {
      return true;
    }
    return ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) == 0;
  };
  return everyName(*present, removeUnwanted) && everyName(*wanted, copy);
}

// The old file's owner (when root saves), group, extended attributes and
// permission bits, or a new file's 0666 less the umask. False, with errno
// set, when one of them cannot be given.
bool giveAttributes(int fd, const struct stat* old, int oldFd, uid_t user) {
  if (old == nullptr) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd, 0666 & ~mask) == 0;
  }
  uid_t owner = user == 0 ? old->st_uid : static_cast<uid_t>(-1);
  // A change of owner or group clears the set-ID bits and file capabilities,
  // so the attributes come after it; an ACL sets the group bits from its
  // mask, which the old mode holds as well, so the mode comes last.
  return ::fchown(fd, owner, old->st_gid) == 0 && copyAttributes(oldFd, fd) &&
         ::fchmod(fd, old->st_mode & 07777) == 0;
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

// The file that a save replaces: its description, and a descriptor on it
// to read its extended attributes. Both absent for a new file.
struct OldFile {
  const struct stat* info = nullptr;
  int fd = -1;
};

// Any result but kReplaced comes with errno set by the step that failed.
Replace replaceThroughTemporary(const Place& place, OldFile old, std::string_view image, uid_t user,
                                bool unnamed) {
  int folder = place.folder.get();
  std::string name;
  Replace failure = Replace::kFailed;
  Fd fd = createTemporary(folder, unnamed, name, failure);
  if (!fd.valid()) {
    return failure;
  }
  // Removes the named temporary file, keeping the errno of the failure.
  auto discard = [&](Replace result) {
    if (!name.empty()) {
      int error = errno;
      ::unlinkat(folder, name.c_str(), 0);
      errno = error;
    }
    return result;
  };
  if (!writeAll(fd.get(), image)) {
    return discard(Replace::kFailed);
  }
  // Only now that the contents are in may others get at them.
  if (!giveAttributes(fd.get(), old.info, old.fd, user)) {
    return discard(failureFrom(errno));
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
    return discard(failureFrom(errno));
  }
  ::fsync(folder);  // the rename has happened; a failure here cannot undo it
  return Replace::kReplaced;
}

Replace replaceWhole(const Place& place, OldFile old, std::string_view image, uid_t user) {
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

// False when the file-size limit (ulimit -f) forbids a file of `size`
// bytes, so that no write could get all of them in.
bool sizeAllowed(std::size_t size) {
  rlimit limit{};
  return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         size <= limit.rlim_cur;
}

// A failed save, with the error of the step that failed: by default the
// errno it left.
SaveResult failed(SaveStatus status, int error = errno) { return {status, error}; }

// Closes the file after the last step and tells how the save went: `ok`
// when every step before succeeded, and their errno when one did not.
SaveResult closeAfter(Fd fd, bool ok, SaveStatus failure) {
  int error = ok ? 0 : errno;
  if (!fd.close() && ok) {
    return failed(failure);
  }
  return ok ? SaveResult{} : failed(failure, error);
}

// Writes a regular file in place (see the header for the order of steps).
SaveResult overwriteInPlace(Fd fd, const struct stat& old, std::string_view image, FileKind kind) {
  bool database = kind == FileKind::kDatabase;
  std::size_t last = database ? 4 : 0;  // a database's student count goes last
  if (image.size() < last) {
    return failed(SaveStatus::kWriteFailed, EINVAL);  // not a database image
  }
  // Room that is already there needs no reserving, so the limit is checked
  // before the first byte changes.
  if (!sizeAllowed(image.size())) {
    return failed(SaveStatus::kWriteFailed, EFBIG);
  }
  static constexpr std::string_view kUnloadable = "\xff\xff\xff\xff";
  if (!reserveRoom(fd.get(), old.st_size, image) ||
      (database && !pwriteAll(fd.get(), kUnloadable, 0))) {
    int error = errno;
    (void)::ftruncate(fd.get(), old.st_size);  // drop whatever room was made
    return failed(SaveStatus::kWriteFailed, error);
  }
  auto size = static_cast<off_t>(image.size());
  bool ok = (!database || ::fdatasync(fd.get()) == 0) &&
            pwriteAll(fd.get(), image.substr(last), static_cast<off_t>(last)) &&
            (old.st_size <= size || ::ftruncate(fd.get(), size) == 0) &&
            (!database ||
             (::fdatasync(fd.get()) == 0 && pwriteAll(fd.get(), image.substr(0, last), 0))) &&
            ::fsync(fd.get()) == 0;
  return closeAfter(std::move(fd), ok, SaveStatus::kInPlaceFailed);
}

// A device or a FIFO: written as it stands.
SaveResult writeToDevice(Fd fd, std::string_view image) {
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  bool ok = writeAll(fd.get(), image);
  return closeAfter(std::move(fd), ok, SaveStatus::kWriteFailed);
}

SaveResult saveNewFile(const Place& place, std::string_view image, uid_t user) {
  switch (replaceWhole(place, OldFile{}, image, user)) {
    case Replace::kReplaced:
      return {};
    case Replace::kCannotReplace:
    case Replace::kNoUnnamedFile:
      return failed(SaveStatus::kCannotOpen);
    case Replace::kFailed:
      break;
  }
  return failed(SaveStatus::kWriteFailed);
}

// A rename puts a new file under the name: other hard links would keep the
// old contents, and a file of another owner would become the saver's.
bool renameKeepsTheFile(const struct stat& old, uid_t user) {
  return old.st_nlink <= 1 && (old.st_uid == user || user == 0);
}

}  // namespace

SaveResult replaceFileContents(const std::string& fileName, std::string_view image, FileKind kind) {
  uid_t user = ::geteuid();
  bool exists = false;
  std::optional<Place> place = safe_path::resolve(fileName, user, exists);
  if (!place) {
    return failed(SaveStatus::kCannotOpen);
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
    return errno == ENOENT ? saveNewFile(*place, image, user) : failed(SaveStatus::kCannotOpen);
  }
  struct stat old {};
  if (::fstat(fd.get(), &old) != 0) {
    return failed(SaveStatus::kWriteFailed);
  }
  bool planted = (S_ISREG(old.st_mode) || S_ISFIFO(old.st_mode)) &&
                 !safe_path::trustedInFolder(place->folder.get(), old.st_uid, user);
  if (planted) {
    return failed(SaveStatus::kCannotOpen, EACCES);  // as the kernel would refuse it
  }
  if (!S_ISREG(old.st_mode)) {
    return writeToDevice(std::move(fd), image);
  }
  if (renameKeepsTheFile(old, user)) {
    switch (replaceWhole(*place, OldFile{&old, fd.get()}, image, user)) {
      case Replace::kReplaced:
        return {};
      case Replace::kFailed:
        return failed(SaveStatus::kWriteFailed);
      case Replace::kCannotReplace:
      case Replace::kNoUnnamedFile:
        break;
    }
  }
  return overwriteInPlace(std::move(fd), old, image, kind);
}
