/*
 * Runs the dialogue that adds one grade to each student. askGrades walks the class in the chosen
 * order, reads lines through nextAnswer, lets stopped sort out the endings and gradeAnswer judge
 * the text, and appends accepted grades to the students in memory. askToSave then only passes on
 * the choice; writing the file is left to the caller.
 */
#include "tool/grade_entry.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <string>
#include <vector>

#include "console/byte_transport.h"
#include "records/limits.h"
#include "tool/shown_text.h"
#include "tool/text_coding.h"
#include "tool/tool_io.h"
#include "tool/translation.h"

namespace {

// Writes dialogue text where the tool's messages go.
void show(std::string_view text) { writeAll(kStandardError, text); }

// The indexes of the students in the order they are asked.
std::vector<std::size_t> askingOrder(const StudentList& students, EntryOrder order) {
  std::vector<std::size_t> indexes(students.size());
  std::iota(indexes.begin(), indexes.end(), std::size_t{0});
  if (order == EntryOrder::kId) {
    // IDs compare as text, so "10" comes before "9"; students with equal IDs keep the file's
    // order.
    std::stable_sort(indexes.begin(), indexes.end(), [&](std::size_t a, std::size_t b) {
      return students[a]->studentId() < students[b]->studentId();
    });
  }
  return indexes;
}

// How a line that was not an answer ends the asking, if it does.
bool stopped(LineStatus status, EntryEnd& end) {
  switch (status) {
    case LineStatus::kLine:
    // A line too long does not end the asking: the callers refuse it and ask again.
    case LineStatus::kTooLong:
      return false;
    case LineStatus::kEnded:
      end = EntryEnd::kEnded;
      break;
    case LineStatus::kInterrupted:
      end = EntryEnd::kInterrupted;
      break;
    case LineStatus::kFailed:
      end = EntryEnd::kFailed;
      break;
  }
  return true;
}

// The next line, its prompt's line ended where a terminal would not.
LineStatus nextAnswer(AnswerLines& answers, bool typed, std::string& line) {
  LineStatus status = answers.next(line);
  // Someone typing has already moved the terminal to a new line with Enter. Piped input echoes
  // nothing, and an ended or interrupted line had no Enter.
  if (!typed || (status != LineStatus::kLine && status != LineStatus::kTooLong)) {
    show("\n");
  }
  return status;
}

}  // namespace

GradeAnswer gradeAnswer(std::string_view line) {
  if (line.empty()) {
    return {GradeAnswer::Kind::kSkip, 0};
  }
  int32_t grade = 0;
  const char* end = line.data() + line.size();
  // from_chars takes a minus sign; an answer is digits alone.
  bool digits = line.front() >= '0' && line.front() <= '9';
  // "85x" stops at the x and "99999999999" overflows, so both are refused. "-0" would parse as 0,
  // in range, and only the digit check refuses it; "007" is taken as 7.
  auto [stop, error] = std::from_chars(line.data(), end, grade);
  if (!digits || error != std::errc{} || stop != end || !limits::gradeInRange(grade)) {
    return {};
  }
  return {GradeAnswer::Kind::kGrade, grade};
}

EntryEnd askGrades(StudentList& students, EntryOrder order, const ClassDetails& details,
                   AnswerLines& answers, bool typed, std::size_t& added) {
  TextCoder coder;
  std::string total = std::to_string(students.size());
  std::string refusal =
      fill(_("a grade is a whole number from %1 to %2, or an empty line to skip the student"),
           {std::to_string(limits::kLowestGrade), std::to_string(limits::kHighestGrade)});
  for (std::size_t index : askingOrder(students, order)) {
    Student& student = *students[index];
    // The position in the file, not in the asking: by ID, the first student asked may be shown as
    // 5/30.
    std::string seat = std::to_string(index + 1);
    std::string name = shownText(coder.big5Text(student.name()));
    std::string id = shownText(coder.big5Text(student.studentId()));
    // The count of grades held is also the index of the next: with two grades, slot 2 names the
    // third.
    std::size_t slot = student.gradeList().grades().size();
    // A full student uses up no line of input, so piped answers must not hold one for them.
    if (student.gradeList().isFull()) {
      show(fill(_("%1/%2 %3 (%4) has %5 grades already: skipped"),
                {seat, total, name, id, std::to_string(limits::kMaxGrades)}) +
           "\n");
      continue;
    }
    std::string prompt =
        fill(_("%1/%2 %3 (%4) %5: "), {seat, total, name, id, shownText(gradeName(details, slot))});
    for (;;) {
      show(prompt);
      std::string line;
      LineStatus status = nextAnswer(answers, typed, line);
      if (EntryEnd end{}; stopped(status, end)) {
        // Grades appended so far stay in students; the caller must not save them on this result.
        return end;
      }
      // A line too long gets the same default value that gradeAnswer returns for text it refuses.
      GradeAnswer answer = status == LineStatus::kLine ? gradeAnswer(line) : GradeAnswer{};
      if (answer.kind == GradeAnswer::Kind::kRefused) {
        show(refusal + "\n");
        continue;
      }
      // Only a grade the student took is counted. A skip also leaves the loop, for the next
      // student.
      if (answer.kind == GradeAnswer::Kind::kGrade && student.appendGrade(answer.grade)) {
        ++added;
      }
      break;
    }
  }
  return EntryEnd::kAnswered;
}

EntryEnd askToSave(std::size_t added, AnswerLines& answers, bool typed, bool& save) {
  show(translatedCount("%1 grade to add.", "%1 grades to add.", added) + "\n");
  for (;;) {
    show(_("Save? (y/n) "));
    std::string line;
    LineStatus status = nextAnswer(answers, typed, line);
    if (EntryEnd end{}; stopped(status, end)) {
      return end;
    }
    // Only the exact letters count: "Y", "yes" or an empty line asks again. save is left untouched
    // when the input stops first.
    if (status == LineStatus::kLine && (line == "y" || line == "n")) {
      save = line == "y";
      return EntryEnd::kAnswered;
    }
    show(std::string(_("answer y or n")) + "\n");
  }
}
