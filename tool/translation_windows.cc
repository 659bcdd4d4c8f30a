// Windows has no gettext: the catalogs are compiled into the program
// (compiled_catalog.h), and the one to speak is chosen as gettext would
// choose it, with the user's UI language where no locale is set.

#include <windows.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "tool/compiled_catalog.h"
#include "tool/language_choice.h"
#include "tool/translation.h"

namespace {

// What a variable of the environment holds; empty when it is not set.
std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// The messages of the catalog chosen at the start, or none (English). Set
// once, at the start.
std::span<const CatalogEntry> messages;

}  // namespace

void startTranslation() {
  LanguageSettings settings;
  settings.languageList = variable("LANGUAGE");
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (settings.locale.empty()) {
      settings.locale = variable(name);
    }
  }
  settings.uiLanguage = ::GetUserDefaultUILanguage();
  std::vector<std::string_view> names;
  for (const CompiledCatalog& catalog : compiledCatalogs()) {
    names.push_back(catalog.language);
  }
  std::string_view chosen = chosenCatalog(settings, names);
  for (const CompiledCatalog& catalog : compiledCatalogs()) {
    if (!chosen.empty() && catalog.language == chosen) {
      messages = catalog.entries;
    }
  }
}

const char* translated(const char* english) {
  const char* found = findTranslation(messages, english);
  return found == nullptr ? english : found;
}

std::string translatedCount(const char* one, const char* many, uint64_t count) {
  // The compiled languages have one plural form, kept under the singular.
  const char* found = findTranslation(messages, one);
  return fill(found != nullptr ? found : count == 1 ? one : many, {std::to_string(count)});
}

// The system's error texts come from the C runtime, which has them in
// English only.
const char* translatedSystemText(const char* english) { return english; }
