#include <windows.h>

#include <shellapi.h>

#include "text/wide_text.h"
#include "tool/command_line.h"

// The C library's argv went through the ANSI code page, which loses what
// it lacks; the UTF-16 command line has every character.
CommandLine::CommandLine(int argc, char** argv) : count_(argc), values_(argv) {
  int wideCount = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &wideCount);
  if (wide == nullptr) {
    return;
  }
  for (int i = 0; i < wideCount; ++i) {
    texts_.push_back(narrowText(wide[i], CP_UTF8));
  }
  ::LocalFree(wide);
  for (std::string& text : texts_) {
    pointers_.push_back(text.data());
  }
  pointers_.push_back(nullptr);
  count_ = wideCount;
  values_ = pointers_.data();
}
