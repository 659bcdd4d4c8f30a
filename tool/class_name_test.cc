// A class's name: from its file's name, and whether it may name a file of
// its own; the same on every platform.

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
      // A backslash ends a folder on every system, not only on Windows.
      {"school\\3A.db", "3A"},
      {"c:\\school/old\\3C.db", "3C"},
      {"school.d/3A", "3A"},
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
