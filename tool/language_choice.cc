#include "tool/language_choice.h"

#include <algorithm>

namespace {

// Calls `each` with every name of a ':'-separated list, empty ones left
// out, until it returns true; whether one did.
template <typename Each>
bool anyName(std::string_view list, Each each) {
  while (!list.empty()) {
    std::size_t colon = list.find(':');
    std::string_view name = list.substr(0, colon);
    if (!name.empty() && each(name)) {
      return true;
    }
    list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
  }
  return false;
}

bool isCLocale(std::string_view name) { return name == "C" || name == "POSIX"; }

// The catalog a locale name asks for: its language_TERRITORY without
// .codeset and @modifier, else its language alone.
std::string_view catalogFor(std::string_view name, std::span<const std::string_view> catalogs) {
  name = name.substr(0, name.find_first_of(".@"));
  std::string_view language = name.substr(0, name.find('_'));
  for (std::string_view wanted : {name, language}) {
    if (std::find(catalogs.begin(), catalogs.end(), wanted) != catalogs.end()) {
      return wanted;
    }
  }
  return {};
}

// The Windows language identifiers of Traditional Chinese: Taiwan, Hong
// Kong and Macao.
constexpr uint16_t kTraditionalChinese[] = {0x0404, 0x0c04, 0x1404};

}  // namespace

bool isSafeLanguageList(std::string_view list) {
  return !anyName(list, [](std::string_view name) {
    return name.find('/') != std::string_view::npos || name == "." || name == "..";
  });
}

std::string_view chosenCatalog(const LanguageSettings& settings,
                               std::span<const std::string_view> catalogs) {
  bool fromUi = settings.locale.empty();
  if (fromUi && settings.uiLanguage == 0) {
    return {};
  }
  if (isCLocale(settings.locale)) {
    return {};
  }
  std::string_view list = settings.languageList;
  if (!list.empty() && isSafeLanguageList(list)) {
    std::string_view found;
    anyName(list, [&](std::string_view name) {
      if (isCLocale(name)) {
        return true;
      }
      found = catalogFor(name, catalogs);
      return !found.empty();
    });
    return found;
  }
  if (!fromUi) {
    return catalogFor(settings.locale, catalogs);
  }
  bool chinese = std::find(std::begin(kTraditionalChinese), std::end(kTraditionalChinese),
                           settings.uiLanguage) != std::end(kTraditionalChinese);
  return chinese ? catalogFor("zh_TW", catalogs) : std::string_view();
}
