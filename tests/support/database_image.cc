/*
 * Builds database bytes for tests to compare with or load. Numbers go through le32, and strings
 * are preceded by their length. le32(1) followed by the record for AA 4C, A01 and grades 90, 75
 * gives the same bytes as kExampleImage: 4 + 25 = 29.
 */
#include "tests/support/database_image.h"

// 01 00 00 00 | 02 00 00 00 AA 4C | 03 00 00 00 41 30 31 |
// 02 00 00 00 5A 00 00 00 4B 00 00 00
const std::string kExampleImage(
    "\x01\x00\x00\x00"
    "\x02\x00\x00\x00\xaa\x4c"
    "\x03\x00\x00\x00\x41\x30\x31"
    "\x02\x00\x00\x00\x5a\x00\x00\x00\x4b\x00\x00\x00",
    29);

std::string le32(uint32_t value) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) {
    // 90 gives 5A 00 00 00; a grade of -1, cast to unsigned by the caller, gives FF FF FF FF.
    bytes.push_back(static_cast<char>((value >> shift) & 0xFFU));
  }
  return bytes;
}

std::string studentRecord(std::string_view name, std::string_view id,
                          std::initializer_list<int32_t> grades) {
  return studentRecord(name, id, std::span<const int32_t>(grades.begin(), grades.size()));
}

std::string studentRecord(std::string_view name, std::string_view id,
                          std::span<const int32_t> grades) {
  std::string bytes = le32(static_cast<uint32_t>(name.size())) + std::string(name) +
                      le32(static_cast<uint32_t>(id.size())) + std::string(id) +
                      le32(static_cast<uint32_t>(grades.size()));
  for (int32_t grade : grades) {
    bytes += le32(static_cast<uint32_t>(grade));
  }
  return bytes;
}
