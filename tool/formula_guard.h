#pragma once

#include <string>
#include <string_view>

// The formula guard of name and ID cells. A spreadsheet runs a cell that
// starts with = + - or @ as a formula. One that splits its lines on ; or
// TAB instead of the comma sees a new cell after each of them, and, not
// taking our quotes for quotes there, a new line after each CR or LF. Each
// such piece of a name or ID is guarded: the text in Big5 or UTF-8, where
// these ASCII bytes never occur inside a character.

// The cell for a name or ID: one ' in front of each piece that starts with
// = + - @ ' TAB or CR, and, after the first piece, with a double quote
// (which would open a quoted cell whose text is taken as it stands).
std::string guardFormulas(std::string_view text);

// The name or ID a guarded cell stands for: one ' taken off the front of
// each piece that starts with one.
std::string unguardFormulas(std::string_view cell);
