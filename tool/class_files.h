#pragma once

#include <span>
#include <string>
#include <vector>

// The classes that a command's database files give (export, stats,
// report): each file's class name as class_name.h has it, checked before
// any file is read, so that two files never become one class.

class TextCoder;

// A class's name as messages show it: quoted, and shown as shown_text.h
// shows text.
std::string shownClass(const std::string& name);

enum class ClassUse {
  kShown,    // a heading or a row of a table (stats, report)
  kCsvCell,  // the 班級 cell of a CSV of several classes, which import reads
};

// The class name of each of `databases`, in their order, into `names`.
// kExitDone, or kExitRefused after saying what is wrong with every file:
// two files that give one class (both named); for kCsvCell also a file's
// name that is neither UTF-8 nor Big5, and a class that import would
// refuse (classNameFault).
int classNamesOf(std::span<char* const> databases, ClassUse use, std::vector<std::string>& names,
                 TextCoder& coder);
