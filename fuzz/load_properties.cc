/*
 * Checks one input at a time and reports the first broken rule as a text, empty when none is. The
 * in-memory checks come first; on request the bytes are then written through the descriptor opened
 * by the constructor and reloaded by name into a fresh table. The image encoded from the memory
 * decode is the reference for both the second decode and the file's students. Name and descriptor
 * must go on meaning the same file, so it may not be deleted or replaced between calls.
 */
#include "fuzz/load_properties.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "app/student_database.h"
#include "records/grade_list.h"
#include "records/student.h"
#include "storage/database_file.h"

namespace {

constexpr int32_t kMaxStudents = StudentDatabase::MAX_STUDENTS;

const char* limitViolation(const StudentList& students) {
  if (students.size() > static_cast<std::size_t>(kMaxStudents)) {
    return "more students than the limit";
  }
  for (const auto& student : students) {
    if (student == nullptr) {
      return "an empty slot";
    }
    int32_t count = student->gradeList().count();
    if (count < 0 || count > GradeList::MAX_GRADES) {
      return "grade count beyond the limit";
    }
    if (student->name().find('\0') != std::string::npos ||
        student->studentId().find('\0') != std::string::npos) {
      return "a name or ID goes on past its zero byte";
    }
    // Short names sit in the string's built-in buffer, which has spare room by nature, so just
    // larger capacities must match the size. Where an empty string has room for 15 bytes, a
    // 10-byte name passes, while a 40-byte name with capacity 60 does not.
    if (student->name().capacity() > std::string().capacity() &&
        student->name().capacity() != student->name().size()) {
      return "a name keeps room it does not use";
    }
  }
  return nullptr;
}

// A table as the program keeps it, holding one student that a file which
// does not load must leave in place.
struct Table {
  Table() { slots[0] = std::make_unique<Student>("kept", "K"); }

  std::array<std::unique_ptr<Student>, kMaxStudents> slots;
  int32_t count = 1;
};

// Where the file's load and the decode in memory disagree, or the table
// was changed by a file that did not load.
const char* fileViolation(const Table& table, const LoadResult& fromFile,
                          const LoadResult& fromMemory, const std::string& image,
                          std::size_t size) {
  // Tested before the comparison, so that trouble with the file itself is not reported as a
  // disagreement between the decoders.
  if (fromFile.status == LoadStatus::kReadFailed || fromFile.status == LoadStatus::kCannotOpen) {
    return "the file could not be read";
  }
  if (fromFile.status != fromMemory.status || fromFile.offset != fromMemory.offset ||
      fromFile.why != fromMemory.why) {
    return "file and memory disagree on the result";
  }
  if (fromFile.size != static_cast<int64_t>(size)) {
    return "the file's size is not the input's";
  }
  // Covers the slots in use and no more: those past the count may be null.
  std::span<const std::unique_ptr<Student>> loaded(table.slots.data(),
                                                   static_cast<std::size_t>(table.count));
  if (fromFile.status != LoadStatus::kLoaded) {
    return table.count == 1 && table.slots[0]->name() == "kept"
               ? nullptr
               : "a file that did not load changed the table";
  }
  return encodeDatabase(loaded) == image ? nullptr : "file and memory give different students";
}

}  // namespace

// Opens by the member, since the parameter has been moved from; this relies on fileName_ being
// declared before file_. A failed open leaves a negative descriptor, reported by the first check
// that needs the file.
LoadProperties::LoadProperties(std::string fileName)
    : fileName_(std::move(fileName)),
      file_(::open(fileName_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}

LoadProperties::~LoadProperties() {
  if (file_ >= 0) {
    ::close(file_);
  }
}

std::string LoadProperties::firstViolation(std::string_view bytes, bool throughFile) {
  StudentList students;
  LoadResult memory = decodeDatabase(bytes, kMaxStudents, students);
  bool ok = memory.status == LoadStatus::kLoaded;
  if (!ok && !students.empty()) {
    return "a refused file left students";
  }
  if (const char* broken = limitViolation(students)) {
    return broken;
  }
  // A refused input gives the image of an empty list, which fileViolation never reaches, as it
  // returns earlier for a file that did not load.
  std::string image = encodeDatabase(students);
  if (ok && image.size() > bytes.size()) {
    return "the image is longer than its source";
  }
  if (ok) {
    StudentList again;
    if (decodeDatabase(image, kMaxStudents, again).status != LoadStatus::kLoaded ||
        encodeDatabase(again) != image) {
      return "an encoded image does not decode to itself";
    }
  }
  if (!throughFile) {
    return {};
  }
  // Emptied first, or a 40-byte input after a 100-byte one would keep 60 old bytes. Writing at
  // offset 0 makes the descriptor's position irrelevant, and a short write counts as a failure.
  if (file_ < 0 || ::ftruncate(file_, 0) != 0 ||
      ::pwrite(file_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return "the input file cannot be written";
  }
  Table table;
  LoadResult fromFile = reloadDatabaseFile(fileName_, kMaxStudents, table.slots, table.count);
  const char* broken = fileViolation(table, fromFile, memory, image, bytes.size());
  return broken != nullptr ? broken : std::string();
}
