/*
 * Turns a class's students into a worksheet in memory: a header, a row of typed cells per student
 * and a width per column. classSheet drives it: textCell converts the Big5 name and ID and checks
 * their length, tableNumbers supplies the grades, and widen grows each column as cells arrive. An
 * unusable name or ID is noted and the pass goes on, so one call reports them all and the sheet is
 * filled even when the result is false.
 */
#include "tool/class_sheet.h"

#include <algorithm>

#include "text/utf8.h"
#include "tool/csv_table.h"
#include "tool/field_messages.h"
#include "tool/shown_text.h"
#include "tool/text_coding.h"
#include "tool/translation.h"

namespace {

// A column's width around its widest text, in characters of the font.
constexpr double kLeastWidth = 8;
constexpr double kMostWidth = 80;
constexpr double kMargin = 2;

// The columns a UTF-8 text takes, and its length in UTF-16 units.
struct TextSize {
  std::size_t columns = 0;
  std::size_t units = 0;
};
TextSize sizeOf(std::string_view text) {
  TextSize size;
  while (!text.empty()) {
    utf8::Decoded character = utf8::decode(text);
    // Taking at least one byte keeps the loop moving even if decode gives a length of zero.
    std::size_t length = std::max<std::size_t>(character.length, 1);
    size.columns += characterColumns(character.codePoint);
    // A four-byte character lies above U+FFFF and needs a surrogate pair in UTF-16.
    size.units += length == 4 ? 2 : 1;
    text.remove_prefix(length);
  }
  return size;
}

// The cell of a name or ID; `problem` is set when it cannot be one.
SheetCell textCell(std::string_view big5, const FieldMessages& messages, TextCoder& coder,
                   std::string& problem) {
  std::string utf8;
  if (!coder.big5ToUtf8(big5, utf8)) {
    problem = translated(messages.notBig5);
  } else if (sizeOf(utf8).units > kMostCellUnits) {
    problem = fill(translated(messages.tooLongForCell), {std::to_string(kMostCellUnits)});
  }
  // Returned even with a problem set, so that the row keeps this cell and the grades stay under
  // their headings.
  return utf8;
}

void widen(double& width, const SheetCell& cell) {
  if (const std::string* text = std::get_if<std::string>(&cell)) {
    width = std::max(width, static_cast<double>(sizeOf(*text).columns) + kMargin);
  } else if (std::holds_alternative<double>(cell)) {
    width = std::max(width, 3 + kMargin);  // 100 at most, or a minus sign and two digits
  }
}

}  // namespace

bool classSheet(std::span<const std::unique_ptr<Student>> students, const ClassDetails& details,
                const std::string& name, Worksheet& sheet, std::vector<std::string>& problems,
                TextCoder& coder) {
  problems.clear();
  CsvColumns columns = csvColumns(details);
  sheet = {name, tableHeader(columns), {}, {}};
  sheet.columnWidths.assign(sheet.header.size(), kLeastWidth);
  for (std::size_t column = 0; column < sheet.header.size(); ++column) {
    widen(sheet.columnWidths[column], SheetCell(sheet.header[column]));
  }
  for (std::size_t i = 0; i < students.size(); ++i) {
    const Student& student = *students[i];
    std::string position = std::to_string(i + 1);
    std::vector<SheetCell> row;
    for (const auto& [text, messages] : {std::pair(student.name(), &kNameMessages),
                                         std::pair(student.studentId(), &kIdMessages)}) {
      std::string problem;
      row.push_back(textCell(text, *messages, coder, problem));
      if (!problem.empty()) {
        problems.push_back(fill(_("student %1: %2"), {position, problem}));
      }
    }
    for (std::optional<int32_t> number : tableNumbers(student, columns, details.weights)) {
      if (number) {
        row.emplace_back(static_cast<double>(*number));
      } else {
        row.emplace_back();
      }
    }
    // columnWidths has one entry per header cell, so tableHeader and tableNumbers must agree on
    // the columns: a longer row would index past its end.
    for (std::size_t column = 0; column < row.size(); ++column) {
      widen(sheet.columnWidths[column], row[column]);
    }
    sheet.rows.push_back(std::move(row));
  }
  // Capped once all rows are in: a widest text of 90 columns asks for 92 and gets 80, one of 10
  // keeps its 12.
  for (double& width : sheet.columnWidths) {
    width = std::min(width, kMostWidth);
  }
  return problems.empty();
}
