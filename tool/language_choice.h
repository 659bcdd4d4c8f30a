#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Which catalog of messages a user's settings ask for, by the rules GNU
// gettext follows on a POSIX system, for a program that does the lookup
// itself (the Windows gradebook-tool, whose catalogs are compiled in).

// Whether the LANGUAGE list may be used: none of its names holds a '/' or
// is "." or "..", which would lead a lookup of catalog files out of their
// folder. A list with such a name is not used at all.
bool isSafeLanguageList(std::string_view list);

struct LanguageSettings {
  std::string_view languageList;  // LANGUAGE: names separated by ':'
  std::string_view locale;        // the first of LC_ALL, LC_MESSAGES, LANG that is set
  // Used when no locale is set: the user's UI language on Windows
  // (GetUserDefaultUILanguage), 0 for none (the C locale).
  uint16_t uiLanguage = 0;
};

// The name among `catalogs` of the catalog to speak, or empty for English.
// The locale "C" or "POSIX" is English. Otherwise LANGUAGE, when set and
// safe, is searched name by name (a "C" or "POSIX" there ends the search);
// else the locale's own name is tried. A name matches a catalog without its
// .codeset and @modifier, or by its language alone ("zh" of "zh_TW.UTF-8").
// With no locale set, a Traditional Chinese UI language (zh-TW, zh-HK,
// zh-MO) asks for zh_TW.
std::string_view chosenCatalog(const LanguageSettings& settings,
                               std::span<const std::string_view> catalogs);
