#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "records/student.h"

class TextCoder;

// What loads from a database file but will bite when the program uses it.

// One line per finding, in table order, each starting "student K: " with K
// counted from 1: grades outside 0 to 100, names and IDs that are empty,
// hold a byte that ends a word, or are not valid Big5, and names used by an
// earlier student. The students are read with their texts whole
// (StoredText::kWhole): a zero byte inside a name or ID is said with the
// bytes after it, which the programs drop (unless they are all zero bytes,
// padding that loses nothing), and the rest is judged on what they keep.
std::vector<std::string> tableWarnings(std::span<const std::unique_ptr<Student>> students);
// The same with the caller's converter, for many files in a row.
std::vector<std::string> tableWarnings(std::span<const std::unique_ptr<Student>> students,
                                       TextCoder& coder);
