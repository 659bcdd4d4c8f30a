#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/student.h"
#include "tool/csv.h"
#include "tool/csv_table.h"
#include "tool/translation.h"

// What a spreadsheet does to a CSV on its way through, told to the
// teacher with what to change in the spreadsheet: a header its character
// set mangled, names saved as question marks, and IDs that lost their
// leading zeros. import_table.cc and the import command use these; the
// rules of what a CSV may hold stay there.

class TextCoder;

// Why a header that was not found looks like one a spreadsheet saved in
// the wrong character set, read as `settled` for the `requested` encoding:
// its bytes are not valid in that encoding, it is UTF-8 read as Big5 by
// request, a cell holds "?" (a spreadsheet's stand-in for a character it
// could not save), or it holds the Latin letters that Chinese becomes when
// read in a Western character set. Empty when it looks like none of these
// (a header of other words).
std::string headerEncodingCause(const CsvRecord& header, CsvEncoding requested, CsvEncoding settled,
                                TextCoder& coder);

// The line that follows a mangled header or a name of question marks: how
// to save the CSV from a spreadsheet as UTF-8.
std::string saveAsUtf8Steps();

// A name, as its Big5 bytes, made only of "?": what a spreadsheet writes
// for a Chinese name in a character set without Chinese.
bool onlyQuestionMarks(std::string_view name);

// The message about such a name; %1 is the cell as shown.
inline constexpr const char* kQuestionMarkName =
    N_("the name %1 is only question marks, which a spreadsheet writes for characters it could "
       "not save");

// An ID a spreadsheet took for a number: the CSV's record gives the
// student of the same name in the database being replaced the same ID
// without its leading zeros (0301 become 301). Each, with the line of its
// record, in the order of the CSV: "the ID "301" is "0301" in DATABASE
// without its leading zeros; it was written as "301"". `lines` holds the
// line of each of `imported`.
std::vector<CsvProblem> lostLeadingZeros(const StudentList& imported,
                                         std::span<const int64_t> lines,
                                         const StudentList& replaced, std::string_view database);

// The line after those warnings: how to keep IDs as text.
std::string keepIdsAsTextSteps();
