/*
 * Derives a class name from each database path and finds names that cannot be used together. Each
 * path goes through classNameOf, then, for a CSV, through cellProblem, and last into a
 * ClassNameSet that remembers which file brought a class first. A problem is said at once and the
 * loop goes on, so one run reports them all.
 */
#include "tool/class_files.h"

#include "tool/class_name.h"
#include "tool/file_name_text.h"
#include "tool/shown_text.h"
#include "tool/text_coding.h"
#include "tool/tool_io.h"
#include "tool/translation.h"

// Appended piece by piece: GCC 12 takes "..." + std::string for an
// overlapping copy (GCC bug 105651).
std::string shownClass(const std::string& name) {
  std::string shown = "\"";
  shown += shownText(name);
  shown += '"';
  return shown;
}

namespace {

// What is wrong with one file's class in a CSV cell; "" when nothing is.
std::string cellProblem(const FileClassName& fileClass) {
  // Tested first because the replaced name is valid UTF-8, which classNameFault could accept.
  if (!fileClass.text) {
    return _("the file's name is neither UTF-8 nor Big5, so the CSV cannot name its class");
  }
  ClassNameFault fault = classNameFault(fileClass.name);
  if (fault == ClassNameFault::kNone) {
    return "";
  }
  return fill(_("%1, so a CSV that holds it could not be imported"),
              {classNameFaultText(fault, fileClass.name, shownClass(fileClass.name))});
}

}  // namespace

int classNamesOf(std::span<char* const> databases, ClassUse use, std::vector<std::string>& names,
                 TextCoder& coder) {
  names.clear();
  ClassNameSet classes;
  int status = kExitDone;
  for (std::size_t i = 0; i < databases.size(); ++i) {
    FileClassName fileClass = classNameOf(databases[i], coder);
    // Kept even when refused below, so that names[i] belongs to databases[i] and *earlier indexes
    // both.
    names.push_back(fileClass.name);
    if (std::string problem = use == ClassUse::kCsvCell ? cellProblem(fileClass) : "";
        !problem.empty()) {
      say(shownFileName(databases[i]) + ": " + problem);
      status = kExitRefused;
    }
    // The set keeps the first index: for 3A, 3a, 3A, both later files are reported against file 0.
    std::optional<std::size_t> earlier = classes.add(fileClass.name, i);
    if (!earlier) {
      continue;
    }
    const std::string& earlierName = names[*earlier];
    // a/3A.db and b/3A.db take the first message; 3A.db and 3a.db the second, which shows both
    // spellings.
    say(earlierName == fileClass.name
            ? fill(_("%1 and %2 are both the class %3; rename one of them"),
                   {shownFileName(databases[*earlier]), shownFileName(databases[i]),
                    shownClass(fileClass.name)})
            : fill(_("%1 and %2 are the classes %3 and %4, which differ only in case and so "
                     "are one; rename one of them"),
                   {shownFileName(databases[*earlier]), shownFileName(databases[i]),
                    shownClass(earlierName), shownClass(fileClass.name)}));
    status = kExitRefused;
  }
  return status;
}
