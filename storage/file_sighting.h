#pragma once

#include <cstdint>

#include "storage/file_system.h"

// What a session saw under a database file's name when it last loaded or
// saved it, so that its next save can tell whether someone else changed,
// replaced, made or removed the file since (storage/file_replace.h).
struct FileSighting {
  enum class Seen : std::uint8_t {
    kNothing,  // not looked at as a file: the save checks nothing
    kMissing,  // no entry under the name
    kFile,     // a regular file of `identity`
  };
  Seen seen = Seen::kNothing;
  file_system::Identity identity;
};
