#include "tool/translation.h"

#include <vector>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string fill(std::string_view pattern, std::span<const std::string_view> values) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] == '%' && next == '%') {
      out += '%';
      ++i;
    } else if (pattern[i] == '%' && next >= '1' && next <= '9' &&
               static_cast<std::size_t>(next - '1') < values.size()) {
      out += values[static_cast<std::size_t>(next - '1')];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string translatedWithNumbers(std::string_view english) {
  std::string pattern;
  std::vector<std::string_view> numbers;
  for (std::size_t i = 0; i < english.size();) {
    if (english[i] == '%') {
      pattern += "%%";
      ++i;
    } else if (isDigit(english[i]) && numbers.size() < 9) {
      std::size_t end = i;
      while (end < english.size() && isDigit(english[end])) {
        ++end;
      }
      numbers.push_back(english.substr(i, end - i));
      pattern += '%';
      pattern += static_cast<char>('0' + numbers.size());
      i = end;
    } else {
      pattern += english[i];
      ++i;
    }
  }
  return fill(translated(pattern.c_str()), numbers);
}
