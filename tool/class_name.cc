#include "tool/class_name.h"

#include "tool/file_access.h"

namespace {

// A class's name holds neither separator, whatever the system: one holding
// either would reach outside its folder on Windows, and a class's name must
// mean the same file everywhere.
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
  // A file's name is split where its own system splits it.
  std::size_t separator = fileName.find_last_of(kSystemFolderSeparators);
  if (separator != std::string_view::npos) {
    fileName.remove_prefix(separator + 1);
  }
  std::size_t dot = fileName.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) {
    fileName = fileName.substr(0, dot);
  }
  return std::string(fileName);
}
