#pragma once

#include <string>
#include <string_view>

// Text as the Windows system takes it (UTF-16) and back: file names in the
// program's code page, and the command line in UTF-8. Only the Windows
// build has it.

// The code page the program's file names come in: 950 (Big5) for
// gradebook, 65001 (UTF-8) for gradebook-utf8 and gradebook-tool. Each
// program defines it once (file_name_code_page_*_windows.cc).
extern const unsigned kFileNameCodePage;

// `name` in UTF-16, from kFileNameCodePage; empty when the bytes are not
// text of that code page (or the name is empty).
std::wstring wideFileName(std::string_view name);

// `text` in the code page `codePage`; bytes that do not convert become the
// code page's default character.
std::string narrowText(std::wstring_view text, unsigned codePage);
