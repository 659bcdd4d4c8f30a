#pragma once

#include <span>

// export --format=xlsx: the databases as one workbook, a worksheet per
// class (workbook.h, class_sheet.h, sheet_names.h).

// Writes the workbook of `databases` to the file `output` as export writes
// its CSV (the crash-safe save), or to standard output when `output` is
// null. Every file is read and reported; any that fails leaves the output
// unwritten. Gives the exit status, after saying why when it failed.
int exportWorkbook(std::span<char* const> databases, const char* output);
