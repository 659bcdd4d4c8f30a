#pragma once

#include <string_view>

#include "console/input_rules.h"
#include "tool/translation.h"

// Which bytes keep a name or ID from ever being typed at gradebook's
// prompts (the console's rules, console/input_rules.h), as a message says it.

// The first such byte of a Big5 name or ID, described ("a space"), or ""
// when there is none; in English, marked for the catalog. Valid Big5 never has these values in the
// second byte of a character, so a byte-wise search finds only real ones.
inline std::string_view firstWordEnd(std::string_view big5) {
  for (char byte : big5) {
    if (!input_rules::endsTypedText(byte)) {
      continue;
    }
    switch (byte) {
      case '\0':
        return N_("a zero byte");
      case ' ':
        return N_("a space");
      case '\t':
        return N_("a TAB");
      case '\n':
        return N_("a line feed");
      case '\v':
        return N_("a vertical tab");
      case '\f':
        return N_("a form feed");
      case '\r':
        return N_("a carriage return");
      default:
        return N_("a byte that ends a word");
    }
  }
  return "";
}
