#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A class's own details, which the database file has no room for: what a
// page prints at its head, the names of the grades, and the weights of the
// term grade. gradebook-tool keeps them in a text file beside the database;
// the interactive programs never read or write it. Every text is UTF-8, and
// a detail that is absent is empty, so that a class without details looks
// as one always has.
struct ClassDetails {
  std::string school;
  std::string term;
  std::string subject;
  std::string teacher;
  std::vector<std::string> gradeNames;  // grades 1, 2, ...: at most limits::kMaxGrades
  std::vector<int32_t> weights;         // none, or one for each named grade
};

// The heading of grade `slot` (counted from 0): its name, or 成績N.
std::string gradeName(const ClassDetails& details, std::size_t slot);
