/*
 * Fills a fixed name template with the hex digits of one call to unguessableBits().
 */
#include "storage/temporary_name.h"

#include <string_view>

std::string temporaryName() {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::uint64_t bits = unguessableBits();
  std::string name = ".gradebook-0123456789abcdef.tmp";
  for (std::size_t i = 0; i < 16; ++i) {
    // Digits start after the 11 characters of `.gradebook-`, lowest four bits first.
    name[11 + i] = kDigits[(bits >> (4 * i)) & 0xFU];
  }
  return name;
}
