#pragma once

#include <span>
#include <string>
#include <variant>
#include <vector>

// A workbook as export writes one (.xlsx, through libxlsxwriter): a
// worksheet per class, each a bold header row that stays in view, then a
// row per student of text cells, number cells and empty ones. Text is
// always a text cell, whatever it holds ("=1+1", "0301"): no formula cell
// is ever written. A build without libxlsxwriter writes no workbook.

// An empty cell, a text (UTF-8) or a number.
using SheetCell = std::variant<std::monostate, std::string, double>;

struct Worksheet {
  std::string name;  // as sheet_names.h makes it
  std::vector<std::string> header;
  std::vector<std::vector<SheetCell>> rows;
  std::vector<double> columnWidths;  // in characters of the sheet's font
};

// Whether this build writes workbooks.
bool canWriteWorkbooks();

// Writes the sheets as the workbook file `file`, the library's own
// temporary files in `scratchFolder` (a private_folder.h folder). "" when
// it is written; else what failed, in the library's (English) words.
std::string writeWorkbook(std::span<const Worksheet> sheets, const std::string& file,
                          const std::string& scratchFolder);
