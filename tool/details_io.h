#pragma once

#include <string>

#include "storage/database_file.h"
#include "storage/file_sighting.h"
#include "tool/class_details.h"

// Loading a class's details file (class_details_file.h) with the messages
// that go with it, for every command that reads a database.

// The details beside `database` into `details`: kExitDone, with none when
// there is no such file; kExitRefused after saying each problem as
// "FILE:LINE: PROBLEM", or that the file is too large; kExitTrouble after
// saying why it cannot be opened or read. The file is opened by the load
// rules of a database (storage/database_source.h): no FIFO or device, no
// link another user planted. With `sighting`, what the name held then (a
// missing file too), for a save that must not write over a change made
// since.
int loadDetails(const std::string& database, ClassDetails& details,
                FileSighting* sighting = nullptr);

// The database (loadDatabase of tool_io.h) and then the details beside it,
// each saying its own problems; the status of the first load that fails.
int loadClass(const std::string& database, StudentList& students, ClassDetails& details,
              FileSighting* sighting = nullptr);

// What the name of the details file beside `database` holds now, looked
// at as loadDetails looks at it.
FileSighting detailsSighting(const std::string& database);
