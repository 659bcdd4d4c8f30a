#pragma once

#include <span>
#include <string>
#include <string_view>

#include "storage/database_file.h"
#include "storage/file_replace.h"

// What every command of gradebook-tool shares: exit statuses, messages on
// standard error, whole files in and out, and loading a database file with
// the message that goes with each way it can fail.

inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;  // the data was refused; nothing was written
inline constexpr int kExitTrouble = 2;  // usage error, or a file that cannot be used
// check: every file loads, and one has warnings. Below refused and trouble
// in rank, whatever its number: a command over several files gives 2 when
// any is trouble, else 1 when any is refused, else 3 when any has warnings.
inline constexpr int kExitWarned = 3;

// Writes "gradebook-tool: MESSAGE" and a line end to standard error.
void say(std::string_view message);

// Writes the bytes to the descriptor, waiting where it is non-blocking (a
// console on Windows gets the characters: console_text.h); false when it
// could not.
bool writeAll(int fd, std::string_view bytes);

enum class ReadStatus { kRead, kCannotRead, kTooLarge };

// Reads the whole named file, or standard input for "-". On kCannotRead,
// `why` says why.
ReadStatus readWholeFile(const std::string& name, std::size_t limit, std::string& bytes,
                         std::string& why);

// Reads a database file within the program's limit on students; names and
// IDs end at a zero byte, as in the programs, unless kept whole for a check.
LoadResult readDatabase(const std::string& name, StudentList& students,
                        StoredText texts = StoredText::kToZeroByte);

// What a command says about a load, and the exit status it gives: kExitDone
// for a file that loaded, with nothing said; kExitTrouble for one that
// cannot be opened or read, said on standard error; kExitRefused for a
// damaged one, said as "NAME: damaged at byte OFFSET: REASON" on standard
// error, or added to `damageLines` as a line when they are given.
int reportLoad(const std::string& name, const LoadResult& result,
               std::string* damageLines = nullptr);

// readDatabase with reportLoad, for a command that needs the students.
int loadDatabase(const std::string& name, StudentList& students);

// What writing to `output` would replace: one of the `inputs` (the same file
// by device and inode, under whatever name), another file that loads as a
// database, or neither. Only a regular file is read, so that a FIFO or a
// device never is.
enum class DatabaseAt { kNone, kInput, kOther };
DatabaseAt databaseAt(const std::string& output, std::span<char* const> inputs);

// Saves an image through the crash-safe save: a database, or plain
// contents such as a CSV. Given a load's sighting, nothing is written when
// the name no longer holds what the load found there. On failure it has
// said why and gives kExitTrouble.
int saveFile(const std::string& name, std::string_view image, FileKind kind,
             FileSighting* sighting = nullptr);

// Saves a database image over the file that a load saw (its sighting, from
// the LoadResult), through the crash-safe save: when the name no longer
// holds what the load found there, nothing is written. On failure it has
// said why and gives kExitTrouble.
int saveLoadedDatabase(const std::string& name, std::string_view image, FileSighting& sighting);

// Saves each class's database image in `folder` through
// replaceFilesTogether: every file is prepared before any is put in place.
// A file that cannot be prepared, or that only an in-place write could
// save, is said, with a note that no class changed; a file that cannot be
// put in place is said, with a note that the others were. kExitDone, or
// kExitTrouble after saying why.
int saveClassesTogether(const std::string& folder, std::span<const FileImage> classes);

// Writes the text to standard output; false, after saying so, when it
// cannot.
bool writeStandardOutput(std::string_view text);

// Writes a command's whole result to the file `output` (through saveFile,
// as plain contents), or to standard output when `output` is null; the exit
// status, after saying why when it failed.
int writeOutput(const char* output, std::string_view text);
