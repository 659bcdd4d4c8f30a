/*
 * Checks and writes dates of ten characters: the check tests the shape, then the digits, and
 * leaves month lengths and leap years to <chrono>, while writing pads each number to its width.
 */
#include "tool/print_date.h"

#include <algorithm>

namespace {

// The number the digits of `text` make; each must be a digit 0 to 9.
bool digitsValue(std::string_view text, unsigned& value) {
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// The min keeps the unsigned subtraction from wrapping: 7 in width 2 gives "07", and 12345 in
// width 4 stays whole.
std::string padded(unsigned value, std::size_t width) {
  std::string digits = std::to_string(value);
  return std::string(width - std::min(width, digits.size()), '0') + digits;
}

}  // namespace

bool isPrintDate(std::string_view text) {
  unsigned year = 0;
  unsigned month = 0;
  unsigned day = 0;
  // The length is tested first, which makes text[4] and text[7] valid to read.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      !digitsValue(text.substr(0, 4), year) || !digitsValue(text.substr(5, 2), month) ||
      !digitsValue(text.substr(8, 2), day)) {
    return false;
  }
  return std::chrono::year_month_day{std::chrono::year{static_cast<int>(year)},
                                     std::chrono::month{month}, std::chrono::day{day}}
      .ok();
}

std::string printDate(std::chrono::year_month_day day) {
  return padded(static_cast<unsigned>(static_cast<int>(day.year())), 4) + "-" +
         padded(static_cast<unsigned>(day.month()), 2) + "-" +
         padded(static_cast<unsigned>(day.day()), 2);
}
