// Opening and reading a database file for a load on a POSIX system.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "storage/database_source.h"
#include "storage/safe_path_posix.h"

namespace {

// Why a file that is not a regular one is not read.
LoadReason notRegular(mode_t mode) {
  return S_ISDIR(mode) ? LoadReason::kFolder : LoadReason::kNotRegular;
}

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// A FIFO could keep the load waiting, or stream without end, and opening a
// device may act on it: the entry is looked at before it is opened, and
// should it have become a link or a FIFO since, the open neither follows
// nor waits for it, and fstat tells.
DatabaseSource::DatabaseSource(const std::string& fileName) {
  uid_t user = ::geteuid();
  bool exists = false;
  std::optional<safe_path::Place> place = safe_path::resolve(fileName, user, exists);
  if (!place || !exists) {
    refuse(place ? ENOENT : errno, {});
    return;
  }
  if (!S_ISREG(place->mode)) {
    refuse(0, notRegular(place->mode));
    return;
  }
  handle_ = ::openat(place->folder.get(), place->name.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  if (handle_ < 0 || ::fstat(fdOf(handle_), &info) != 0) {
    refuse(errno, {});
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    refuse(0, notRegular(info.st_mode));
    return;
  }
  if (!safe_path::trustedInFolder(place->folder.get(), info.st_uid, user)) {
    refuse(EACCES, {});  // as the kernel's protected_regular says it
    return;
  }
  size_ = static_cast<uint64_t>(info.st_size);
}

DatabaseSource::~DatabaseSource() {
  if (isOpen()) {
    ::close(fdOf(handle_));
  }
}

void DatabaseSource::refuse(int systemError, LoadReason why) {
  if (isOpen()) {
    ::close(fdOf(std::exchange(handle_, kNoHandle)));
  }
  systemError_ = systemError;
  whyNotOpen_ = systemError != 0 ? LoadReason::kSystemError : why;
}

std::size_t DatabaseSource::read(char* into, std::size_t size) {
  ssize_t got = 0;
  do {
    got = ::read(fdOf(handle_), into, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    systemError_ = errno;
    return 0;
  }
  return static_cast<std::size_t>(got);
}
