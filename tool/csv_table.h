#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/student.h"
#include "storage/database_file.h"

// A table of students as a spreadsheet sees it: one CSV record per student
// (name, ID, six grade cells and the average) under a fixed header, in UTF-8
// or in Big5, and back again with every rule a student of the program must
// satisfy.

class TextCoder;

enum class CsvEncoding { kAuto, kUtf8, kBig5 };

// The header cells, in UTF-8; the average is the last.
inline constexpr std::string_view kCsvHeader[] = {"姓名",  "學號",  "成績1", "成績2",   "成績3",
                                                  "成績4", "成績5", "成績6", "平均成績"};

// The columns of a class's table as export writes it, in CSV and in a
// workbook alike: the header's cells in UTF-8, and a student's number
// cells, which follow the name and the ID in the header's order (each
// grade, then the average; none where there is none).
std::vector<std::string> tableHeader();
std::vector<std::optional<int32_t>> tableNumbers(const Student& student);

// Writes the table as CSV: the header, then a record per student. Names and
// IDs carry the formula guard of formula_guard.h. `encoding` is
// kUtf8 or kBig5. False when a name or ID is not valid Big5; `problems` then
// says which, one line each ("student 3: the name is not valid Big5").
bool tableToCsv(std::span<const std::unique_ptr<Student>> students, CsvEncoding encoding,
                bool byteOrderMark, std::string& csv, std::vector<std::string>& problems);
// The same with the caller's converter, for many tables in a row.
bool tableToCsv(std::span<const std::unique_ptr<Student>> students, CsvEncoding encoding,
                bool byteOrderMark, std::string& csv, std::vector<std::string>& problems,
                TextCoder& coder);

// The header of a CSV of several classes: 班級 first, the class's name.
inline constexpr std::string_view kClassHeader = "班級";

// Appends the table to a CSV of several classes, each record led by the
// class's name (UTF-8, as a file name gives it), after the header when
// `header` is set. False when a name, ID or the class's name cannot be
// written in the encoding; `problems` then says which and `csv` is as it was.
bool classToCsv(std::span<const std::unique_ptr<Student>> students, std::string_view className,
                CsvEncoding encoding, bool header, std::string& csv,
                std::vector<std::string>& problems, TextCoder& coder);

struct CsvProblem {
  int64_t line;  // where the record starts
  std::string what;
};

// Builds a table from CSV. kAuto takes a text with a UTF-8 byte-order mark,
// or one that is valid UTF-8 throughout, as UTF-8, and anything else as
// Big5. False when anything is wrong; `problems` then holds every problem
// found, in the order of the text, and `students` is empty.
bool csvToTable(std::string_view csv, CsvEncoding encoding, int32_t maxStudents,
                StudentList& students, std::vector<CsvProblem>& problems);
// The same with the caller's converter, for many texts in a row.
bool csvToTable(std::string_view csv, CsvEncoding encoding, int32_t maxStudents,
                StudentList& students, std::vector<CsvProblem>& problems, TextCoder& coder);

// One class of a CSV of several: its name, in UTF-8, and its students.
struct ClassTable {
  std::string name;
  StudentList students;
};

// Builds a table per class from a CSV whose first column is 班級 (as
// classToCsv writes it), the classes in the order they first appear. Each
// class is held to the rules of csvToTable, its name must serve as a file
// name on every system, as classNameFault of class_name.h has it, and no
// two classes may be one but for case (ClassNameSet). False when anything
// is wrong; `problems` then holds every problem found and `classes` is
// empty.
bool csvToClasses(std::string_view csv, CsvEncoding encoding, int32_t maxStudents,
                  std::vector<ClassTable>& classes, std::vector<CsvProblem>& problems);
