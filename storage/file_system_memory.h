#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_system.h"

// The in-memory twin of storage/file_system.h, for the tests of the save
// and load rules: folders and files with owners, groups, permission bits
// and extended attributes, hard links, sticky folders, FIFOs and devices.
// A file keeps its bytes and the bytes last synced, and a clock that each
// change of its bytes or facts moves on (its modification and change time). Any call can be made
// to fail with any error, and the process can be stopped at any call: the
// synced state at that instant is kept, and that call and every later one
// fail with EIO; a file taken past the size limit stops it too, as the
// system's signal (SIGXFSZ) would. Names are paths from the root folder
// "/".

namespace memory_file_system {

using file_system::Kind;
using file_system::UserId;

enum class Call {
  kResolve,
  kOpenForWriting,
  kOpenForReading,
  kStatus,
  kIdentify,
  kCreateTemporary,
  kNameUnnamed,
  kGiveAttributes,
  kGiveNewFileAttributes,
  kReplace,
  kRemove,
  kWrite,
  kWriteAt,
  kWriteToDevice,
  kSetSize,
  kReserve,
  kSyncData,
  kSync,
  kSyncFolder,
  kRead,
  kClose,
};

// What a file is, as a test looks at it.
struct FileFacts {
  Kind kind = Kind::kRegular;
  std::string bytes;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;
  UserId owner = 0;
  UserId group = 0;
  std::uint32_t permissions = 0;
  std::map<std::string, std::string> attributes;
};

// An empty root folder of root's (0755); the user 1000 of group 1000;
// room that can be reserved, unnamed files, no size limit, no faults.
void reset();
void setUser(UserId user, std::vector<UserId> groups);
void addFolder(const std::string& path, UserId owner, std::uint32_t permissions);
// A regular file, synced; or a FIFO (with a reader unless `hasReader` is
// false) or device, which keeps what is written to it.
void addFile(const std::string& path, std::string_view bytes, UserId owner,
             std::uint32_t permissions, Kind kind = Kind::kRegular, bool hasReader = true);
// Another program at work: the file's bytes changed in place (its inode
// kept, its times moved on), or its name removed.
void rewriteFile(const std::string& path, std::string_view bytes);
void removeFile(const std::string& path);
void setGroup(const std::string& path, UserId group);
void setAttribute(const std::string& path, const std::string& name, const std::string& value);
void addHardLink(const std::string& existing, const std::string& path);
void setCanReserve(bool canReserve);
void setUnnamedFiles(bool unnamedFiles);
void setFileSizeLimit(std::uint64_t limit);

std::optional<FileFacts> facts(const std::string& path);
// The names in a folder.
std::vector<std::string> names(const std::string& folder);

// Makes the `nth` call of `call` (counted from 1; 0: every one) fail with
// `error`.
void failCall(Call call, int error, int nth = 0);
// Stops the process at the `number`th call of all (counted from 1).
void stopAt(int number);
// Whether the process was stopped, by stopAt or past the size limit.
bool stopped();
// The calls made since the reset.
const std::vector<Call>& calls();
// What was synced of the file at `path` when the process stopped (or now,
// when it did not): what a crash leaves. Nothing where no file was.
std::optional<std::string> durableContents(const std::string& path);
// The same for every regular file of a folder: its name, what was synced.
std::map<std::string, std::string> durableFiles(const std::string& folder);

}  // namespace memory_file_system
