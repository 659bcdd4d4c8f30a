// workbook_import.h: xlsx_reader.h's rows as csv_table.h's records.

#include "tool/workbook_import.h"

#include <algorithm>

#include "records/limits.h"
#include "tool/shown_text.h"
#include "tool/translation.h"
#include "tool/xlsx_reader.h"

namespace {

// The header's row and a row per student; A to Z, far beyond the header.
constexpr XlsxBounds kClassSheetBounds{.mostRows = limits::kMaxStudents + 1, .mostColumns = 26};

SheetRecords sheetRecords(XlsxSheet& sheet, std::vector<std::string>& warnings) {
  SheetRecords records{sheet.name, {}};
  std::size_t width = 0;  // of the first row
  for (XlsxRow& row : sheet.rows) {
    if (row.cells.empty()) {
      continue;
    }
    // A row's cells come from left to right, so the last one gives its reach: cells in A and C
    // make 3. The first row with any cell sets the width; a shorter row below is padded to it with
    // empty cells, and a longer one keeps its own length.
    std::size_t reach = row.cells.back().column + std::size_t{1};
    width = width == 0 ? reach : width;
    CsvRecord record;
    // Skipped rows leave gaps in these numbers, so that problemCell names the row as the sheet
    // numbers it.
    record.line = row.number;
    record.cells.resize(std::max(width, reach));
    for (XlsxCell& cell : row.cells) {
      if (cell.formula) {
        warnings.push_back(
            fill(_("%1: a formula; its value as last calculated, %2, is read instead"),
                 {cellReference(sheet.name, row.number, cell.column), quotedText(cell.text)}));
      }
      // The move comes after the warning, which still quotes the text.
      record.cells[cell.column] = std::move(cell.text);
    }
    records.records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

bool workbookSheets(std::string_view bytes, std::vector<SheetRecords>& sheets,
                    std::vector<std::string>& warnings, std::string& why) {
  sheets.clear();
  warnings.clear();
  std::vector<XlsxSheet> read;
  why = readXlsx(bytes, kClassSheetBounds, read);
  if (!why.empty()) {
    return false;
  }
  for (XlsxSheet& sheet : read) {
    // The warnings of all sheets gather in one list, in sheet order.
    sheets.push_back(sheetRecords(sheet, warnings));
  }
  return true;
}

std::string problemCell(const CsvProblem& problem) {
  return cellReference(problem.sheet, problem.line,
                       problem.cell == kWholeRecord ? 0 : problem.cell);
}
