#pragma once

#include <cstddef>
#include <string_view>

// How gradebook-tool's UTF-8 text reaches standard output and standard
// error. A pipe or a file gets the bytes as they are, on every system. On
// Windows a console gets the characters (UTF-16, through WriteConsoleW),
// so that Chinese shows whatever its code page; bytes that are not UTF-8
// (a Big5 CSV) go to a console as bytes, for its code page to show.

// Writes all of `bytes` to the descriptor, waiting where it is
// non-blocking; false, with errno saying why, when it could not.
bool writeText(int fd, std::string_view bytes);

// Whether the descriptor is a terminal (on Windows, a console), where
// bytes that are no text, such as a workbook's, do not belong.
bool isTerminal(int fd);

// The most bytes of text converted for one write to a console.
inline constexpr std::size_t kConsolePiece = 8192;

// The length of the first piece of `text` for a console: all of it when it
// has at most `most` bytes, else at most `most` bytes ending where a UTF-8
// character starts, so that no character is cut in two (`most` bytes when
// the bytes there are no UTF-8). `most` is at least 4.
std::size_t consolePieceLength(std::string_view text, std::size_t most);
