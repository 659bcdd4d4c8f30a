#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// gradebook-tool's messages in the user's language: the translation of an
// English message from the catalog of the domain gradebook-tool for the
// language LC_ALL, LC_MESSAGES, LANG or LANGUAGE ask for, or the English
// itself when there is none. Only the lookup sees that language: numbers,
// character classes and everything else the process does stay as in the C
// locale. On a POSIX system the catalog is looked for beside the program
// (its folder's ../share/locale), else where it was installed; never where
// the environment says. On Windows the catalogs are compiled in, and with
// none of those variables set the user's UI language chooses
// (language_choice.h).

// Finds the user's language and the catalog; before the first message.
void startTranslation();

// The message in the user's language; `english` when there is none.
const char* translated(const char* english);

// The line for a count: `one` or `many` (each with %1 for the count) in
// English, as the language's plural rules have it in another.
std::string translatedCount(const char* one, const char* many, uint64_t count);

// The C library's text for a system error (English as std::strerror gives
// it in the C locale) in the user's language, where the library has it.
const char* translatedSystemText(const char* english);

// The markers of a message for the catalog (xgettext --keyword=_
// --keyword=N_): _ translates it there and then; N_ marks one kept in a
// constant, given to translated() where it is used. `_` is gettext's own
// name for it, which translators' tools know.
#define _(english) translated(english)  // NOLINT(bugprone-reserved-identifier)
#define N_(english) english

// `pattern` with %1 ... %9 replaced by the values in that order and %% by
// %. A placeholder without a value, and any other %, stay as they are: a
// translated pattern can put the values in any order, or leave one out,
// and cannot make the program read what is not there.
std::string fill(std::string_view pattern, std::span<const std::string_view> values);
inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  return fill(pattern, std::span<const std::string_view>(values.begin(), values.size()));
}
