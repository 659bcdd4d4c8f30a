#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// Database file images written out by hand, field by field, independent of
// the program's own encoder.

// One student 林 (AA 4C), ID A01, grades 90 then 75: 29 bytes.
extern const std::string kExampleImage;

// A 32-bit field, least significant byte first.
std::string le32(uint32_t value);

// A student record: name length, name, ID length, ID, grade count, grades.
std::string studentRecord(std::string_view name, std::string_view id,
                          std::initializer_list<int32_t> grades);
std::string studentRecord(std::string_view name, std::string_view id,
                          std::span<const int32_t> grades);
