#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// The one rule that loads and saves follow to reach a named file: the name
// is walked one folder at a time, and a symbolic link, regular file or FIFO
// in a sticky folder that everyone may write is used only where the
// kernel's protected_symlinks, protected_regular and protected_fifos would
// use it, so that nobody can plant one for another user's load or save.

namespace safe_path {

// A user ID, as the system's uid_t (checked where the walk is made).
using UserId = std::uint32_t;

// Owns an open descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting whether the close succeeded.
  bool close();

 private:
  int fd_ = -1;
};

// Where a name leads: an open folder, the entry's name in it and, when the
// entry is there, its type and mode bits (st_mode) when the walk looked at it.
struct Place {
  Fd folder;
  std::string name;
  std::uint32_t mode = 0;
};

// The rule of protected_symlinks, protected_regular and protected_fifos: in
// a sticky folder that everyone may write, only a link, regular file or
// FIFO of the folder's owner or of the user itself is followed, read or
// written.
bool trustedInFolder(int folder, UserId entryOwner, UserId user);

// Walks the name to the entry it leads to, following each symbolic link on
// the way (in the folders as in the last name) only as trustedInFolder
// allows; the kernel follows no link here. `exists` tells whether the entry
// is there. Nothing, with errno saying why, when the name leads to no entry
// in an open folder: a folder on the way is missing or cannot be opened, a
// link is not followed (EACCES) or one of too many in a row (ELOOP), or the
// name ends in a folder (EISDIR).
std::optional<Place> resolve(const std::string& fileName, UserId user, bool& exists);

}  // namespace safe_path
