#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tool/csv_table.h"

// The sheets of an xlsx workbook as import reads them (xlsx_reader.h), as
// the records of csv_table.h: a row per record, numbered as in the sheet,
// its cells from column A and as many as the sheet's first row has (more
// where a row reaches further), an empty cell where the sheet has none. A
// row without any text is skipped, as CSV skips an empty line. A sheet of
// a class reaches at most the header's row and a row per student
// (limits.h), and column Z.

// Reads the workbook's sheets. False when it cannot be read: `why` then
// says why. Each formula cell, read as its value as last calculated, adds
// a warning that names it.
bool workbookSheets(std::string_view bytes, std::vector<SheetRecords>& sheets,
                    std::vector<std::string>& warnings, std::string& why);

// Where a problem of an import is, in a workbook: SHEET!B7, or the row's
// first cell for the whole record.
std::string problemCell(const CsvProblem& problem);
