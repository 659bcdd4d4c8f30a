#pragma once

// The database file's messages, as Big5 bytes. Each message is the first
// text, the file name as typed, then the second. The comment above each shows
// what it says; a · there marks a space at the start or end of the text.

#include <string_view>

namespace file_texts {

// clang-format off
// 無法開啟·
inline constexpr std::string_view kCannotOpenStart = "\xb5\x4c\xaa\x6b\xb6\x7d\xb1\xd2\x20";
// ·讀取資料!!\n
inline constexpr std::string_view kCannotReadEnd = "\x20\xc5\xaa\xa8\xfa\xb8\xea\xae\xc6\x21\x21\x0a";
// ·存放資料!!\n
inline constexpr std::string_view kCannotSaveEnd = "\x20\xa6\x73\xa9\xf1\xb8\xea\xae\xc6\x21\x21\x0a";
// 檔案·
inline constexpr std::string_view kDamagedStart = "\xc0\xc9\xae\xd7\x20";
// ·內容已損壞,·未載入任何資料!!\n
inline constexpr std::string_view kDamagedEnd = "\x20\xa4\xba\xae\x65\xa4\x77\xb7\x6c\xc3\x61\x2c\x20\xa5\xbc\xb8\xfc\xa4\x4a\xa5\xf4\xa6\xf3\xb8\xea\xae\xc6\x21\x21\x0a";
// 寫入·
inline constexpr std::string_view kSaveFailedStart = "\xbc\x67\xa4\x4a\x20";
// ·失敗,·原有檔案未被更動!!\n
inline constexpr std::string_view kSaveFailedEnd = "\x20\xa5\xa2\xb1\xd1\x2c\x20\xad\xec\xa6\xb3\xc0\xc9\xae\xd7\xa5\xbc\xb3\x51\xa7\xf3\xb0\xca\x21\x21\x0a";
// ·失敗,·檔案可能已損壞!!\n   (after an in-place write had begun)
inline constexpr std::string_view kInPlaceFailedEnd = "\x20\xa5\xa2\xb1\xd1\x2c\x20\xc0\xc9\xae\xd7\xa5\x69\xaf\xe0\xa4\x77\xb7\x6c\xc3\x61\x21\x21\x0a";
// 檔案·   (the file someone else changed since the session looked at it)
inline constexpr std::string_view kChangedStart = kDamagedStart;
// ·已被其他程式更動,·未存檔!!·請另存新檔\n
inline constexpr std::string_view kChangedEnd = "\x20\xa4\x77\xb3\x51\xa8\xe4\xa5\x4c\xb5\x7b\xa6\xa1\xa7\xf3\xb0\xca\x2c\x20\xa5\xbc\xa6\x73\xc0\xc9\x21\x21\x20\xbd\xd0\xa5\x74\xa6\x73\xb7\x73\xc0\xc9\x0a";
// clang-format on

}  // namespace file_texts
