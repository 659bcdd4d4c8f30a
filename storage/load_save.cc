// The table's load and save: the database file read or written whole, and
// the messages for a file that cannot be used.

#include <span>

#include "app/student_database.h"
#include "console/console.h"
#include "storage/database_file.h"
#include "storage/file_replace.h"
#include "storage/file_texts.h"

using namespace file_texts;

void StudentDatabase::load(const std::string& fileName) {
  StudentList loaded;
  switch (readDatabaseFile(console_.fileSystemName(fileName), MAX_STUDENTS, loaded)) {
    case LoadStatus::kCannotOpen:
      console_.writeText(kCannotOpenStart);
      console_.writeText(fileName);
      console_.writeText(kCannotReadEnd);
      return;
    case LoadStatus::kDamaged:
      console_.writeText(kDamagedStart);
      console_.writeText(fileName);
      console_.writeText(kDamagedEnd);
      return;
    case LoadStatus::kLoaded:
      break;
  }
  for (auto& slot : students_) {
    slot.reset();
  }
  studentCount_ = static_cast<int32_t>(loaded.size());
  std::move(loaded.begin(), loaded.end(), students_.begin());
}

bool StudentDatabase::save(const std::string& fileName) {
  std::string image =
      encodeDatabase(std::span(students_.data(), static_cast<std::size_t>(studentCount_)));
  switch (replaceFileContents(console_.fileSystemName(fileName), image)) {
    case SaveStatus::kSaved:
      return true;
    case SaveStatus::kCannotOpen:
      console_.writeText(kCannotOpenStart);
      console_.writeText(fileName);
      console_.writeText(kCannotSaveEnd);
      return false;
    case SaveStatus::kWriteFailed:
      console_.writeText(kSaveFailedStart);
      console_.writeText(fileName);
      console_.writeText(kSaveFailedEnd);
      return false;
  }
  return false;
}
