#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The file system as the save and load rules (storage/file_replace.cc,
// storage/database_source.cc) use it: a name resolved to its place, files
// opened, looked at, made, written, synced and put under a name. The calls
// hold no rules: they do what they say or fail. One twin is linked:
// file_system_posix.cc, file_system_windows.cc, or file_system_memory.cc,
// an in-memory file system for the tests of the rules.
//
// Every call that can fail gives 0, or the error number (errno, <cerrno>)
// of its failure; the Windows twin maps the system's errors to them.

namespace file_system {

using UserId = std::uint32_t;

// Closes the system's handle `value`: 0, or the error of the close. Each
// twin defines it; Handle calls it.
int closeHandle(std::intptr_t value);

// Owns an open file or folder.
class Handle {
 public:
  Handle() = default;
  explicit Handle(std::intptr_t value) : value_(value) {}
  Handle(Handle&& other) noexcept : value_(std::exchange(other.value_, kNone)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { (void)close(); }

  bool valid() const { return value_ != kNone; }
  std::intptr_t get() const { return value_; }
  // Closes now: 0, or the error of the close. Nothing to close is 0.
  int close() { return valid() ? closeHandle(std::exchange(value_, kNone)) : 0; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t value_ = kNone;
};

enum class Kind { kRegular, kFolder, kFifo, kDevice, kLink, kOther };

// What tells one state of a file from another: on POSIX its device, inode,
// size, and modification and change times to the nanosecond; on Windows its
// volume serial number, file index, size and last-write time (100 ns
// units), with no change time. A file written, replaced or given other
// permissions since has another identity.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;

  bool operator==(const Identity&) const = default;
};

// What the system tells of an open file or folder.
struct Status {
  Kind kind = Kind::kOther;
  std::uint64_t size = 0;
  std::uint64_t links = 1;
  UserId owner = 0;
  UserId group = 0;
  std::uint32_t permissions = 0;  // the mode's permission bits (07777)
  // A folder that is sticky and that everyone may write.
  bool sharedSticky = false;
  Identity identity;
};

// Where a name leads: its folder, open where the system has folder handles
// (POSIX), the entry's name in it (on Windows, the whole name), and whether
// the entry is there and, where the resolve looked, its kind.
struct Place {
  Handle folder;
  std::string name;
  bool exists = false;
  Kind kind = Kind::kOther;
};

// The user the program acts as (POSIX's effective user; 0 is root). Windows
// has one user for these rules: every file is its own.
UserId currentUser();

// Resolves a name to its place. On POSIX the name is walked one folder at a
// time; a symbolic link on the way or at the end is followed only where
// trustedInFolder (storage/shared_folder.h) allows (else EACCES), at most 40
// in a row (ELOOP); a name that ends in a folder is EISDIR. A missing entry
// in a folder that is there is a place that does not exist; a missing
// folder on the way fails (ENOENT) where the system can tell.
int resolve(const std::string& fileName, UserId user, Place& place);

// The entry opened for writing, without following a link, and without
// waiting for a FIFO's reader (ENXIO when it has none).
int openForWriting(const Place& place, Handle& file);
// The entry opened for reading, without following a link and without
// waiting.
int openForReading(const Place& place, Handle& file);
int status(const Handle& file, Status& facts);
// The identity of the entry under the place's name now, found as
// openForWriting finds it (on POSIX without following a link), without
// opening it for writing: ENOENT when there is none.
int identify(const Place& place, Identity& identity);

// A new empty file in the place's folder that only its owner may open:
// unnamed when `name` is empty (EOPNOTSUPP where the file system has no
// unnamed files), else made exclusively under `name` (EEXIST when taken).
int createTemporary(const Place& place, const std::string& name, Handle& file);
// Gives an unnamed file the name `name` in the place's folder (EEXIST when
// taken).
int nameUnnamed(const Handle& file, const Place& place, const std::string& name);
// Gives a new file what the old one has: on POSIX its owner when
// `keepOwner`, its group, extended attributes and permission bits; on
// Windows its security descriptor (owner, group and DACL), attributes and
// creation time. What the user may not give fails (EPERM, EACCES), and so
// does what the file system cannot keep on the new file (EOPNOTSUPP).
int giveAttributes(const Handle& file, const Handle& old, const Status& oldFacts, bool keepOwner);
// Gives a file made for a new name the system's default permissions (0666
// less the umask).
int giveNewFileAttributes(const Handle& file);
// Puts the file named `temporary` under the place's name by one rename:
// at every moment the name holds the old file or the new one. `old` is the
// file now under the name (not valid for a new name); a system that cannot
// replace an open file (Windows) closes it first, so that writing in place
// must open it again. On failure the temporary file is removed, and the
// old file is under its name as before.
int replace(const Place& place, const std::string& temporary, Handle& old);
// Removes the file named `name` in the place's folder.
int remove(const Place& place, const std::string& name);

// All of `bytes` at the file's current position (a new file's start).
int write(const Handle& file, std::string_view bytes);
// All of `bytes` at `offset`.
int writeAt(const Handle& file, std::string_view bytes, std::uint64_t offset);
// All of `bytes` to a device or FIFO as it stands, waiting for it.
int writeToDevice(const Handle& file, std::string_view bytes);
int setSize(const Handle& file, std::uint64_t size);
// Room for `size` bytes, none of the `currentSize` held changed; EOPNOTSUPP
// where the file system cannot reserve room.
int reserve(const Handle& file, std::uint64_t currentSize, std::uint64_t size);
// The file's contents (syncData) or contents and facts (sync) on disk.
int syncData(const Handle& file);
int sync(const Handle& file);
// The place's folder synced, where the system syncs folders.
int syncFolder(const Place& place);

// Reads up to `size` bytes into `into` with one read: `got` is the count
// read, 0 at the end.
int read(const Handle& file, char* into, std::size_t size, std::size_t& got);

// The largest file the program may write (POSIX RLIMIT_FSIZE); the largest
// number where there is no limit.
std::uint64_t fileSizeLimit();

}  // namespace file_system
