#pragma once

#include <cstdint>
#include <string>

// The names a save gives files of its own while it writes them: random, so
// that another user cannot guess the next one and plant a file under it.

// `.gradebook-` with 16 random hex digits and `.tmp`: the only names a save
// ever gives a file of its own, so that a leftover is known by its name.
std::string temporaryName();

// 64 bits that another user cannot guess: from the system's random source,
// or, where it has none to give at once, mixed from the time, the process
// and the call. Never waits for the random source to fill.
std::uint64_t unguessableBits();
