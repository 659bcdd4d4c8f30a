#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "records/student.h"
#include "storage/coding.h"

// The layout of a whole database file: a little-endian student count, then
// that many student records in table order. No header, no padding.

using StudentList = std::vector<std::unique_ptr<Student>>;

// The image of a table, to be written as it stands.
std::string encodeDatabase(std::span<const std::unique_ptr<Student>> students);
// The same image, put into `out`: with room of the caller's, a save of a
// small table needs no allocation for it.
void encodeDatabase(std::span<const std::unique_ptr<Student>> students, ByteWriter& out);

// Fills `students` from the reader. False, with `students` empty, when the
// bytes do not hold a database of at most `maxStudents` students whose counts
// and lengths stay inside the file. Bytes after the last record are ignored.
bool decodeDatabase(ByteReader& in, int32_t maxStudents, StudentList& students);

enum class LoadStatus { kLoaded, kCannotOpen, kDamaged };

// What a load found, for a tool that explains a file.
struct LoadReport {
  uint64_t damagedAt = 0;   // kDamaged: where the first wrong field starts
  std::string reason;       // kDamaged: what is wrong with it; kCannotOpen: why, in English
  uint64_t bytesUsed = 0;   // kLoaded: the bytes the records take
  int64_t fileSize = -1;    // the file's size, once it is open
  bool readFailed = false;  // kDamaged: a read failed, the bytes may be fine
};

// Opens, reads and decodes the named file in one buffered pass. `report`,
// when given, is filled once the file is open (only its reason when not).
//
// The name is walked as a save walks it (storage/safe_path.h): in a sticky
// folder that everyone may write, a symbolic link is followed, and a
// regular file read, only when it belongs to the folder's owner or to the
// loading user. Only a regular file is read: a folder, FIFO, device or
// socket is kCannotOpen, and is not even opened, so that a load never
// waits.
LoadStatus readDatabaseFile(const std::string& fileName, int32_t maxStudents, StudentList& students,
                            LoadReport* report = nullptr);

// As readDatabaseFile, for a table that must stay as it is when the file
// cannot be loaded: the first `count` of `table`'s slots hold its students,
// and they change (as does `count`) only on kLoaded. A file that fits the
// reader's buffer is checked whole first and then decoded into the Student
// objects the table already has, so a reload allocates and frees nothing
// for them. `table` must have room for `maxStudents`.
LoadStatus reloadDatabaseFile(const std::string& fileName, int32_t maxStudents,
                              std::span<std::unique_ptr<Student>> table, int32_t& count,
                              LoadReport* report = nullptr);
