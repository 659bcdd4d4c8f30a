#pragma once

#include <string>

// A folder of the program's own for files that a library must write by
// name (the workbook that libxlsxwriter makes, and its temporary parts):
// new, with a random name, in the system's folder for temporary files, open
// to the user alone, so that no other user can read, plant or replace a
// file in it. Removed, with the files in it, when the object goes.

class PrivateFolder {
 public:
  // A folder made now; isMade() false, with error() saying why (errno),
  // when none could be.
  static PrivateFolder make();
  ~PrivateFolder();

  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool isMade() const { return !path_.empty(); }
  int error() const { return error_; }
  // The folder's path in UTF-8 (bytes as the system gives them on POSIX),
  // ending without a separator; "/" and a name lead to a file in it. On
  // Windows it is ASCII where the system's short names allow, for a
  // library that opens files with the C library's narrow functions.
  const std::string& path() const { return path_; }

 private:
  PrivateFolder(std::string path, int error) : path_(std::move(path)), error_(error) {}

  std::string path_;
  int error_;
};
