#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/student.h"
#include "storage/coding.h"
#include "storage/file_sighting.h"
#include "storage/load_reason.h"

// The layout of a whole database file: a little-endian student count, then
// that many student records in table order. No header, no padding.

using StudentList = std::vector<std::unique_ptr<Student>>;

// The image of a table, to be written as it stands.
std::string encodeDatabase(std::span<const std::unique_ptr<Student>> students);
// The same image, put into `out`: with room of the caller's, a save of a
// small table needs no allocation for it.
void encodeDatabase(std::span<const std::unique_ptr<Student>> students, ByteWriter& out);

enum class LoadStatus { kLoaded, kCannotOpen, kDamaged, kReadFailed };

// What a load found, whichever way it ended.
struct LoadResult {
  LoadStatus status = LoadStatus::kLoaded;
  // kLoaded: the bytes the records take (any after them are ignored);
  // kDamaged: where the first wrong field starts; kReadFailed: where the
  // field that could not be read starts.
  uint64_t offset = 0;
  // Why it did not load: kSystemError for kReadFailed, and for kCannotOpen
  // with systemError set.
  WhyNotLoaded why;
  // kCannotOpen, kReadFailed: the system's error number; 0 when a load
  // rule refused the file (storage/database_source.h).
  int systemError = 0;
  // The size of the file once it is open, or of the bytes in memory; -1
  // for a file that could not be opened.
  int64_t size = -1;
  // What a load by name found under the name, whichever way it ended
  // (storage/database_source.h); nothing for bytes in memory.
  FileSighting sighting;
};

// Decodes a database image held in memory. Anything but kLoaded leaves
// `students` empty; a table of more than `maxStudents` students, and counts
// and lengths that reach past the end, are kDamaged. Bytes after the last
// record are ignored. A name or ID ends at its first zero byte, as in the
// programs, unless `texts` says to keep it whole (for a check).
LoadResult decodeDatabase(std::string_view bytes, int32_t maxStudents, StudentList& students,
                          StoredText texts = StoredText::kToZeroByte);

// Opens the named file by the load rules (storage/database_source.h), and
// reads and decodes it as decodeDatabase does, in one buffered pass.
LoadResult readDatabaseFile(const std::string& fileName, int32_t maxStudents, StudentList& students,
                            StoredText texts = StoredText::kToZeroByte);

// As readDatabaseFile, for a table that must stay as it is when the file
// cannot be loaded: the first `count` of `table`'s slots hold its students,
// and they are replaced (and `count` changed) only on kLoaded. `table` must
// have room for `maxStudents`.
LoadResult reloadDatabaseFile(const std::string& fileName, int32_t maxStudents,
                              std::span<std::unique_ptr<Student>> table, int32_t& count);
