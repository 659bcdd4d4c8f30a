// The file system's calls on a POSIX system (Linux): storage/file_system.h.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "storage/file_system.h"
#include "storage/shared_folder.h"

namespace file_system {

static_assert(std::is_same_v<UserId, uid_t>, "UserId must be the system's uid_t");

namespace {

int fdOf(const Handle& handle) { return static_cast<int>(handle.get()); }

// 0 when a call succeeded, else its errno.
int errorOf(bool ok) { return ok ? 0 : errno; }

Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) {
    return Kind::kRegular;
  }
  if (S_ISDIR(mode)) {
    return Kind::kFolder;
  }
  if (S_ISFIFO(mode)) {
    return Kind::kFifo;
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return Kind::kDevice;
  }
  return S_ISLNK(mode) ? Kind::kLink : Kind::kOther;
}

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

Identity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim),
          nanoseconds(info.st_ctim)};
}

constexpr int kMaxLinks = 40;  // as the kernel's limit on links in a row

// Pushes the names of `path` onto `pending` so that the first comes off
// first; empty names and "." (from "a//b" or "./a") are left out.
void pushNames(std::string_view path, std::vector<std::string>& pending) {
  std::size_t end = path.size();
  while (end > 0) {
    std::size_t slash = path.rfind('/', end - 1);
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view name = path.substr(start, end - start);
    if (!name.empty() && name != ".") {
      pending.emplace_back(name);
    }
    if (slash == std::string_view::npos) {
      break;
    }
    end = slash;
  }
}

// A folder opened for reading, so that it can be synced; one that may be
// searched but not read is opened as a path only. `flags` adds O_NOFOLLOW.
Handle openFolder(int base, const char* path, int flags) {
  int fd = ::openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  if (fd < 0 && errno == EACCES) {
    fd = ::openat(base, path, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
  }
  return Handle(fd);
}

std::optional<std::string> readLink(int folder, const std::string& name, off_t size) {
  std::string target(static_cast<std::size_t>(size > 0 ? size : 255) + 1, '\0');
  ssize_t got = ::readlinkat(folder, name.c_str(), target.data(), target.size());
  if (got <= 0 || static_cast<std::size_t>(got) >= target.size()) {
    return std::nullopt;  // gone, or changed while it was read
  }
  target.resize(static_cast<std::size_t>(got));
  return target;
}

// The place of an entry found by fstatat; `found` false for a missing one.
int placeOf(Handle folder, std::string name, const struct stat* entry, Place& place) {
  place.folder = std::move(folder);
  place.name = std::move(name);
  place.exists = entry != nullptr;
  place.kind = entry != nullptr ? kindOf(entry->st_mode) : Kind::kOther;
  return 0;
}

// Walks the name one folder at a time: each folder is opened with
// O_NOFOLLOW, and each link on the way is read and followed here, only as
// trustedInFolder allows.
int walk(const std::string& fileName, UserId user, Place& place) {
  std::vector<std::string> pending;
  pushNames(fileName, pending);
  Handle folder = openFolder(AT_FDCWD, fileName.front() == '/' ? "/" : ".", 0);
  int links = 0;
  while (folder.valid() && !pending.empty()) {
    std::string name = std::move(pending.back());
    pending.pop_back();
    struct stat entry {};
    if (::fstatat(fdOf(folder), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !pending.empty()) {
        return errno;
      }
      return placeOf(std::move(folder), std::move(name), nullptr, place);
    }
    if (S_ISLNK(entry.st_mode)) {
      if (++links > kMaxLinks) {
        return ELOOP;
      }
      if (!trustedInFolder(folder, entry.st_uid, user)) {
        return EACCES;
      }
      std::optional<std::string> target = readLink(fdOf(folder), name, entry.st_size);
      if (!target) {
        return errno;
      }
      if (target->front() == '/') {
        folder = openFolder(AT_FDCWD, "/", 0);
      }
      pushNames(*target, pending);  // read on from the link's own folder
      continue;
    }
    if (pending.empty()) {
      return placeOf(std::move(folder), std::move(name), &entry, place);
    }
    folder = openFolder(fdOf(folder), name.c_str(), O_NOFOLLOW);
  }
  return folder.valid() ? EISDIR : errno;  // a name that ends in ".", or a folder not opened
}

// The name's folder, opened by the kernel in one call that refuses any link
// on the way (openat2's RESOLVE_NO_SYMLINKS), as openFolder opens it; a
// name without a folder has none on the way.
Handle openFolderWithoutLinks(const std::string& path) {
  if (path == ".") {
    return openFolder(AT_FDCWD, ".", 0);
  }
  open_how how{};
  how.resolve = RESOLVE_NO_SYMLINKS;
  auto open = [&](int flags) {
    how.flags = static_cast<decltype(how.flags)>(flags | O_DIRECTORY | O_CLOEXEC);
    return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
  };
  int fd = open(O_RDONLY);
  if (fd < 0 && errno == EACCES) {
    fd = open(O_PATH);
  }
  return Handle(fd);
}

// The place without the walk, when there is no link to follow: then the
// walk would open the very folders that the kernel opens. `walked` tells
// when the walk must decide instead: a link on the way or as the last name,
// a name that ends in "." or "..", or a kernel without openat2.
int resolveWithoutLinks(const std::string& fileName, Place& place, bool& walked) {
  std::size_t slash = fileName.rfind('/');
  std::string folderName = slash == std::string::npos ? "."
                           : slash == 0               ? "/"
                                                      : fileName.substr(0, slash);
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  if (name == "." || name == "..") {
    walked = true;
    return 0;
  }
  Handle folder = openFolderWithoutLinks(folderName);
  if (!folder.valid()) {
    // ELOOP: a link on the way; the others: no openat2 here.
    walked = errno == ELOOP || errno == ENOSYS || errno == EPERM || errno == EINVAL ||
             errno == E2BIG || errno == EAGAIN;
    return errno;
  }
  struct stat entry {};
  if (::fstatat(fdOf(folder), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      return errno;
    }
    return placeOf(std::move(folder), std::move(name), nullptr, place);
  }
  if (S_ISLNK(entry.st_mode)) {
    walked = true;
    return 0;
  }
  return placeOf(std::move(folder), std::move(name), &entry, place);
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

// The whole of `bytes` written at `at`, or where the file stands when `at`
// is empty.
int writeAll(int fd, std::string_view bytes, std::optional<off_t> at) {
  while (!bytes.empty()) {
    ssize_t wrote = at ? ::pwrite(fd, bytes.data(), bytes.size(), *at)
                       : ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return wrote == 0 ? EIO : errno;  // took nothing, and said no why
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
    if (at) {
      *at += wrote;
    }
  }
  return 0;
}

}  // namespace

int closeHandle(std::intptr_t value) { return errorOf(::close(static_cast<int>(value)) == 0); }

UserId currentUser() { return ::geteuid(); }

int resolve(const std::string& fileName, UserId user, Place& place) {
  if (fileName.empty() || fileName.back() == '/') {
    return fileName.empty() ? ENOENT : EISDIR;  // names a folder, if anything
  }
  bool walked = false;
  int error = resolveWithoutLinks(fileName, place, walked);
  return walked ? walk(fileName, user, place) : error;
}

int openForWriting(const Place& place, Handle& file) {
  file = Handle(::openat(fdOf(place.folder), place.name.c_str(),
                         O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  return errorOf(file.valid());
}

int openForReading(const Place& place, Handle& file) {
  file = Handle(::openat(fdOf(place.folder), place.name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return errorOf(file.valid());
}

int status(const Handle& file, Status& facts) {
  struct stat info {};
  if (::fstat(fdOf(file), &info) != 0) {
    return errno;
  }
  facts.kind = kindOf(info.st_mode);
  facts.size = static_cast<std::uint64_t>(info.st_size);
  facts.links = info.st_nlink;
  facts.owner = info.st_uid;
  facts.group = info.st_gid;
  facts.permissions = info.st_mode & 07777;
  facts.sharedSticky = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  facts.identity = identityOf(info);
  return 0;
}

int identify(const Place& place, Identity& identity) {
  struct stat info {};
  if (::fstatat(fdOf(place.folder), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  identity = identityOf(info);
  return 0;
}

int createTemporary(const Place& place, const std::string& name, Handle& file) {
  if (name.empty()) {
    file = Handle(::openat(fdOf(place.folder), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    bool unsupported = !file.valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    return unsupported ? EOPNOTSUPP : errorOf(file.valid());
  }
  file = Handle(::openat(fdOf(place.folder), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  return errorOf(file.valid());
}

// The descriptor's path in /proc first; without /proc, root may link the
// descriptor itself.
int nameUnnamed(const Handle& file, const Place& place, const std::string& name) {
  std::string byNumber = "/proc/self/fd/" + std::to_string(file.get());
  int folder = fdOf(place.folder);
  if (::linkat(AT_FDCWD, byNumber.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  if (errno == EEXIST) {
    return EEXIST;
  }
  return errorOf(::linkat(fdOf(file), "", folder, name.c_str(), AT_EMPTY_PATH) == 0);
}

// A change of owner or group clears the set-ID bits and file capabilities,
// so the attributes come after it; an ACL sets the group bits from its
// mask, which the old mode holds as well, so the mode comes last.
int giveAttributes(const Handle& file, const Handle& old, const Status& oldFacts, bool keepOwner) {
  uid_t owner = keepOwner ? oldFacts.owner : static_cast<uid_t>(-1);
  return errorOf(::fchown(fdOf(file), owner, oldFacts.group) == 0 &&
                 copyAttributes(fdOf(old), fdOf(file)) &&
                 ::fchmod(fdOf(file), oldFacts.permissions) == 0);
}

int giveNewFileAttributes(const Handle& file) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return errorOf(::fchmod(fdOf(file), 0666 & ~mask) == 0);
}

int replace(const Place& place, const std::string& temporary, Handle& /*old*/) {
  int folder = fdOf(place.folder);
  if (::renameat(folder, temporary.c_str(), folder, place.name.c_str()) == 0) {
    return 0;
  }
  int error = errno;
  ::unlinkat(folder, temporary.c_str(), 0);
  return error;
}

int remove(const Place& place, const std::string& name) {
  return errorOf(::unlinkat(fdOf(place.folder), name.c_str(), 0) == 0);
}

int write(const Handle& file, std::string_view bytes) {
  return writeAll(fdOf(file), bytes, std::nullopt);
}

int writeAt(const Handle& file, std::string_view bytes, std::uint64_t offset) {
  return writeAll(fdOf(file), bytes, static_cast<off_t>(offset));
}

int writeToDevice(const Handle& file, std::string_view bytes) {
  ::fcntl(fdOf(file), F_SETFL, ::fcntl(fdOf(file), F_GETFL) & ~O_NONBLOCK);
  return writeAll(fdOf(file), bytes, std::nullopt);
}

int setSize(const Handle& file, std::uint64_t size) {
  return errorOf(::ftruncate(fdOf(file), static_cast<off_t>(size)) == 0);
}

int reserve(const Handle& file, std::uint64_t /*currentSize*/, std::uint64_t size) {
  if (::fallocate(fdOf(file), 0, 0, static_cast<off_t>(size)) == 0) {
    return 0;
  }
  return errno == ENOSYS ? EOPNOTSUPP : errno;
}

int syncData(const Handle& file) { return errorOf(::fdatasync(fdOf(file)) == 0); }

int sync(const Handle& file) { return errorOf(::fsync(fdOf(file)) == 0); }

int syncFolder(const Place& place) { return sync(place.folder); }

int read(const Handle& file, char* into, std::size_t size, std::size_t& got) {
  ssize_t count = 0;
  do {
    count = ::read(fdOf(file), into, size);
  } while (count < 0 && errno == EINTR);
  got = count < 0 ? 0 : static_cast<std::size_t>(count);
  return errorOf(count >= 0);
}

std::uint64_t fileSizeLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return limit.rlim_cur;
}

}  // namespace file_system
