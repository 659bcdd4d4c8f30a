// The bytes that keep a name or ID from being typed at gradebook's prompts,
// as gradebook-tool names them: the console's whitespace and the zero byte
// that ends a typed name, and no other byte.

#include "tool/word_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(WordRules, NamesEachByteThatCannotBeTypedAndNoOther) {
  const std::map<char, std::string_view> untypeable = {
      {'\0', "a zero byte"},       {' ', "a space"},         {'\t', "a TAB"},
      {'\n', "a line feed"},       {'\v', "a vertical tab"}, {'\f', "a form feed"},
      {'\r', "a carriage return"},
  };
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    auto found = untypeable.find(byte);
    EXPECT_EQ(firstWordEnd(std::string("A") + byte + "B"),
              found == untypeable.end() ? "" : found->second)
        << "byte " << value;
  }
  EXPECT_EQ(firstWordEnd(std::string("A\tB C\0", 6)), "a TAB") << "the first one is named";
}

}  // namespace
