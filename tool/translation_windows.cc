// mingw-w64 has no libintl: the Windows program speaks English.

#include "tool/translation.h"

void startTranslation() {}

const char* translated(const char* english) { return english; }

std::string translatedCount(const char* one, const char* many, uint64_t count) {
  return fill(count == 1 ? one : many, {std::to_string(count)});
}

const char* translatedSystemText(const char* english) { return english; }
