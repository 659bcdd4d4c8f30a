#include "storage/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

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

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isSymlink(const std::string& fileName) {
  struct stat link {};
  return ::lstat(fileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

// The file a symbolic link points to, so that the link itself stays; the
// name as given when it cannot be resolved (a link to a file not made yet).
std::string resolvedLink(const std::string& fileName) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(fileName.c_str(), nullptr),
                                                   &std::free);
  return real ? std::string(real.get()) : fileName;
}

// Cuts the file to zero and writes it, as a device or a FIFO must be written.
// A FIFO with no reader counts as a name that cannot be opened.
SaveStatus writeInPlace(const std::string& target, std::string_view image) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    return SaveStatus::kCannotOpen;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  bool ok = writeAll(fd, image);
  ok = (::close(fd) == 0) && ok;
  return ok ? SaveStatus::kSaved : SaveStatus::kWriteFailed;
}

// An existing regular file that a temporary file and a rename must not or
// cannot replace: written in place, but only once room for the whole image
// is reserved, so that a full disk or a file-size limit fails before any old
// byte changes.
SaveStatus overwriteInPlace(const std::string& target, std::string_view image) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return SaveStatus::kCannotOpen;
  }
  struct stat old {};
  auto size = static_cast<off_t>(image.size());
  bool reserved = ::fstat(fd, &old) == 0 && (size == 0 || ::posix_fallocate(fd, 0, size) == 0);
  if (!reserved) {
    (void)::ftruncate(fd, old.st_size);  // drop whatever part of the room was made
    ::close(fd);
    return SaveStatus::kWriteFailed;
  }
  bool ok = writeAll(fd, image) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  return ok ? SaveStatus::kSaved : SaveStatus::kWriteFailed;
}

// A rename puts a new file under the name: other hard links would keep the
// old contents, and a file of another owner would become ours. Such a file
// is written in place instead.
bool renameKeepsTheFile(const struct stat& old) {
  uid_t user = ::geteuid();
  return old.st_nlink <= 1 && (old.st_uid == user || user == 0);
}

// A new, empty file in `folder` that nobody else uses; -1 when none can be made.
int createTemporaryFile(const std::string& folder, std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = folder + "/.gradebook-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) +
           ".tmp";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  return -1;
}

void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);  // the rename has happened; a failure here cannot undo it
    ::close(fd);
  }
}

}  // namespace

SaveStatus replaceFileContents(const std::string& fileName, std::string_view image) {
  bool nameIsLink = isSymlink(fileName);
  std::string target = nameIsLink ? resolvedLink(fileName) : fileName;
  struct stat old {};
  bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && nameIsLink) {
    // A link to a file not made yet: opening through the link creates its
    // target, and there is nothing old to lose.
    return writeInPlace(fileName, image);
  }
  if (exists && S_ISDIR(old.st_mode)) {
    return SaveStatus::kCannotOpen;
  }
  if (exists && !S_ISREG(old.st_mode)) {
    return writeInPlace(target, image);
  }
  if (exists) {
    int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) {
      return SaveStatus::kCannotOpen;  // a file that may not be written
    }
    ::close(probe);
    if (!renameKeepsTheFile(old)) {
      return overwriteInPlace(target, image);
    }
  }

  std::string folder = folderOf(target);
  std::string temporary;
  int fd = createTemporaryFile(folder, temporary);
  if (fd < 0) {
    // No new file can be made there: a missing or closed folder. A writable
    // file in it can still be written in place.
    return exists ? overwriteInPlace(target, image) : SaveStatus::kCannotOpen;
  }
  if (exists) {
    (void)::fchown(fd, old.st_uid, old.st_gid);  // only root may; fine if not
    (void)::fchmod(fd, old.st_mode & 07777);
  }
  bool ok = writeAll(fd, image) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) {
    syncFolder(folder);
    return SaveStatus::kSaved;
  }
  ::unlink(temporary.c_str());
  // The folder may forbid replacing a file that may still be written, as a
  // sticky folder does with another user's file: write that one in place.
  return ok && exists ? overwriteInPlace(target, image) : SaveStatus::kWriteFailed;
}
