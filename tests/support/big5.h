#pragma once

#include <string>
#include <string_view>

// Test-side conversions through glibc's iconv, independent of the program's
// own byte tables.

// The CP950 (Big5) bytes of a UTF-8 text; fails the current test on a
// character that has none.
std::string big5(std::string_view utf8);

// The UTF-8 form of Big5 bytes; fails the current test on bytes that are
// not Big5.
std::string utf8From(std::string_view big5Bytes);

// What a console dialogue looks like on the wire: Big5, each LF as CR LF.
std::string big5Lines(std::string_view utf8);

// The same dialogue as a UTF-8 console carries it: each LF as CR LF.
std::string utf8Lines(std::string_view utf8);
