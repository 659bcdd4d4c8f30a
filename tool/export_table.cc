// The export direction of csv_table.h.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>

#include "text/utf8.h"
#include "tool/class_figures.h"
#include "tool/csv.h"
#include "tool/csv_table.h"
#include "tool/field_messages.h"
#include "tool/formula_guard.h"
#include "tool/shown_text.h"
#include "tool/text_coding.h"
#include "tool/translation.h"

namespace {

// The cell of a name or ID in the chosen encoding; false when the bytes are
// not valid Big5. `utf8` is room for the conversion, kept from cell to cell.
bool textCell(std::string_view big5, CsvEncoding encoding, TextCoder& coder, std::string& utf8,
              std::string& cell) {
  if (!coder.big5ToUtf8(big5, utf8)) {
    return false;
  }
  cell = guardFormulas(encoding == CsvEncoding::kBig5 ? big5 : std::string_view(utf8));
  return true;
}

// The header's cells in the encoding; a grade name without a Big5 form is
// a problem (every fixed heading has one).
std::vector<std::string> headerCells(CsvEncoding encoding, TextCoder& coder,
                                     const CsvColumns& columns,
                                     std::vector<std::string>& problems) {
  std::vector<std::string> cells = tableHeader(columns);
  std::string big5;
  for (std::string& cell : cells) {
    if (encoding == CsvEncoding::kBig5 && !coder.utf8ToBig5(cell, big5)) {
      std::string shown = "\"";  // piece by piece, as GCC bug 105651 needs
      shown += shownText(cell);
      shown += '"';
      problems.push_back(fill(_("the grade name %1 cannot be written in Big5"), {shown}));
    }
    cell = guardFormulas(encoding == CsvEncoding::kBig5 ? std::string_view(big5) : cell);
  }
  return cells;
}

// One fixed heading in the encoding.
std::string headerCell(std::string_view utf8, CsvEncoding encoding, TextCoder& coder) {
  std::string cell(utf8);
  if (encoding == CsvEncoding::kBig5) {
    coder.utf8ToBig5(utf8, cell);  // every fixed heading exists in Big5
  }
  return cell;
}

// A grade or an average as its cell: digits, and a minus sign for a grade
// below zero; empty where there is none.
void setNumber(std::string& cell, std::optional<int32_t> number) {
  char digits[16];
  char* end = number ? std::to_chars(digits, std::end(digits), *number).ptr : digits;
  cell.assign(digits, static_cast<std::size_t>(end - digits));
}

// Appends a record per student, each led by `classCell` when there is one,
// with the term grade of `weights` when the columns have one.
void appendRecords(std::span<const std::unique_ptr<Student>> students, const std::string* classCell,
                   CsvEncoding encoding, std::string& csv, std::vector<std::string>& problems,
                   TextCoder& coder, const CsvColumns& columns, std::span<const int32_t> weights) {
  // The cells of a record, kept from record to record with their room:
  // the class, the name, the ID, the grades, the average and the term grade.
  std::size_t first = classCell != nullptr ? 1 : 0;
  std::vector<std::string> cells(first + std::size(kCsvHeader) + (columns.termGrade ? 1 : 0));
  if (classCell != nullptr) {
    cells.front() = *classCell;
  }
  std::string& name = cells[first];
  std::string& id = cells[first + 1];
  std::span<std::string> numbers = std::span(cells).subspan(first + 2);
  std::string utf8;  // kept from cell to cell too
  for (std::size_t i = 0; i < students.size(); ++i) {
    const Student& student = *students[i];
    std::string position = std::to_string(i + 1);
    if (!textCell(student.name(), encoding, coder, utf8, name)) {
      problems.push_back(fill(_("student %1: %2"), {position, translated(kNameMessages.notBig5)}));
    }
    if (!textCell(student.studentId(), encoding, coder, utf8, id)) {
      problems.push_back(fill(_("student %1: %2"), {position, translated(kIdMessages.notBig5)}));
    }
    std::vector<std::optional<int32_t>> values = tableNumbers(student, columns, weights);
    for (std::size_t column = 0; column < numbers.size(); ++column) {
      setNumber(numbers[column], values[column]);
    }
    appendCsvRecord(csv, cells);
  }
}

}  // namespace

std::vector<std::string> tableHeader(const CsvColumns& columns) {
  std::vector<std::string> cells{std::string(kCsvHeader[0]), std::string(kCsvHeader[1])};
  cells.insert(cells.end(), columns.grades.begin(), columns.grades.end());
  cells.emplace_back(kCsvHeader[std::size(kCsvHeader) - 1]);
  if (columns.termGrade) {
    cells.emplace_back(kTermGradeLabel);
  }
  return cells;
}

std::vector<std::optional<int32_t>> tableNumbers(const Student& student, const CsvColumns& columns,
                                                 std::span<const int32_t> weights) {
  const GradeList& grades = student.gradeList();
  std::span<const int32_t> given = grades.grades();
  std::vector<std::optional<int32_t>> numbers(GradeList::MAX_GRADES);
  std::copy(given.begin(), given.end(), numbers.begin());
  numbers.emplace_back(grades.count() > 0 ? std::optional(grades.average()) : std::nullopt);
  if (columns.termGrade) {
    numbers.push_back(termGrade(grades, weights));
  }
  return numbers;
}

CsvColumns csvColumns(const ClassDetails& details) {
  CsvColumns columns;
  for (std::size_t slot = 0; slot < columns.grades.size(); ++slot) {
    columns.grades[slot] = gradeName(details, slot);
  }
  columns.termGrade = !details.weights.empty();
  return columns;
}

bool tableToCsv(std::span<const std::unique_ptr<Student>> students, CsvEncoding encoding,
                bool byteOrderMark, std::string& csv, std::vector<std::string>& problems) {
  TextCoder coder;
  return tableToCsv(students, encoding, byteOrderMark, csv, problems, coder);
}

bool tableToCsv(std::span<const std::unique_ptr<Student>> students, CsvEncoding encoding,
                bool byteOrderMark, std::string& csv, std::vector<std::string>& problems,
                TextCoder& coder, const ClassDetails& details) {
  csv.clear();
  problems.clear();
  if (byteOrderMark) {
    csv.append(utf8::kByteOrderMark);
  }
  CsvColumns columns = csvColumns(details);
  appendCsvRecord(csv, headerCells(encoding, coder, columns, problems));
  appendRecords(students, nullptr, encoding, csv, problems, coder, columns, details.weights);
  if (!problems.empty()) {
    csv.clear();
    return false;
  }
  return true;
}

bool classToCsv(std::span<const std::unique_ptr<Student>> students, std::string_view className,
                CsvEncoding encoding, bool header, std::string& csv,
                std::vector<std::string>& problems, TextCoder& coder, const CsvColumns& columns,
                std::span<const int32_t> weights) {
  problems.clear();
  std::size_t before = csv.size();
  if (header) {
    std::vector<std::string> cells = headerCells(encoding, coder, columns, problems);
    cells.insert(cells.begin(), headerCell(kClassHeader, encoding, coder));
    appendCsvRecord(csv, cells);
  }
  std::string classCell;
  if (encoding == CsvEncoding::kBig5 ? !coder.utf8ToBig5(className, classCell)
                                     : !isValidUtf8(className)) {
    problems.push_back(fill(_("the class name cannot be written in %1"),
                            {encoding == CsvEncoding::kBig5 ? "Big5" : "UTF-8"}));
  }
  classCell = guardFormulas(encoding == CsvEncoding::kBig5 ? classCell : className);
  appendRecords(students, &classCell, encoding, csv, problems, coder, columns, weights);
  if (!problems.empty()) {
    csv.resize(before);
    return false;
  }
  return true;
}
