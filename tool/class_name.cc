#include "tool/class_name.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

#include "text/utf8.h"
#include "tool/file_access.h"
#include "tool/file_name_text.h"
#include "tool/text_coding.h"
#include "tool/translation.h"

namespace {

// A class's name holds neither separator, whatever the system: one holding
// either would reach outside its folder on Windows, and a class's name must
// mean the same file everywhere.
constexpr std::string_view kFolderSeparators = "/\\";

// What Windows refuses in a file name besides the separators.
constexpr std::string_view kForbiddenPunctuation = ":*?\"<>|";

bool isForbidden(char byte) {
  auto value = static_cast<unsigned char>(byte);
  return value < 0x20 || value == 0x7F ||
         kForbiddenPunctuation.find(byte) != std::string_view::npos;
}

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view upper) {
  return text.size() == upper.size() &&
         std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

// Windows opens the device for such a name in any folder, whatever follows
// its first dot, spaces before that dot ignored. COM and LPT take 1 to 9,
// and the superscripts ¹ ² ³ as well.
bool isDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (equalsIgnoringAsciiCase(stem, device)) {
      return true;
    }
  }
  constexpr std::array<std::string_view, 12> kNumbers = {
      "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xc2\xb9", "\xc2\xb2", "\xc2\xb3"};
  if (stem.size() < 4) {
    return false;
  }
  std::string_view port = stem.substr(0, 3);
  std::string_view number = stem.substr(3);
  return (equalsIgnoringAsciiCase(port, "COM") || equalsIgnoringAsciiCase(port, "LPT")) &&
         std::find(kNumbers.begin(), kNumbers.end(), number) != kNumbers.end();
}

// The first character a name may not hold, as a message shows it: the
// character in quotes, or its code for a control character.
std::string forbiddenCharacter(std::string_view name) {
  auto found = std::find_if(name.begin(), name.end(), isForbidden);
  if (found == name.end()) {
    return "";
  }
  auto value = static_cast<unsigned char>(*found);
  if (value < 0x20 || value == 0x7F) {
    char code[8];
    std::snprintf(code, sizeof code, "U+%04X", value);
    return code;
  }
  return std::string("'") + *found + "'";
}

// The bytes as UTF-8, each byte that is no character shown as U+FFFD.
std::string withReplacements(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    std::size_t length = utf8::decode(bytes).length;
    if (length == 0) {
      text += utf8::kReplacement;
      bytes.remove_prefix(1);
    } else {
      text += bytes.substr(0, length);
      bytes.remove_prefix(length);
    }
  }
  return text;
}

}  // namespace

ClassNameFault classNameFault(std::string_view name) {
  if (name.empty()) {
    return ClassNameFault::kEmpty;
  }
  if (!isValidUtf8(name)) {
    return ClassNameFault::kNotText;
  }
  if (name == "." || name == ".." || name.find_first_of(kFolderSeparators) != name.npos ||
      name.find('\0') != name.npos) {
    return ClassNameFault::kNotAFileName;
  }
  if (std::any_of(name.begin(), name.end(), isForbidden)) {
    return ClassNameFault::kForbidden;
  }
  if (name.back() == '.' || name.back() == ' ') {
    return ClassNameFault::kDotOrSpaceEnd;
  }
  if (isDeviceName(name)) {
    return ClassNameFault::kDeviceName;
  }
  if (name.size() > kMostClassNameBytes) {
    return ClassNameFault::kTooLong;
  }
  return ClassNameFault::kNone;
}

std::string classNameFaultText(ClassNameFault fault, std::string_view name,
                               std::string_view shown) {
  switch (fault) {
    case ClassNameFault::kNone:
      break;
    case ClassNameFault::kEmpty:
      return _("the class is empty");
    case ClassNameFault::kNotText:
      return fill(_("the class %1 is not valid %2"), {shown, "UTF-8"});
    case ClassNameFault::kNotAFileName:
      return fill(_("the class %1 cannot be a file name"), {shown});
    case ClassNameFault::kForbidden:
      return fill(_("the class %1 holds %2, which Windows does not allow in a file name"),
                  {shown, forbiddenCharacter(name)});
    case ClassNameFault::kDotOrSpaceEnd:
      return fill(_("the class %1 ends with a dot or a space, which Windows takes off a file name"),
                  {shown});
    case ClassNameFault::kDeviceName:
      return fill(_("the class %1 is the name of a device on Windows (CON, PRN, AUX, NUL, "
                    "COM1 to COM9, LPT1 to LPT9), with or without an extension"),
                  {shown});
    case ClassNameFault::kTooLong:
      return fill(_("the class %1 is longer than %2 bytes, too long for a file name"),
                  {shown, std::to_string(kMostClassNameBytes)});
  }
  return "";
}

std::optional<std::size_t> ClassNameSet::add(std::string_view name, std::size_t index) {
  auto [found, added] = classes_.try_emplace(folder_.key(name), index);
  if (added) {
    return std::nullopt;
  }
  return found->second;
}

FileClassName classNameOf(std::string_view fileName, TextCoder& coder) {
  // A file's name is split where its own system splits it: on POSIX, a
  // Big5 character's second byte may be a backslash.
  std::size_t separator = fileName.find_last_of(kSystemFolderSeparators);
  if (separator != std::string_view::npos) {
    fileName.remove_prefix(separator + 1);
  }
  FileClassName result;
  if (std::optional<std::string> text = fileNameText(fileName, coder)) {
    result.name = std::move(*text);
  } else {
    result.name = withReplacements(fileName);
    result.text = false;
  }
  std::size_t dot = result.name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) {
    result.name.resize(dot);
  }
  return result;
}
