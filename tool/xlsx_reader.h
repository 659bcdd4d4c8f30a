#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The worksheets of an xlsx workbook as rows of text cells, for import:
// the ZIP container (zip_parts.h) and its XML parts (xml_events.h) read
// within limits, so that a hostile file is refused with a message rather
// than exhausting memory. A cell's text is what a spreadsheet shows of
// it: a shared or inline string as it is, a number with an integral value
// as a whole number ("85.0" is "85"), another number as written, a
// boolean as TRUE or FALSE; a formula's value as last calculated.

struct XlsxCell {
  uint32_t column = 0;  // 0 for A
  std::string text;     // UTF-8
  bool formula = false;
};

struct XlsxRow {
  uint32_t number = 0;          // from 1, rows in order
  std::vector<XlsxCell> cells;  // in order, none past the limits
};

struct XlsxSheet {
  std::string name;  // UTF-8, as the workbook names it
  std::vector<XlsxRow> rows;
};

// How far a sheet's cells may reach: a cell beyond is refused.
struct XlsxBounds {
  uint32_t mostRows = 0;
  uint32_t mostColumns = 0;
};

// Whether the bytes are a ZIP archive, as every xlsx workbook is: its
// first local header's signature.
bool isZipArchive(std::string_view bytes);

// Reads every worksheet, in the workbook's order. "" when read; else what
// is wrong, in the user's language, and `sheets` is empty.
std::string readXlsx(std::string_view bytes, const XlsxBounds& bounds,
                     std::vector<XlsxSheet>& sheets);

// A cell as a spreadsheet names it, in UTF-8: SHEET!B7, the sheet's name
// quoted as 'SHEET' where it holds anything but letters, digits and _.
std::string cellReference(std::string_view sheet, int64_t row, std::size_t column);

// A text of the workbook as a message shows it: through shownText, in
// double quotes.
std::string quotedText(std::string_view text);
