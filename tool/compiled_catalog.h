#pragma once

#include <span>
#include <string_view>

// Catalogs of gradebook-tool's messages compiled into the program, for a
// system without gettext (Windows): each made at build time from the
// catalog msgfmt compiles of po/LANGUAGE.po, the same one the POSIX build
// installs. A message with plural forms is kept by its singular English
// with its one form: the compiled languages have one plural form.

struct CatalogEntry {
  const char* english;
  const char* translation;
};

struct CompiledCatalog {
  std::string_view language;  // as in po/LANGUAGE.po, such as zh_TW
  // Sorted by the English, byte by byte.
  std::span<const CatalogEntry> entries;
};

// Every compiled catalog; none when the build had no msgfmt.
std::span<const CompiledCatalog> compiledCatalogs();

// The translation of `english` in `entries`; null when there is none.
const char* findTranslation(std::span<const CatalogEntry> entries, std::string_view english);
