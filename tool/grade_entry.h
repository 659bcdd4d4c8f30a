#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/database_file.h"
#include "tool/answer_lines.h"
#include "tool/class_details.h"

// The dialogue of `enter`: a grade asked of each student in turn, one line
// each, then whether to save. Prompts and notes go to standard error, where
// the tool's messages go; nothing is written to the database here.

// What an answer to a grade's prompt is: a whole number in the grade range
// (digits alone, limits.h), an empty line to skip the student, or neither.
struct GradeAnswer {
  enum class Kind { kGrade, kSkip, kRefused };
  Kind kind = Kind::kRefused;
  int32_t grade = 0;
};
GradeAnswer gradeAnswer(std::string_view line);

enum class EntryOrder { kFile, kId };

// How asking ended: every student was asked (kAnswered), or the input
// stopped first.
enum class EntryEnd { kAnswered, kEnded, kInterrupted, kFailed };

// Asks each student for the next grade, in the file's order or by ID
// (bytes compared, ties in the file's order), showing the seat (the place
// in the file), the name, the ID and the grade's name from `details`. A
// refused answer is said and the same student asked again; a student with
// every grade is skipped with a note. Each grade taken is added to its
// student at once, and counted in `added`. `typed`: the answers are typed
// at a terminal, which shows their line ends; from a pipe each prompt's
// line is ended here.
EntryEnd askGrades(StudentList& students, EntryOrder order, const ClassDetails& details,
                   AnswerLines& answers, bool typed, std::size_t& added);

// Says how many grades will be added and asks 存檔？(y/n) until the answer
// is y or n: kAnswered with `save` set, or how the input stopped.
EntryEnd askToSave(std::size_t added, AnswerLines& answers, bool typed, bool& save);
