/*
 * Heads a grade column, falling back to 成績 when its name is empty or past the list.
 */
#include "tool/class_details.h"

std::string gradeName(const ClassDetails& details, std::size_t slot) {
  if (slot < details.gradeNames.size() && !details.gradeNames[slot].empty()) {
    return details.gradeNames[slot];
  }
  return "成績" + std::to_string(slot + 1);
}
