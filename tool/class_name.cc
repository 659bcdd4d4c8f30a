#include "tool/class_name.h"

namespace {

// Either separator ends a folder, whatever the system: a name holding one
// would reach outside the folder on Windows, and a class's name must mean
// the same file everywhere.
constexpr std::string_view kFolderSeparators = "/\\";

}  // namespace

ClassNameFault classNameFault(std::string_view name) {
  if (name.empty()) {
    return ClassNameFault::kEmpty;
  }
  if (name == "." || name == ".." || name.find_first_of(kFolderSeparators) != name.npos ||
      name.find('\0') != name.npos) {
    return ClassNameFault::kNotAFileName;
  }
  if (name.size() > kMostClassNameBytes) {
    return ClassNameFault::kTooLong;
  }
  return ClassNameFault::kNone;
}

std::string classNameOf(std::string_view fileName) {
  std::size_t separator = fileName.find_last_of(kFolderSeparators);
  if (separator != std::string_view::npos) {
    fileName.remove_prefix(separator + 1);
  }
  std::size_t dot = fileName.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) {
    fileName = fileName.substr(0, dot);
  }
  return std::string(fileName);
}
