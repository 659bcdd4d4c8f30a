#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tool/text_coding.h"

// A file's name as text. On Windows names are UTF-16 and reach the tool as
// UTF-8; on POSIX a name is bytes, and gradebook on a Big5 console names a
// file by the Big5 bytes typed. So a name that is valid UTF-8 is taken as
// it is, else one that is valid Big5 as its Big5 text.

// The UTF-8 text of a name or path; none when it is neither UTF-8 nor Big5.
std::optional<std::string> fileNameText(std::string_view bytes, TextCoder& coder);

// A name or path as a message or a line of output shows it: its text, by
// shownText's escapes (shown_text.h); one that is no text shows its bytes
// by the same escapes.
std::string shownFileName(std::string_view bytes);
