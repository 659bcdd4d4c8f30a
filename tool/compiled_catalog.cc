/*
 * Finds a message's translation by binary search, which relies on the entries being sorted by
 * their English.
 */
#include "tool/compiled_catalog.h"

#include <algorithm>

const char* findTranslation(std::span<const CatalogEntry> entries, std::string_view english) {
  auto found = std::lower_bound(entries.begin(), entries.end(), english,
                                [](const CatalogEntry& entry, std::string_view wanted) {
                                  return std::string_view(entry.english) < wanted;
                                });
  // lower_bound stops at the first entry not below the text, which may be another message.
  if (found == entries.end() || std::string_view(found->english) != english) {
    return nullptr;
  }
  return found->translation;
}
