#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/file_sighting.h"
#include "storage/file_system.h"
#include "storage/load_reason.h"

// A load's file: a database file opened by name under the load rules, then
// read from its start.
//
// The rules: the name is resolved as a save resolves it
// (storage/file_system.h), so that in a sticky folder that everyone may
// write a symbolic link is followed, and a regular file read, only when it
// belongs to the folder's owner or to the loading user
// (storage/shared_folder.h). Only a regular file is opened: a folder, FIFO,
// device or socket is refused before it is opened where the resolve tells
// its kind, so that a load never waits and never acts on a device, and
// again by what the open file is. On Windows, which has no sticky folders,
// the name (in the program's code page) is opened as it is: a folder is
// refused by its attributes, a device (CON, NUL, a pipe) by its type,
// before a byte is read.
class DatabaseSource {
 public:
  // Opens the named file, or says why not (isOpen(), systemError(),
  // whyNotOpen()).
  explicit DatabaseSource(const std::string& fileName);
  ~DatabaseSource() = default;
  DatabaseSource(const DatabaseSource&) = delete;
  DatabaseSource& operator=(const DatabaseSource&) = delete;

  bool isOpen() const { return file_.valid(); }
  // Not open: why (kSystemError, kFolder or kNotRegular).
  LoadReason whyNotOpen() const { return whyNotOpen_; }
  // The system's error number for a file that could not be opened, or for
  // the read that failed; 0 when a load rule refused the file, or while
  // nothing has failed.
  int systemError() const { return systemError_; }

  // What the name held: missing, or the regular file opened (its identity
  // from the open file itself); nothing for a name that could not be
  // looked at or is no regular file.
  const FileSighting& sighting() const { return sighting_; }

  // Open: the file's size when it was opened. A load reads no more.
  uint64_t size() const { return size_; }
  // Reads up to `size` bytes into `into` with one read of the system (made
  // again when a signal interrupts it): the count read, 0 at the end of the
  // file or when the read failed.
  std::size_t read(char* into, std::size_t size);

 private:
  // Gives up on the file: closes it when it is open, and keeps why: the
  // system's error, or else `why`.
  void refuse(int systemError, LoadReason why);

  file_system::Handle file_;
  uint64_t size_ = 0;
  FileSighting sighting_;
  int systemError_ = 0;
  LoadReason whyNotOpen_ = LoadReason::kNone;
};
