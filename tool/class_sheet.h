#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "records/student.h"
#include "tool/class_details.h"
#include "tool/workbook.h"

// A class's worksheet as export writes it: the header of csv_table.h, then
// a row per student: the name and the ID as text cells in UTF-8, exactly as
// stored (a text cell is never run, so no formula guard is needed), the
// grades and the average as numbers, an empty cell where there is none.
// Each column is wide enough for its widest text, a Chinese character
// counting two.

class TextCoder;

// The most UTF-16 units a cell's text may have in Excel.
inline constexpr std::size_t kMostCellUnits = 32767;

// The sheet `name` of the students, its columns those of the class's
// details (csvColumns of csv_table.h). False when a name or ID is not valid
// Big5 or is longer than a cell holds; `problems` then says which, one line
// each ("student 3: the name is not valid Big5").
bool classSheet(std::span<const std::unique_ptr<Student>> students, const ClassDetails& details,
                const std::string& name, Worksheet& sheet, std::vector<std::string>& problems,
                TextCoder& coder);
