#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How gradebook-tool shows text that comes from outside it (a file's name,
// a class's name, a student's name or ID, a cell of a CSV) on standard
// output and standard error: nothing of it can move the cursor, retitle
// the window, ring the bell or reorder the line around it. As GNU
// coreutils' `ls --escape` shows file names, every character that could is
// shown as an escape, and a backslash itself too, so that the shown text
// reads back unambiguously:
//   \\                     a backslash
//   \a \b \t \n \v \f \r   these control characters
//   \ooo                   three octal digits for each byte of any other
//                          control character (C0, DEL, C1), of a bidi
//                          control, and of bytes that are not UTF-8
// Anything else, valid and printable UTF-8, is shown as it is.

// C0 controls, DEL and the C1 controls U+0080 to U+009F.
bool isControlCharacter(uint32_t codePoint);

// The characters that set or reorder the direction of the text after them:
// the embeddings, overrides and isolates (U+202A to U+202E, U+2066 to
// U+2069) and the marks (U+200E, U+200F, U+061C).
bool isBidiControl(uint32_t codePoint);

// The columns a character takes on a terminal, or in a spreadsheet's
// column: two for East Asian wide ones, one for any other.
std::size_t characterColumns(uint32_t codePoint);

// The bytes (UTF-8, or what claims to be) as the terminal is shown them.
std::string shownText(std::string_view bytes);

// The length in bytes of the first thing that text made by shownText shows:
// one escape whole, or one character. A cut between these never splits an
// escape.
std::size_t shownUnitLength(std::string_view shown);
