#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tool/class_details.h"

// The file of a class's details (class_details.h) beside its database: its
// name, its text and the rules its details keep. The file is UTF-8 text, a
// "KEY = VALUE" a line, for a teacher to read and change in Notepad:
//
//   # a comment
//   school = 臺北市立大安國中
//   grades = 第一次段考, 第二次段考, 期末考, 平時成績
//   weights = 20, 20, 20, 40
//
// The keys are school, term, subject, teacher, grades and weights, each at
// most once; a line that is blank or starts with # says nothing. Spaces
// around keys, values and list items are dropped, a byte-order mark at the
// start and a CR before each line end are taken as Notepad writes them.
// grades and weights are lists split at commas (ASCII or full-width). An
// empty value, or a key left out, is a detail the class does not have.

// The end that takes the place of a database's extension in its details
// file's name: 3A.db has 3A.details.txt beside it.
inline constexpr std::string_view kDetailsFileEnd = ".details.txt";

// A details file is a few hundred bytes; one larger than this is refused
// before it is read.
inline constexpr std::size_t kMostDetailsBytes = std::size_t{64} * 1024;

// A weight is a whole number from 0 to this.
inline constexpr int32_t kMostWeight = 1000;

// The details file of `database`: in the same folder, its last part's
// extension (from its last dot, unless that starts the name) replaced by
// kDetailsFileEnd. Folders are split as the system splits them.
std::string detailsFileName(std::string_view database);

// What is wrong with one line of a details file (line 0: with none).
struct DetailsProblem {
  int64_t line = 0;
  std::string what;
};

// Reads a details file's text into `details`. False when anything is
// wrong: `problems` then says what, in the order of the lines.
bool parseDetails(std::string_view text, ClassDetails& details,
                  std::vector<DetailsProblem>& problems);

// The lines of the details the class has, in the file's order: each key
// with its value as the file writes it (lists joined by ", ").
struct DetailLine {
  std::string_view key;
  std::string value;
};
std::vector<DetailLine> detailLines(const ClassDetails& details);

// The text that gives `details` back when parsed: a comment, then a line
// for each detail the class has, with a byte-order mark and CR LF line
// ends, as Notepad reads best.
std::string detailsText(const ClassDetails& details);

// The rules a value keeps wherever it comes from, the file or an option:
// each gives "" when the value is good, else what is wrong with it.

// A text detail: valid UTF-8 without control characters.
std::string textFault(std::string_view value);

// A text detail as the file keeps it, into `text`: `value` without the
// spaces around it that a line of the file drops; what textFault says of it.
std::string textDetailOf(std::string_view value, std::string& text);

// A list of grade names: at most limits::kMaxGrades, none empty, none that
// another column of a CSV has for its heading, and no two grades headed
// alike (counting 成績N, the heading of a grade left unnamed).
std::string gradeNamesOf(std::string_view value, std::vector<std::string>& names);

// A list of weights, each a whole number from 0 to kMostWeight.
std::string weightsOf(std::string_view value, std::vector<int32_t>& weights);

// Whether the weights go with the names: none, or one for each named grade,
// not all 0.
std::string weightsFault(const ClassDetails& details);
