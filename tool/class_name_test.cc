// A class's name: from its file's name, whether it may name a file of its
// own on every system, and when two names are one class. Which names are
// refused is the same on every platform; a file name is split into folders
// as its system splits it.

#include "tool/class_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/big5.h"
#include "tool/text_coding.h"

namespace {

// Names as gradebook makes them on a Big5 console: 許 (B3 5C, a backslash
// second) and 許小, 三年甲級.
const std::string kXu = "\xb3\x5c";
const std::string kXuXiao = "\xb3\x5c\xa4\x70";
const std::string kThirdYearClassA = "\xa4\x54\xa6\x7e\xa5\xd2\xaf\xc5";

TEST(ClassName, TheBig5NamesAreTheBytesIconvGives) {
  EXPECT_EQ(big5("許"), kXu);
  EXPECT_EQ(big5("許小"), kXuXiao);
  EXPECT_EQ(big5("三年甲級"), kThirdYearClassA);
}

TEST(ClassName, AClassIsNamedAfterItsFileWithoutFolderOrExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"3A.db", "3A"},
      {"school/3A.db", "3A"},
      {"3B.class.db", "3B.class"},
      {"3A", "3A"},
      {".db", ".db"},
      {"school.d/3A", "3A"},
      {"三年甲級.db", "三年甲級"},
      // Big5, as gradebook names a file on a Big5 console: the name in UTF-8.
      {kThirdYearClassA + ".db", "三年甲級"},
#ifdef _WIN32
      {"school\\3A.db", "3A"},
      {"c:\\school/old\\3C.db", "3C"},
#else
      // A backslash is part of a POSIX name: here the second byte of a Big5
      // character in a name gradebook made.
      {"school/" + kXu + ".db", "許"},
      {kXuXiao + ".db", "許小"},
      {"a\\" + kXu + ".v2.db", "a\\許.v2"},  // a backslash of its own, then 許
#endif
  };
  TextCoder coder;
  for (const auto& [file, name] : cases) {
    FileClassName given = classNameOf(file, coder);
    EXPECT_EQ(given.name, name) << file;
    EXPECT_TRUE(given.text) << file;
  }
}

#ifndef _WIN32  // Windows gives file names as UTF-16, and the tool has them in UTF-8
// Bytes that are neither UTF-8 nor Big5 (0xFF starts neither; 0x80 alone
// is no Big5 character) show as U+FFFD: the name is always valid UTF-8.
TEST(ClassName, ANameThatIsNoTextShowsItsStrayBytesAsReplacements) {
  TextCoder coder;
  FileClassName given = classNameOf("school/3\xff" + kXu + "\x80.db", coder);
  EXPECT_EQ(given.name, "3\xef\xbf\xbd\xef\xbf\xbd\\\xef\xbf\xbd");
  EXPECT_FALSE(given.text);
  EXPECT_TRUE(isValidUtf8(given.name));
}
#endif

TEST(ClassName, ANameEverySystemCanStoreAsAFileIsAClass) {
  const std::pair<std::string, ClassNameFault> cases[] = {
      {"3A", ClassNameFault::kNone},
      {"3A.old", ClassNameFault::kNone},
      {".hidden", ClassNameFault::kNone},
      {"三年甲級", ClassNameFault::kNone},
      {"R&D's (2024) #1 = 100%; ok!", ClassNameFault::kNone},
      {"a b", ClassNameFault::kNone},
      {"CONSOLE", ClassNameFault::kNone},
      {"COM10", ClassNameFault::kNone},
      {"LPT0", ClassNameFault::kNone},
      {"xCON", ClassNameFault::kNone},
      {"ＣＯＮ", ClassNameFault::kNone},  // full-width: no device
      {"", ClassNameFault::kEmpty},
      {"3\xff", ClassNameFault::kNotText},
      {kXu, ClassNameFault::kNotText},  // Big5 bytes: a class is named in UTF-8
      {".", ClassNameFault::kNotAFileName},
      {"..", ClassNameFault::kNotAFileName},
      {"../x", ClassNameFault::kNotAFileName},
      {"a/b", ClassNameFault::kNotAFileName},
      {"..\\x", ClassNameFault::kNotAFileName},
      {"..\\3A", ClassNameFault::kNotAFileName},
      {"a\\b", ClassNameFault::kNotAFileName},
      {"\\", ClassNameFault::kNotAFileName},
      {std::string("x\0y", 3), ClassNameFault::kNotAFileName},
      {"a:b", ClassNameFault::kForbidden},
      {"a*b", ClassNameFault::kForbidden},
      {"a?b", ClassNameFault::kForbidden},
      {"a\"b", ClassNameFault::kForbidden},
      {"a<b", ClassNameFault::kForbidden},
      {"a>b", ClassNameFault::kForbidden},
      {"a|b", ClassNameFault::kForbidden},
      {"a\x01", ClassNameFault::kForbidden},
      {"a\tb", ClassNameFault::kForbidden},
      {"\x1b]0;TITLE\a", ClassNameFault::kForbidden},
      {"a\x1f", ClassNameFault::kForbidden},
      {"a\x7f", ClassNameFault::kForbidden},
      {"x.", ClassNameFault::kDotOrSpaceEnd},
      {"...", ClassNameFault::kDotOrSpaceEnd},
      {"3A ", ClassNameFault::kDotOrSpaceEnd},
      {"CON", ClassNameFault::kDeviceName},
      {"con", ClassNameFault::kDeviceName},
      {"con.txt", ClassNameFault::kDeviceName},
      {"Com1.db", ClassNameFault::kDeviceName},
      {"PRN", ClassNameFault::kDeviceName},
      {"aux.a.b", ClassNameFault::kDeviceName},
      {"Nul", ClassNameFault::kDeviceName},
      {"NUL .txt", ClassNameFault::kDeviceName},
      {"COM9", ClassNameFault::kDeviceName},
      {"lpt1", ClassNameFault::kDeviceName},
      {"LPT9.x", ClassNameFault::kDeviceName},
      {"COM\xc2\xb9", ClassNameFault::kDeviceName},  // COM¹
      {"lpt\xc2\xb3", ClassNameFault::kDeviceName},  // lpt³
      // With ".db", 255 bytes: the most a file name has.
      {std::string(kMostClassNameBytes, 'x'), ClassNameFault::kNone},
      {std::string(kMostClassNameBytes + 1, 'x'), ClassNameFault::kTooLong},
  };
  for (const auto& [name, fault] : cases) {
    EXPECT_EQ(classNameFault(name), fault) << name;
  }
}

// The message names the character a name may not hold: in quotes, or by
// its code when it is a control character.
TEST(ClassName, AForbiddenCharacterIsNamedInTheMessage) {
  const std::pair<std::string, std::string> cases[] = {
      {"a?b", "'?'"}, {"a\"b", "'\"'"}, {"a\x1b[2J", "U+001B"}, {"a\x7f", "U+007F"}};
  for (const auto& [name, named] : cases) {
    std::string text = classNameFaultText(ClassNameFault::kForbidden, name, "\"shown\"");
    EXPECT_NE(text.find("\"shown\" holds " + named + ","), std::string::npos) << text;
  }
}

// Names equal without regard to case are one class, whatever the script;
// Chinese has no case, and no two characters of it are one.
TEST(ClassName, NamesEqualButForCaseAreOneClass) {
  const std::vector<std::string> names = {"3A", "三年甲班", "Ω", "Ａ", "3B", "三年乙班", "ß"};
  ClassNameSet set;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(set.add(names[i], i), std::nullopt) << names[i];
  }
  const std::pair<std::string, std::size_t> same[] = {
      {"3a", 0}, {"3A", 0}, {"三年甲班", 1}, {"ω", 2}, {"Ω", 2}, {"ａ", 3}, {"3b", 4}, {"ß", 6}};
  for (const auto& [name, index] : same) {
    EXPECT_EQ(set.add(name, 99), index) << name;
  }
  for (const std::string name : {"三年丙班", "3C", "α", "a", "ss"}) {
    EXPECT_EQ(set.add(name, 100), std::nullopt) << name;
  }
}

}  // namespace
