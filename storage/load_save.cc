// The table's load and save: the database file read or written whole, and
// the messages for a file that cannot be used.

#include <array>
#include <span>

#include "app/student_database.h"
#include "console/console.h"
#include "storage/database_file.h"
#include "storage/file_replace.h"
#include "storage/file_texts.h"

using namespace file_texts;

namespace {
constexpr std::size_t kImageRoom = 16384;
}  // namespace

void StudentDatabase::load(const std::string& fileName) {
  // The table's students take the file's when it loads, and are left as
  // they are when it does not.
  LoadResult loaded =
      reloadDatabaseFile(console_.fileSystemName(fileName), MAX_STUDENTS, students_, studentCount_);
  sighting_ = loaded.sighting;
  switch (loaded.status) {
    case LoadStatus::kCannotOpen:
      console_.writeText(kCannotOpenStart);
      console_.writeText(fileName);
      console_.writeText(kCannotReadEnd);
      return;
    case LoadStatus::kDamaged:
    case LoadStatus::kReadFailed:
      console_.writeText(kDamagedStart);
      console_.writeText(fileName);
      console_.writeText(kDamagedEnd);
      return;
    case LoadStatus::kLoaded:
      return;
  }
}

bool StudentDatabase::save(const std::string& fileName) {
  // A full table of everyday names fits on the stack; a bigger image spills
  // to the heap.
  std::array<char, kImageRoom> room;
  ByteWriter image(room);
  encodeDatabase(std::span(students_.data(), static_cast<std::size_t>(studentCount_)), image);
  switch (replaceFileContents(console_.fileSystemName(fileName), image.image(), FileKind::kDatabase,
                              &sighting_)
              .status) {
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
    case SaveStatus::kInPlaceFailed:
      console_.writeText(kSaveFailedStart);
      console_.writeText(fileName);
      console_.writeText(kInPlaceFailedEnd);
      return false;
    case SaveStatus::kChangedSince:
      console_.writeText(kChangedStart);
      console_.writeText(fileName);
      console_.writeText(kChangedEnd);
      return false;
  }
  return false;
}
