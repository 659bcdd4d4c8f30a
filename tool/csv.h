#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Comma-separated values as RFC 4180 has them: reading a whole text into
// records of cells, and writing records. Both work on bytes and only look at
// the comma, the double quote, CR, LF, ; and TAB, which never occur inside a
// multi-byte character of UTF-8 or of Big5.

struct CsvRecord {
  int64_t line = 0;  // the line on which the record starts, counted from 1
  std::vector<std::string> cells;
  std::string problem;  // empty, or what is wrong with the record's quoting
};

// Splits the text into records. Records end with CR LF or LF, the last one
// may lack its line end, and empty lines are skipped. A quoted cell may hold
// commas, doubled quotes, CR and LF. A record whose quoting is wrong still
// comes back, with its cells as far as they could be made out and `problem`
// set; a quote that is never closed ends the text. At most `maxRecords`
// records are read; the text after them is not looked at.
std::vector<CsvRecord> readCsv(std::string_view text, std::size_t maxRecords = SIZE_MAX);

// What separates the cells of a record, and what ends the record.
inline constexpr char kCsvSeparator = ',';
inline constexpr std::string_view kCsvRecordEnd = "\r\n";

// Appends one cell, quoted when it holds a comma, a double quote, CR, LF, ;
// or TAB (a double quote inside is doubled), and as it is otherwise. The ;
// and TAB are for spreadsheets that split on them rather than on the comma.
void appendCsvCell(std::string& out, std::string_view cell);

// Appends the cells with the separator between them, then the record end.
void appendCsvRecord(std::string& out, std::span<const std::string> cells);
