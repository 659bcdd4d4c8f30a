#include <windows.h>

#include "text/case_fold.h"

struct CaseFolder::State {};

CaseFolder::CaseFolder() : state_(std::make_unique<State>()) {}

CaseFolder::~CaseFolder() = default;

namespace {

// One UTF-16 unit through the invariant locale's mapping; itself when the
// system cannot map it.
wchar_t mapped(wchar_t unit, DWORD flags) {
  wchar_t result = unit;
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, &unit, 1, &result, 1, nullptr, nullptr, 0) !=
      1) {
    return unit;
  }
  return result;
}

}  // namespace

// NTFS compares names a UTF-16 unit at a time: a character past U+FFFF,
// two units, has no case there.
char32_t CaseFolder::fold(char32_t character) {
  if (character > 0xFFFF) {
    return character;
  }
  auto unit = static_cast<wchar_t>(character);
  return mapped(mapped(unit, LCMAP_UPPERCASE), LCMAP_LOWERCASE);
}
