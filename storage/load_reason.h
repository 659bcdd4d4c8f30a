#pragma once

#include <cstdint>

// Why a database file did not load, as a code with the numbers that go
// with it: storage says which rule refused the file, and each program puts
// that in words of its own.

enum class LoadReason : uint8_t {
  kNone,           // nothing refused the file
  kSystemError,    // the system refused to open or read it: its error number says why
  kFolder,         // the name is a folder
  kNotRegular,     // the name is a FIFO, a device, a socket or the like
  kCutOff,         // the file ends inside a field `width` bytes wide
  kStudentCount,   // the student count `value` is not between `least` and `most`
  kGradeCount,     // a grade count `value` is not between `least` and `most`
  kGradesCutOff,   // a grade count `value` announces more bytes than the file has left
  kLengthTooLong,  // a length `value` is more than the bytes left in the file
};

// A reason with its numbers; those it does not use stay 0.
struct WhyNotLoaded {
  LoadReason code = LoadReason::kNone;
  int64_t value = 0;  // the count or length that was refused
  int32_t least = 0;  // the bounds of a count
  int32_t most = 0;
  uint32_t width = 0;  // the width in bytes of the field the end cuts off

  bool operator==(const WhyNotLoaded&) const = default;
};
