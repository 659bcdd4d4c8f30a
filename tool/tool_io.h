#pragma once

#include <string>
#include <string_view>

#include "storage/database_file.h"

// What every command of gradebook-tool shares: exit statuses, messages on
// standard error, whole files in and out, and loading a database file with
// the message that goes with each way it can fail.

inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;  // the data was refused; nothing was written
inline constexpr int kExitTrouble = 2;  // usage error, or a file that cannot be used

// Writes "gradebook-tool: MESSAGE" and a line end to standard error.
void say(std::string_view message);

// Writes the bytes to the descriptor; false, with errno set, when it could not.
bool writeAll(int fd, std::string_view bytes);

enum class ReadStatus { kRead, kCannotRead, kTooLarge };

// Reads the whole named file, or standard input for "-". On kCannotRead,
// `why` says why.
ReadStatus readWholeFile(const std::string& name, std::size_t limit, std::string& bytes,
                         std::string& why);

// Loads a database file for a command. On failure it has said why and gives
// the exit status: kExitTrouble when the file cannot be opened, kExitRefused
// when it is damaged; kExitDone when the students are loaded.
int loadDatabase(const std::string& name, StudentList& students);

// Saves an image through the crash-safe save. On failure it has said why and
// gives kExitTrouble.
int saveFile(const std::string& name, std::string_view image);

// The reason a load could not open a file: errno's text, or what else was
// wrong. Call right after readDatabaseFile, with errno cleared before it.
std::string cannotOpenReason(int savedErrno);
