#include "storage/safe_path_posix.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <type_traits>
#include <vector>

namespace safe_path {

static_assert(std::is_same_v<UserId, uid_t>, "UserId must be the system's uid_t");
static_assert(std::is_same_v<decltype(Place::mode), mode_t>, "Place::mode must hold st_mode");

Fd::~Fd() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool Fd::close() { return ::close(std::exchange(fd_, -1)) == 0; }

namespace {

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
Fd openFolder(int base, const char* path, int flags) {
  int fd = ::openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  if (fd < 0 && errno == EACCES) {
    fd = ::openat(base, path, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
  }
  return Fd(fd);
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

}  // namespace

bool trustedInFolder(int folder, UserId entryOwner, UserId user) {
  if (entryOwner == user) {
    return true;  // the user's own, wherever it is
  }
  struct stat info {};
  if (::fstat(folder, &info) != 0) {
    return false;
  }
  bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return !shared || entryOwner == info.st_uid;
}

namespace {

// Walks the name one folder at a time: each folder is opened with
// O_NOFOLLOW, and each link on the way is read and followed here, only as
// trustedInFolder allows.
std::optional<Place> walk(const std::string& fileName, UserId user, bool& exists) {
  std::vector<std::string> pending;
  pushNames(fileName, pending);
  Fd folder = openFolder(AT_FDCWD, fileName.front() == '/' ? "/" : ".", 0);
  int links = 0;
  while (folder.valid() && !pending.empty()) {
    std::string name = std::move(pending.back());
    pending.pop_back();
    struct stat entry {};
    if (::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      exists = false;
      if (errno != ENOENT || !pending.empty()) {
        return std::nullopt;
      }
      return Place{std::move(folder), std::move(name)};
    }
    if (S_ISLNK(entry.st_mode)) {
      if (++links > kMaxLinks) {
        errno = ELOOP;
        return std::nullopt;
      }
      if (!trustedInFolder(folder.get(), entry.st_uid, user)) {
        errno = EACCES;
        return std::nullopt;
      }
      std::optional<std::string> target = readLink(folder.get(), name, entry.st_size);
      if (!target) {
        return std::nullopt;
      }
      if (target->front() == '/') {
        folder = openFolder(AT_FDCWD, "/", 0);
      }
      pushNames(*target, pending);  // read on from the link's own folder
      continue;
    }
    if (pending.empty()) {
      exists = true;
      return Place{std::move(folder), std::move(name), entry.st_mode};
    }
    folder = openFolder(folder.get(), name.c_str(), O_NOFOLLOW);
  }
  if (folder.valid()) {
    errno = EISDIR;  // the name ends in "."
  }
  return std::nullopt;  // or a folder that cannot be opened
}

// The name's folder, opened by the kernel in one call that refuses any link
// on the way (openat2's RESOLVE_NO_SYMLINKS), as openFolder opens it; a
// name without a folder has none on the way.
Fd openFolderWithoutLinks(const std::string& path) {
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
  return Fd(fd);
}

// The place without the walk, when there is no link to follow: then the
// walk would open the very folders that the kernel opens. `walked` tells
// when the walk must decide instead: a link on the way or as the last name,
// a name that ends in "." or "..", or a kernel without openat2.
std::optional<Place> resolveWithoutLinks(const std::string& fileName, bool& exists, bool& walked) {
  std::size_t slash = fileName.rfind('/');
  std::string folderName = slash == std::string::npos ? "."
                           : slash == 0               ? "/"
                                                      : fileName.substr(0, slash);
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  if (name == "." || name == "..") {
    walked = true;
    return std::nullopt;
  }
  Fd folder = openFolderWithoutLinks(folderName);
  if (!folder.valid()) {
    // ELOOP: a link on the way; the others: no openat2 here.
    walked = errno == ELOOP || errno == ENOSYS || errno == EPERM || errno == EINVAL ||
             errno == E2BIG || errno == EAGAIN;
    return std::nullopt;
  }
  struct stat entry {};
  if (::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    exists = false;
    if (errno != ENOENT) {
      return std::nullopt;
    }
    return Place{std::move(folder), std::move(name)};
  }
  if (S_ISLNK(entry.st_mode)) {
    walked = true;
    return std::nullopt;
  }
  exists = true;
  return Place{std::move(folder), std::move(name), entry.st_mode};
}

}  // namespace

std::optional<Place> resolve(const std::string& fileName, UserId user, bool& exists) {
  if (fileName.empty() || fileName.back() == '/') {
    errno = fileName.empty() ? ENOENT : EISDIR;
    return std::nullopt;  // names a folder, if anything
  }
  bool walked = false;
  std::optional<Place> place = resolveWithoutLinks(fileName, exists, walked);
  return walked ? walk(fileName, user, exists) : std::move(place);
}

}  // namespace safe_path
