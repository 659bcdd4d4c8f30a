#pragma once

#include <string>
#include <string_view>

// What must hold for any bytes the loader is given, checked by the load
// fuzzer on every input and by a test over the fuzzer's saved corpus.
//
// The bytes are decoded from memory, and from a file both with its size
// known and read like a pipe (size unknown); the three must agree. A decoded
// table stays within its limits (students, grades, names that end at their
// zero byte), encodes to no more bytes than it came from, and its image
// decodes again and encodes back to the same bytes.
class LoadProperties {
 public:
  LoadProperties();
  ~LoadProperties();
  LoadProperties(const LoadProperties&) = delete;
  LoadProperties& operator=(const LoadProperties&) = delete;

  // The first property the bytes break, in English; empty when all hold.
  // The file decodes (some syscalls each) run only when `throughFile`.
  std::string firstViolation(std::string_view bytes, bool throughFile = true);

 private:
  int file_ = -1;  // a file in memory that holds the bytes for the file decodes
};
