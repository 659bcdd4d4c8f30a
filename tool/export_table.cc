// The export direction of csv_table.h.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>

#include "text/utf8.h"
#include "tool/csv.h"
#include "tool/csv_table.h"
#include "tool/field_messages.h"
#include "tool/formula_guard.h"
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

std::string headerCell(std::string_view utf8, CsvEncoding encoding, TextCoder& coder) {
  std::string cell(utf8);
  if (encoding == CsvEncoding::kBig5) {
    coder.utf8ToBig5(utf8, cell);  // every header character exists in Big5
  }
  return cell;
}

std::vector<std::string> headerCells(CsvEncoding encoding, TextCoder& coder) {
  std::vector<std::string> cells;
  for (const std::string& utf8 : tableHeader()) {
    cells.push_back(headerCell(utf8, encoding, coder));
  }
  return cells;
}

// A grade or an average as its cell: digits, and a minus sign for a grade
// below zero; empty where there is none.
void setNumber(std::string& cell, std::optional<int32_t> number) {
  char digits[16];
  char* end = number ? std::to_chars(digits, std::end(digits), *number).ptr : digits;
  cell.assign(digits, static_cast<std::size_t>(end - digits));
}

// Appends a record per student, each led by `classCell` when there is one.
void appendRecords(std::span<const std::unique_ptr<Student>> students, const std::string* classCell,
                   CsvEncoding encoding, std::string& csv, std::vector<std::string>& problems,
                   TextCoder& coder) {
  // The cells of a record, kept from record to record with their room:
  // the class, the name, the ID, the grades and the average.
  std::size_t first = classCell != nullptr ? 1 : 0;
  std::vector<std::string> cells(first + std::size(kCsvHeader));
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
    std::vector<std::optional<int32_t>> values = tableNumbers(student);
    for (std::size_t column = 0; column < numbers.size(); ++column) {
      setNumber(numbers[column], values[column]);
    }
    appendCsvRecord(csv, cells);
  }
}

}  // namespace

std::vector<std::string> tableHeader() { return {std::begin(kCsvHeader), std::end(kCsvHeader)}; }

std::vector<std::optional<int32_t>> tableNumbers(const Student& student) {
  const GradeList& grades = student.gradeList();
  std::span<const int32_t> given = grades.grades();
  std::vector<std::optional<int32_t>> numbers(GradeList::MAX_GRADES);
  std::copy(given.begin(), given.end(), numbers.begin());
  numbers.emplace_back(grades.count() > 0 ? std::optional(grades.average()) : std::nullopt);
  return numbers;
}

bool tableToCsv(std::span<const std::unique_ptr<Student>> students, CsvEncoding encoding,
                bool byteOrderMark, std::string& csv, std::vector<std::string>& problems) {
  TextCoder coder;
  return tableToCsv(students, encoding, byteOrderMark, csv, problems, coder);
}

bool tableToCsv(std::span<const std::unique_ptr<Student>> students, CsvEncoding encoding,
                bool byteOrderMark, std::string& csv, std::vector<std::string>& problems,
                TextCoder& coder) {
  csv.clear();
  problems.clear();
  if (byteOrderMark) {
    csv.append(utf8::kByteOrderMark);
  }
  appendCsvRecord(csv, headerCells(encoding, coder));
  appendRecords(students, nullptr, encoding, csv, problems, coder);
  if (!problems.empty()) {
    csv.clear();
    return false;
  }
  return true;
}

bool classToCsv(std::span<const std::unique_ptr<Student>> students, std::string_view className,
                CsvEncoding encoding, bool header, std::string& csv,
                std::vector<std::string>& problems, TextCoder& coder) {
  problems.clear();
  std::size_t before = csv.size();
  if (header) {
    std::vector<std::string> cells = headerCells(encoding, coder);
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
  appendRecords(students, &classCell, encoding, csv, problems, coder);
  if (!problems.empty()) {
    csv.resize(before);
    return false;
  }
  return true;
}
