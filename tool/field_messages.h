#pragma once

#include "tool/translation.h"

// What is said about a student's name, or ID, each a whole sentence: of the
// bytes a database holds (check, export), and of a CSV cell that import
// reads (the cell shown as %1). The texts are msgids, translated where said.
struct FieldMessages {
  const char* empty;           // held empty
  const char* holds;           // %1: the byte, as firstWordEnd describes it
  const char* notBig5;         // held bytes that are not Big5
  const char* cutShort;        // held a zero byte; %1: how many bytes follow it, %2: them, as shown
  const char* emptyCell;       // a cell empty
  const char* holdsCell;       // %1: the cell, %2: the byte, as firstWordEnd describes it
  const char* notBig5Cell;     // %1: the cell
  const char* lacksCell;       // %1: the cell, %2: the character Big5 lacks
  const char* tooLongForCell;  // more characters than a workbook's cell holds (%1)
};

inline constexpr FieldMessages kNameMessages = {
    N_("the name is empty, so it can never be typed"),
    N_("the name holds %1, so it can never be typed"),
    N_("the name is not valid Big5"),
    N_("the name holds a zero byte, and every program drops the %1 after it: \"%2\""),
    N_("the name is empty"),
    N_("the name %1 holds %2, so it could never be typed"),
    N_("the name %1 is not valid Big5"),
    N_("the name %1 holds %2, which Big5 lacks"),
    N_("the name is longer than the %1 characters a workbook's cell holds"),
};
inline constexpr FieldMessages kIdMessages = {
    N_("the ID is empty, so it can never be typed"),
    N_("the ID holds %1, so it can never be typed"),
    N_("the ID is not valid Big5"),
    N_("the ID holds a zero byte, and every program drops the %1 after it: \"%2\""),
    N_("the ID is empty"),
    N_("the ID %1 holds %2, so it could never be typed"),
    N_("the ID %1 is not valid Big5"),
    N_("the ID %1 holds %2, which Big5 lacks"),
    N_("the ID is longer than the %1 characters a workbook's cell holds"),
};
