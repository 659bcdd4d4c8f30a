// A class's name: from its file's name, and whether it may name a file of
// its own. Which names are refused is the same on every platform; a file
// name is split into folders as its system splits it.

#include "tool/class_name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(ClassName, AClassIsNamedAfterItsFileWithoutFolderOrExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"3A.db", "3A"},
      {"school/3A.db", "3A"},
      {"3B.class.db", "3B.class"},
      {"3A", "3A"},
      {".db", ".db"},
      {"school.d/3A", "3A"},
#ifdef _WIN32
      {"school\\3A.db", "3A"},
      {"c:\\school/old\\3C.db", "3C"},
#else
      // A backslash is part of a POSIX name: here the second byte of a Big5
      // character (\xb3\x5c, 許) in a name gradebook made.
      {"school/\xb3\x5c.db", "\xb3\x5c"},
      {"\xb3\x5c\xa4\x70.db", "\xb3\x5c\xa4\x70"},
#endif
  };
  for (const auto& [file, name] : cases) {
    EXPECT_EQ(classNameOf(file), name) << file;
  }
}

TEST(ClassName, ANameThatCouldReachOutsideItsFolderIsNoFileName) {
  const std::pair<std::string, ClassNameFault> cases[] = {
      {"3A", ClassNameFault::kNone},
      {"3A.old", ClassNameFault::kNone},
      {"...", ClassNameFault::kNone},
      {"", ClassNameFault::kEmpty},
      {".", ClassNameFault::kNotAFileName},
      {"..", ClassNameFault::kNotAFileName},
      {"../x", ClassNameFault::kNotAFileName},
      {"a/b", ClassNameFault::kNotAFileName},
      {"..\\x", ClassNameFault::kNotAFileName},
      {"a\\b", ClassNameFault::kNotAFileName},
      {"\\", ClassNameFault::kNotAFileName},
      {std::string("x\0y", 3), ClassNameFault::kNotAFileName},
      // With ".db", 255 bytes: the most a file name has.
      {std::string(kMostClassNameBytes, 'x'), ClassNameFault::kNone},
      {std::string(kMostClassNameBytes + 1, 'x'), ClassNameFault::kTooLong},
  };
  for (const auto& [name, fault] : cases) {
    EXPECT_EQ(classNameFault(name), fault) << name;
  }
}

}  // namespace
