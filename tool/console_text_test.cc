// The pieces in which the tool's text goes to a console: each ends where a
// character starts, so that none is cut in two and shown as two U+FFFD.

#include "tool/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace {

TEST(ConsolePiece, EndsWhereACharacterStarts) {
  struct Case {
    std::string_view text;
    std::size_t most;
    std::size_t expected;
  };
  const Case cases[] = {
      {"abc", 4, 3},                       // shorter: all of it
      {"abcd", 4, 4},                      // exactly: all of it
      {"abcdef", 4, 4},                    // ASCII: as many as fit
      {"a\xe7\x8e\x8b", 4, 4},             // a王: ends at the end
      {"ab\xe7\x8e\x8b", 4, 2},            // ab王: 王 goes whole into the next
      {"abc\xf0\x9f\x98\x80", 6, 3},       // abc😀: cut before its first byte
      {"\xe7\x8e\x8b\xe5\xb0\x8f", 5, 3},  // 王小
      {"\x80\x80\x80\x80\x80\x80", 4, 4},  // no UTF-8 there: the most
  };
  for (const Case& c : cases) {
    EXPECT_EQ(consolePieceLength(c.text, c.most), c.expected)
        << "piece of " << c.text.size() << " bytes, at most " << c.most;
  }
}

TEST(ConsolePiece, EveryPieceOfAChineseTextIsWholeCharacters) {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "學生人數：王小明 😀 A1 ";
  }
  for (std::size_t most = utf8::kLongestSequence; most < 20; ++most) {
    std::string joined;
    std::string_view rest = text;
    while (!rest.empty()) {
      std::size_t length = consolePieceLength(rest, most);
      ASSERT_GT(length, 0U);
      ASSERT_LE(length, most);
      std::string_view piece = rest.substr(0, length);
      for (std::size_t at = 0; at < piece.size();) {
        std::size_t taken = utf8::decode(piece.substr(at)).length;
        ASSERT_GT(taken, 0U) << "a character cut at byte " << at << ", pieces of " << most;
        at += taken;
      }
      joined += piece;
      rest.remove_prefix(length);
    }
    EXPECT_EQ(joined, text);
  }
}

}  // namespace
