/*
 * Lists what is wrong with the stored names, IDs and grades as translated sentences, leaving the
 * students unchanged. Each student's findings gather in a list of their own, in the order name,
 * repeated name, ID, grades, and receive the student's number only when they move to the final
 * list. Numbers shown to the user count from 1.
 */
#include "tool/check_report.h"

#include <string_view>

#include "console/input_rules.h"
#include "records/limits.h"

#include "tool/field_messages.h"
#include "tool/shown_text.h"
#include "tool/text_coding.h"
#include "tool/translation.h"
#include "tool/word_rules.h"

namespace {

// Findings about a name or ID as stored, without the "student K: " in
// front: what the programs drop of it after its first zero byte, then what
// they keep as they would take it. Zero bytes at the end are padding, and
// dropping them loses nothing.
void textWarnings(std::string_view stored, const FieldMessages& messages, TextCoder& coder,
                  std::vector<std::string>& found) {
  std::string_view big5 = input_rules::wordText(stored);
  std::string_view dropped = stored.substr(big5.size());
  // Trims the padding: for AB, a zero byte, CD and two more zero bytes, this leaves the zero byte
  // and CD, reported as 2 bytes. When all are zeros, find_last_not_of gives npos, and adding 1
  // wraps to 0, so nothing is left.
  dropped = dropped.substr(0, dropped.find_last_not_of('\0') + 1);
  if (!dropped.empty()) {
    dropped.remove_prefix(1);  // the zero byte that ends the text
    found.push_back(
        fill(translated(messages.cutShort), {translatedCount("%1 byte", "%1 bytes", dropped.size()),
                                             shownText(coder.big5Text(dropped))}));
  }
  // A text that starts with a zero byte can get both findings, cut short and empty.
  if (big5.empty()) {
    found.emplace_back(translated(messages.empty));
    return;
  }
  std::string_view ending = firstWordEnd(big5);
  if (!ending.empty()) {
    found.push_back(fill(translated(messages.holds), {translated(std::string(ending).c_str())}));
  }
  // Only whether the conversion succeeds matters; its output is thrown away.
  std::string ignored;
  if (!coder.big5ToUtf8(big5, ignored)) {
    found.emplace_back(translated(messages.notBig5));
  }
}

}  // namespace

std::vector<std::string> tableWarnings(std::span<const std::unique_ptr<Student>> students) {
  TextCoder coder;
  return tableWarnings(students, coder);
}

std::vector<std::string> tableWarnings(std::span<const std::unique_ptr<Student>> students,
                                       TextCoder& coder) {
  std::vector<std::string> warnings;
  for (std::size_t i = 0; i < students.size(); ++i) {
    const Student& student = *students[i];
    std::vector<std::string> found;
    textWarnings(student.name(), kNameMessages, coder, found);
    std::string_view name = input_rules::wordText(student.name());
    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      // Compares the names as cut by wordText, so two that differ only in the dropped bytes count
      // as the same, as do two empty ones. The search stops at the first match: if students 1, 2
      // and 3 share a name, both 2 and 3 are reported against 1.
      if (input_rules::wordText(students[earlier]->name()) == name) {
        found.push_back(fill(_("the name is that of student %1, and only that one can be reached"),
                             {std::to_string(earlier + 1)}));
        break;
      }
    }
    textWarnings(student.studentId(), kIdMessages, coder, found);
    std::span<const int32_t> grades = student.gradeList().grades();
    for (std::size_t slot = 0; slot < grades.size(); ++slot) {
      if (!limits::gradeInRange(grades[slot])) {
        found.push_back(fill(_("grade %1 is %2, outside 0 to 100"),
                             {std::to_string(slot + 1), std::to_string(grades[slot])}));
      }
    }
    for (std::string& finding : found) {
      warnings.push_back(fill(_("student %1: %2"), {std::to_string(i + 1), finding}));
    }
  }
  return warnings;
}
