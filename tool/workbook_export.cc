#include "tool/workbook_export.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tool/class_files.h"
#include "tool/class_sheet.h"
#include "tool/details_io.h"
#include "tool/file_name_text.h"
#include "tool/private_folder.h"
#include "tool/sheet_names.h"
#include "tool/text_coding.h"
#include "tool/tool_io.h"
#include "tool/translation.h"
#include "tool/workbook.h"

namespace {

// A workbook of a whole school is a few megabytes; anything near this is
// not one of ours.
constexpr std::size_t kMostWorkbookBytes = std::size_t{256} << 20;

// The sheets of the databases, each named as Excel allows and said where
// that is not the class's own name.
int classSheets(std::span<char* const> databases, std::vector<Worksheet>& sheets) {
  TextCoder coder;
  std::vector<std::string> classes;
  if (int status = classNamesOf(databases, ClassUse::kShown, classes, coder); status != kExitDone) {
    return status;
  }
  std::vector<SheetName> names = sheetNames(classes);
  int worst = kExitDone;
  for (std::size_t i = 0; i < databases.size(); ++i) {
    std::string database = databases[i];
    if (names[i].why != SheetRename::kNone) {
      say(fill(_("%1: the class %2 is on the worksheet %3: %4"),
               {shownFileName(database), shownClass(classes[i]), shownClass(names[i].name),
                sheetRenameText(names[i].why)}));
    }
    StudentList students;
    ClassDetails details;
    if (int status = loadClass(database, students, details); status != kExitDone) {
      worst = std::max(worst, status);
      continue;
    }
    Worksheet sheet;
    std::vector<std::string> problems;
    if (!classSheet(students, details, names[i].name, sheet, problems, coder)) {
      for (const std::string& problem : problems) {
        say(shownFileName(database) + ": " + problem);
      }
      worst = std::max(worst, kExitRefused);
      continue;
    }
    sheets.push_back(std::move(sheet));
  }
  return worst;
}

// The workbook's bytes: the library writes it, and its temporary parts,
// in a folder of our own, and it is read back whole.
int workbookBytes(std::span<const Worksheet> sheets, std::string& bytes) {
  PrivateFolder folder = PrivateFolder::make();
  if (!folder.isMade()) {
    say(fill(_("cannot make a private folder for the workbook: %1"),
             {translatedSystemText(std::strerror(folder.error()))}));
    return kExitTrouble;
  }
  std::string file = folder.path() + "/export.xlsx";
  if (std::string why = writeWorkbook(sheets, file, folder.path()); !why.empty()) {
    say(fill(_("cannot write the workbook: %1"), {why}));
    return kExitTrouble;
  }
  std::string why;
  switch (readWholeFile(file, kMostWorkbookBytes, bytes, why)) {
    case ReadStatus::kRead:
      return kExitDone;
    case ReadStatus::kCannotRead:
      say(fill(_("cannot read back the workbook: %1"), {why}));
      return kExitTrouble;
    case ReadStatus::kTooLarge:
      say(fill(_("the workbook is larger than %1 bytes"), {std::to_string(kMostWorkbookBytes)}));
      return kExitTrouble;
  }
  return kExitTrouble;
}

}  // namespace

int exportWorkbook(std::span<char* const> databases, const char* output) {
  std::vector<Worksheet> sheets;
  if (int status = classSheets(databases, sheets); status != kExitDone) {
    return status;
  }
  std::string bytes;
  if (int status = workbookBytes(sheets, bytes); status != kExitDone) {
    return status;
  }
  return writeOutput(output, bytes);
}
