#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/limits.h"
#include "records/student.h"
#include "storage/database_file.h"
#include "tool/class_details.h"
#include "tool/csv.h"

// A table of students as a spreadsheet sees it: one CSV record per student
// (name, ID, six grade cells, the average, and the term grade where the
// class has weights) under a header, in UTF-8 or in Big5, and back again
// with every rule a student of the program must satisfy. The grades are
// headed by their names where the class's details (class_details.h) name
// them, else 成績1 to 成績6.

class TextCoder;

enum class CsvEncoding { kAuto, kUtf8, kBig5 };

// The header cells without details, in UTF-8; the average is the last.
inline constexpr std::string_view kCsvHeader[] = {"姓名",  "學號",  "成績1", "成績2",   "成績3",
                                                  "成績4", "成績5", "成績6", "平均成績"};

// The columns a CSV has beyond the name, the ID and the average: the
// grades' headings (gradeName of class_details.h, in UTF-8), and whether
// the term grade (kTermGradeLabel) follows the average.
struct CsvColumns {
  std::array<std::string, limits::kMaxGrades> grades;
  bool termGrade = false;
};
// The columns of a class with these details: its term grade where it has
// weights.
CsvColumns csvColumns(const ClassDetails& details);

// The table as export writes it, in CSV and in a workbook alike: the
// header's cells in UTF-8, and a student's number cells, which follow the
// name and the ID in the header's order (each grade, the average, then the
// term grade of `weights` where the columns have it; none where there is
// none).
std::vector<std::string> tableHeader(const CsvColumns& columns);
std::vector<std::optional<int32_t>> tableNumbers(const Student& student, const CsvColumns& columns,
                                                 std::span<const int32_t> weights);

// Writes the table as CSV: the header, then a record per student. Names,
// IDs and grade names carry the formula guard of formula_guard.h.
// `encoding` is kUtf8 or kBig5. False when a name or ID is not valid Big5,
// or a grade name has no Big5 form; `problems` then says which, one line
// each ("student 3: the name is not valid Big5").
bool tableToCsv(std::span<const std::unique_ptr<Student>> students, CsvEncoding encoding,
                bool byteOrderMark, std::string& csv, std::vector<std::string>& problems);
// The same with the caller's converter, for many tables in a row.
bool tableToCsv(std::span<const std::unique_ptr<Student>> students, CsvEncoding encoding,
                bool byteOrderMark, std::string& csv, std::vector<std::string>& problems,
                TextCoder& coder, const ClassDetails& details = {});

// The header of a CSV of several classes: 班級 first, the class's name.
inline constexpr std::string_view kClassHeader = "班級";

// Appends the table to a CSV of several classes, each record led by the
// class's name (UTF-8, as a file name gives it), after the header of
// `columns` when `header` is set. Where the columns have the term grade,
// the class's is of `weights` (empty without them). False when a name, ID,
// grade name or the class's name cannot be written in the encoding;
// `problems` then says which and `csv` is as it was.
bool classToCsv(std::span<const std::unique_ptr<Student>> students, std::string_view className,
                CsvEncoding encoding, bool header, std::string& csv,
                std::vector<std::string>& problems, TextCoder& coder, const CsvColumns& columns,
                std::span<const int32_t> weights);

// A problem's cell when it is about the whole record.
inline constexpr std::size_t kWholeRecord = SIZE_MAX;

struct CsvProblem {
  int64_t line;  // where the record starts; a sheet's row
  std::string what;
  std::size_t cell = kWholeRecord;  // the record's cell it is about, from 0
  std::string sheet;                // a workbook's sheet (UTF-8); empty for CSV
};

// Builds a table from CSV. kAuto takes a text with a UTF-8 byte-order mark,
// or one that is valid UTF-8 throughout, as UTF-8, and anything else as
// Big5. The header is 姓名, 學號, six grade cells, then 平均成績 and
// 學期成績, each optional; neither is read. A header of 成績1 to 成績6 is
// taken by position. Other grade cells are taken by name when the class
// has `details` that name grades: each must be one of its grades'
// headings (gradeName),
// each grade once, in any order; without details they are taken by
// position whatever they say. False when anything is wrong; `problems`
// then holds every problem found, in the order of the text, and
// `students` is empty.
bool csvToTable(std::string_view csv, CsvEncoding encoding, int32_t maxStudents,
                StudentList& students, std::vector<CsvProblem>& problems);
// The same with the caller's converter, for many texts in a row; `lines`,
// where given, gets the line of each student's record.
bool csvToTable(std::string_view csv, CsvEncoding encoding, int32_t maxStudents,
                StudentList& students, std::vector<CsvProblem>& problems, TextCoder& coder,
                const ClassDetails* details = nullptr, std::vector<int64_t>* lines = nullptr);

// One class of a CSV of several: its name, in UTF-8, its students, and the
// line of each one's record.
struct ClassTable {
  std::string name;
  StudentList students;
  std::vector<int64_t> lines;
};

// The details of a class by its name, for an import of several: false when
// they cannot be used (the lookup has said why); `details` is left empty
// for a class without.
using ClassDetailsLookup = std::function<bool(const std::string& name, ClassDetails& details)>;

// Builds a table per class from a CSV whose first column is 班級 (as
// classToCsv writes it), the classes in the order they first appear. Each
// class is held to the rules of csvToTable, its grade cells taken by the
// names of the details `detailsOf` gives it (none without), its name must serve as a file
// name on every system, as classNameFault of class_name.h has it, and no
// two classes may be one but for case (ClassNameSet). False when anything
// is wrong; `problems` then holds every problem found and `classes` is
// empty.
bool csvToClasses(std::string_view csv, CsvEncoding encoding, int32_t maxStudents,
                  std::vector<ClassTable>& classes, std::vector<CsvProblem>& problems,
                  const ClassDetailsLookup& detailsOf = {});

// A worksheet of a workbook as records: each row's number as its line, its
// cells in UTF-8 from column A. A text cell never runs, so the cells carry
// no formula guard.
struct SheetRecords {
  std::string name;
  std::vector<CsvRecord> records;
};

// Builds a table from a sheet by the rules of csvToTable; the problems name
// the sheet and the cell.
bool sheetToTable(const SheetRecords& sheet, int32_t maxStudents, StudentList& students,
                  std::vector<CsvProblem>& problems, TextCoder& coder,
                  const ClassDetails* details = nullptr);

// Builds a table per sheet, each sheet a class of its name, by the rules
// of csvToClasses: each held to the rules of csvToTable under its own
// header, its grade cells taken by the names of the details `detailsOf`
// gives it, its name one that serves as a file name, and no two one but
// for case. False when anything is wrong; `problems` then holds every
// problem found and `classes` is empty.
bool sheetsToClasses(std::span<const SheetRecords> sheets, int32_t maxStudents,
                     std::vector<ClassTable>& classes, std::vector<CsvProblem>& problems,
                     const ClassDetailsLookup& detailsOf = {});
