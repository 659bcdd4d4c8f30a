/*
 * Turns class names into worksheet names that Excel accepts. Each name first goes alone through
 * allowedName, which mends it rule by rule and notes the first rule broken. sheetNames then
 * compares it, by its case-folded key, with the names already given out, and numbers it until it
 * is free. Order matters, since an earlier class gets its name first.
 */
#include "tool/sheet_names.h"

#include <algorithm>
#include <unordered_set>

#include "text/case_fold.h"
#include "text/utf8.h"
#include "tool/translation.h"

namespace {

// Excel keeps this name for a sheet of its own, in any case.
constexpr std::string_view kReservedName = "History";

constexpr std::string_view kForbiddenCharacters = "[]:*?/\\";

// The UTF-16 units of a character of `length` UTF-8 bytes.
std::size_t unitsOf(std::size_t length) { return length == 4 ? 2 : 1; }

// The name with each forbidden character (and each byte that is no UTF-8)
// made _.
bool replaceForbidden(std::string& name) {
  // A byte that does not decode counts as one character of length 1, so the loop always moves on
  // and decoding starts afresh at the next byte. "a/b" becomes "a_b".
  std::string kept;
  bool changed = false;
  for (std::size_t at = 0; at < name.size();) {
    utf8::Decoded decoded = utf8::decode(std::string_view(name).substr(at));
    std::size_t length = decoded.length == 0 ? 1 : decoded.length;
    bool control = decoded.codePoint < 0x20 || decoded.codePoint == 0x7f;
    if (decoded.length == 0 || control ||
        (length == 1 && kForbiddenCharacters.find(name[at]) != std::string_view::npos)) {
      kept += '_';
      changed = true;
    } else {
      kept.append(name, at, length);
    }
    at += length;
  }
  name = std::move(kept);
  return changed;
}

// The name cut after its last whole character within `units` UTF-16 units.
bool cutTo(std::string& name, std::size_t units) {
  // Stops before the character that would pass the limit: with 3 units, two letters and a
  // character beyond U+FFFF need 1 + 1 + 2 = 4, so only the letters stay.
  std::size_t used = 0;
  for (std::size_t at = 0; at < name.size();) {
    std::size_t length =
        std::max<std::size_t>(utf8::decode(std::string_view(name).substr(at)).length, 1);
    if (used + unitsOf(length) > units) {
      name.resize(at);
      return true;
    }
    used += unitsOf(length);
    at += length;
  }
  return false;
}

// A name that is a single ' is mended by the first test, and the second then finds _.
bool replaceEndApostrophes(std::string& name) {
  bool changed = false;
  if (!name.empty() && name.front() == '\'') {
    name.front() = '_';
    changed = true;
  }
  if (!name.empty() && name.back() == '\'') {
    name.back() = '_';
    changed = true;
  }
  return changed;
}

// The class's name with every rule but uniqueness kept, and the first rule
// it broke.
SheetName allowedName(std::string name) {
  SheetRename why = SheetRename::kNone;
  auto broke = [&why](bool changed, SheetRename rule) {
    if (changed && why == SheetRename::kNone) {
      why = rule;
    }
  };
  // The cut must come before the apostrophes, because it can bring a ' to the end of the name.
  // Each mending is done even when an earlier one has already set the reason.
  broke(replaceForbidden(name), SheetRename::kForbidden);
  broke(cutTo(name, kMostSheetNameUnits), SheetRename::kTooLong);
  broke(replaceEndApostrophes(name), SheetRename::kApostrophe);
  if (name.empty()) {
    name.push_back('_');
    broke(true, SheetRename::kEmpty);
  }
  return {name, why};
}

}  // namespace

std::vector<SheetName> sheetNames(std::span<const std::string> classes) {
  CaseFolder folder;
  // Counting the reserved name as taken sends a class called "history" through the same numbering,
  // to "history (2)".
  std::unordered_set<std::u32string> taken = {folder.key(kReservedName)};
  std::vector<SheetName> sheets;
  for (const std::string& className : classes) {
    SheetName sheet = allowedName(className);
    std::string base = sheet.name;
    for (int number = 2; taken.contains(folder.key(sheet.name)); ++number) {
      std::string suffix = " (" + std::to_string(number) + ")";
      sheet.name = base;
      // Cut from `base` each time, so numbers do not pile up. " (2)" leaves 31 - 4 = 27 units for
      // the name, " (10)" leaves 26; the suffix is ASCII, so its bytes are its units.
      cutTo(sheet.name, kMostSheetNameUnits - suffix.size());
      sheet.name += suffix;
      if (sheet.why == SheetRename::kNone) {
        sheet.why = SheetRename::kTaken;
      }
    }
    // The final name is recorded, number included: classes "A", "a" and "A (2)" become "A", "a
    // (2)" and "A (2) (2)".
    taken.insert(folder.key(sheet.name));
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

std::string sheetRenameText(SheetRename why) {
  switch (why) {
    case SheetRename::kNone:
      break;
    case SheetRename::kForbidden:
      return _("a sheet name cannot hold [ ] : * ? / \\ or a control character");
    case SheetRename::kTooLong:
      return fill(_("a sheet name has at most %1 characters"),
                  {std::to_string(kMostSheetNameUnits)});
    case SheetRename::kApostrophe:
      return _("a sheet name cannot begin or end with '");
    case SheetRename::kEmpty:
      return _("a sheet name cannot be empty");
    case SheetRename::kTaken:
      return _("no two sheets can have one name, whatever its case, nor Excel's own History");
  }
  return {};
}
