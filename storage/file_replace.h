#pragma once

#include <string>
#include <string_view>

// Writing a whole file so that a failure part-way never destroys what the
// name held before.

enum class SaveStatus {
  kSaved,
  kCannotOpen,   // the name cannot be opened for writing; nothing was touched
  kWriteFailed,  // writing failed part-way; the old contents are still there
};

// Gives the named file the contents `image`. A regular file (or a new one) is
// replaced whole through a synced temporary file in the same folder and a
// rename, keeping the old file's permission bits; a symbolic link keeps
// pointing at the replaced file. Anything else that may be written, such as
// a device, is written in place.
SaveStatus replaceFileContents(const std::string& fileName, std::string_view image);
