#pragma once

// Fixtures shared by the micro-benchmarks: input held in an anonymous memory
// file, output to /dev/null, a private temporary folder, and a full table of
// students with Big5 names.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "app/student_database.h"

namespace bench {

// Owns a file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Input bytes in an anonymous memory file: the console reads it like a file
// on standard input, a delivery of at most 512 bytes per read.
class MemoryInput {
 public:
  explicit MemoryInput(std::string_view bytes) : fd_(::memfd_create("bench-input", MFD_CLOEXEC)) {
    std::string_view rest = bytes;
    while (fd_.valid() && !rest.empty()) {
      ssize_t wrote = ::write(fd_.get(), rest.data(), rest.size());
      if (wrote <= 0) {
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    ok_ = fd_.valid() && rest.empty();
  }

  bool ok() const { return ok_; }
  // Back to the first byte; the descriptor to hand to a Console.
  int rewound() const {
    ::lseek(fd_.get(), 0, SEEK_SET);
    return fd_.get();
  }

 private:
  Fd fd_;
  bool ok_ = false;
};

inline Fd openNullDevice() { return Fd(::open("/dev/null", O_RDWR | O_CLOEXEC)); }

// A fresh folder under $GRADEBOOK_BENCH_DIR (default: the system's temporary
// folder), removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("GRADEBOOK_BENCH_DIR");
    std::error_code error;
    std::filesystem::path parent =
        base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path(error);
    std::string pattern = (parent / "gradebook-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~TempFolder() {
    if (!path_.empty()) {
      std::error_code error;
      std::filesystem::remove_all(path_, error);
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Big5 characters for the names: ten family names and ten given-name
// characters.
inline constexpr std::array<std::string_view, 10> kFamilyNames = {
    "\xb3\xaf", "\xaa\x4c", "\xb6\xc0", "\xb1\x69", "\xa7\xf5",  // 陳 林 黃 張 李
    "\xa4\xfd", "\xa7\x64", "\xbc\x42", "\xbd\xb2", "\xb7\xa8",  // 王 吳 劉 蔡 楊
};
inline constexpr std::array<std::string_view, 10> kGivenNames = {
    "\xa7\xd3", "\xa9\xfa", "\xac\xfc", "\xac\xc2", "\xae\x61",  // 志 明 美 玲 家
    "\xbb\xa8", "\xa9\xc9", "\xa7\x67", "\xab\x54", "\xb3\xc7",  // 豪 怡 君 俊 傑
};

// A three-character name (six bytes), different for each index 0..99.
inline std::string studentName(int index) {
  auto pick = [](int i) { return static_cast<std::size_t>(i % 10); };
  return std::string(kFamilyNames[pick(index / 10)]) + std::string(kGivenNames[pick(index)]) +
         std::string(kGivenNames[pick(index * 3 + index / 10)]);
}

// An eight-byte student ID such as B1100042.
inline std::string studentId(int index) {
  std::string digits = std::to_string(100000 + index);
  return "B11" + digits.substr(1);
}

inline int32_t studentGrade(int index, int slot) { return 55 + (index * 7 + slot * 13) % 46; }

// Fills an empty table with MAX_STUDENTS students of six grades each.
inline void fillDatabase(StudentDatabase& database, Console& console) {
  for (int index = 0; index < StudentDatabase::MAX_STUDENTS; ++index) {
    database.addStudent(studentName(index), studentId(index));
    Student& student = database.student(index);
    for (int slot = 0; slot < GradeList::MAX_GRADES; ++slot) {
      student.addGrade(studentGrade(index, slot), console);
    }
  }
}

}  // namespace bench
