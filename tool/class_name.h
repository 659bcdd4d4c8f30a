#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "text/case_fold.h"

// The name of a class: what a database file's name gives, and what may be
// one when a class becomes a file of its own (import --into) or a cell of
// a CSV of several classes (export). One rule on every platform, so that a
// CSV made on one can be imported on any, and a folder of classes copied
// to any file system.

class TextCoder;

// The most bytes of a class's name: a file name has at most 255 bytes on
// the common file systems, and the class's file adds ".db".
inline constexpr std::size_t kMostClassNameBytes = 252;

// What is wrong with a name, in UTF-8, for a class of its own file.
enum class ClassNameFault {
  kNone,
  kEmpty,
  kNotText,        // not valid UTF-8
  kNotAFileName,   // . or .., a folder separator (/ or \ alike) or a zero byte
  kForbidden,      // : * ? " < > |, or a control character (below U+0020, U+007F)
  kDotOrSpaceEnd,  // ends with a dot or a space, which Windows takes off
  kDeviceName,     // CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9: any case, any extension
  kTooLong,        // more than kMostClassNameBytes
};
ClassNameFault classNameFault(std::string_view name);

// What a message says of a fault other than kNone, in the user's language,
// the name shown as `shown` (quoted, as the message's caller shows text).
std::string classNameFaultText(ClassNameFault fault, std::string_view name, std::string_view shown);

// The class names of one CSV, or of one command's files, met one after
// another. Two names are one class when they are equal without regard to
// case (text/case_fold.h), as a file system that ignores case would take
// their files for one: 3A and 3a, Ａ and ａ, Ω and ω.
class ClassNameSet {
 public:
  // The index an earlier name of the same class came with; nothing when
  // the class is new, and then it is kept with `index`.
  std::optional<std::size_t> add(std::string_view name, std::size_t index);

 private:
  CaseFolder folder_;
  std::unordered_map<std::u32string, std::size_t> classes_;
};

// A class's name as its file's name gives it: the last part of the path, as
// the system splits it (kSystemFolderSeparators), without the extension
// ("school/3A.db" is 3A), in UTF-8. A name that is not UTF-8 is taken as
// Big5, as gradebook names files on a Big5 console.
struct FileClassName {
  std::string name;
  // False when the file's name is neither UTF-8 nor Big5: `name` then shows
  // each byte that is no character as U+FFFD.
  bool text = true;
};
FileClassName classNameOf(std::string_view fileName, TextCoder& coder);
