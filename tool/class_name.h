#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The name of a class: what a database file's name gives, and what may be
// one when a class becomes a file of its own (import --into). One rule on
// every platform, so that a CSV refused on one is refused on all.

// The most bytes of a class's name: a file name has at most 255 bytes on
// the common file systems, and the class's file adds ".db".
inline constexpr std::size_t kMostClassNameBytes = 252;

// What is wrong with a name, in UTF-8, for a class of its own file.
enum class ClassNameFault {
  kNone,
  kEmpty,
  kNotAFileName,  // . or .., a folder separator (/ or \ alike) or a zero byte
  kTooLong,       // more than kMostClassNameBytes
};
ClassNameFault classNameFault(std::string_view name);

// A class's name as its file's name gives it: the last part of the path, as
// the system splits it (kSystemFolderSeparators), without the extension
// ("school/3A.db" is 3A).
std::string classNameOf(std::string_view fileName);
