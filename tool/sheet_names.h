#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The worksheet names of a workbook, one per class, as Excel allows them:
// at most 31 characters, none of [ ] : * ? / \ nor a control character, no
// ' at either end, not empty, not History (Excel's own), and no two equal
// without regard to case (text/case_fold.h). A class whose name breaks a
// rule gets the nearest name that keeps them all.

// Excel counts a name's characters in UTF-16: one beyond U+FFFF counts two.
inline constexpr std::size_t kMostSheetNameUnits = 31;

// Why a class's sheet is not named as the class: the first rule it broke.
enum class SheetRename {
  kNone,
  kForbidden,   // held [ ] : * ? / \ or a control character, each now _
  kTooLong,     // cut to kMostSheetNameUnits
  kApostrophe,  // began or ended with ', now _
  kEmpty,       // now _
  kTaken,       // the name of an earlier sheet, or Excel's own: (2), (3), ... added
};

struct SheetName {
  std::string name;  // UTF-8
  SheetRename why = SheetRename::kNone;
};

// The sheet of each class (UTF-8 names), in their order: an earlier class
// keeps a name that a later one would take too.
std::vector<SheetName> sheetNames(std::span<const std::string> classes);

// What a message says of a rename other than kNone, in the user's language.
std::string sheetRenameText(SheetRename why);
