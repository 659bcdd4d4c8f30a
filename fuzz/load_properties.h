#pragma once

#include <string>
#include <string_view>

// What must hold for any bytes the loader is given, checked by the load
// fuzzer on every input and by a test over the fuzzer's saved corpus.
//
// The bytes are decoded from memory and, as the programs load them, from a
// file reloaded into a table by name; the two must agree on the students
// and on where and why a damaged file goes wrong, and a file that does not
// load must leave the table as it was. A decoded table stays within its
// limits (students, grades, names that end at their zero byte), encodes to
// no more bytes than it came from, and its image decodes again and encodes
// back to the same bytes.
class LoadProperties {
 public:
  // The file loads go through the named file, which is made (or emptied)
  // and kept open for writing each input into it.
  explicit LoadProperties(std::string fileName);
  ~LoadProperties();
  LoadProperties(const LoadProperties&) = delete;
  LoadProperties& operator=(const LoadProperties&) = delete;

  // The first property the bytes break, in English; empty when all hold.
  // The file's load (some syscalls) runs only when `throughFile`.
  std::string firstViolation(std::string_view bytes, bool throughFile = true);

 private:
  std::string fileName_;
  int file_ = -1;  // the named file, open for writing
};
