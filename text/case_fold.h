#pragma once

#include <memory>
#include <string>
#include <string_view>

// Texts compared without regard to case, as a file system that ignores case
// compares names (NTFS, FAT, the usual USB stick): by the system's own case
// tables, never by a table of this program's. Each character is taken to
// upper case and then to lower case, so that characters with one capital
// but two small forms (Σ, σ, ς) or two capitals (K, the Kelvin sign K) meet.
class CaseFolder {
 public:
  // On POSIX, the C.UTF-8 locale's tables (the C locale's, ASCII alone,
  // when the system lacks it); on Windows, the invariant locale's, which
  // NTFS's table of capitals comes from.
  CaseFolder();
  ~CaseFolder();
  CaseFolder(const CaseFolder&) = delete;
  CaseFolder& operator=(const CaseFolder&) = delete;

  // The key of a UTF-8 text: two texts have equal keys when they are equal
  // without regard to case. A byte that is not UTF-8 stays itself, apart
  // from every character.
  std::u32string key(std::string_view utf8);

 private:
  // One character, upper then lower case; itself when it has no case.
  char32_t fold(char32_t character);

  struct State;
  std::unique_ptr<State> state_;
};
