#include "fuzz/load_properties.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "app/student_database.h"
#include "records/grade_list.h"
#include "records/student.h"
#include "storage/coding.h"
#include "storage/database_file.h"

namespace {

constexpr int32_t kMaxStudents = StudentDatabase::MAX_STUDENTS;

const char* limitViolation(const StudentList& students) {
  if (students.size() > static_cast<std::size_t>(kMaxStudents)) {
    return "more students than the limit";
  }
  for (const auto& student : students) {
    if (student == nullptr) {
      return "an empty slot";
    }
    int32_t count = student->gradeList().count();
    if (count < 0 || count > GradeList::MAX_GRADES) {
      return "grade count beyond the limit";
    }
    if (student->name().find('\0') != std::string::npos ||
        student->studentId().find('\0') != std::string::npos) {
      return "a name or ID goes on past its zero byte";
    }
    if (student->name().capacity() > std::string().capacity() &&
        student->name().capacity() != student->name().size()) {
      return "a name keeps room it does not use";
    }
  }
  return nullptr;
}

struct Decoded {
  bool ok = false;
  std::string image;  // the decoded table, encoded again
  uint64_t failedAt = 0;
  bool readError = false;
};

Decoded decode(ByteReader& in) {
  StudentList students;
  Decoded result;
  result.ok = decodeDatabase(in, kMaxStudents, students);
  result.image = encodeDatabase(students);
  result.failedAt = in.failedAt();
  result.readError = in.readError();
  return result;
}

}  // namespace

LoadProperties::LoadProperties() : file_(::memfd_create("load-input", MFD_CLOEXEC)) {}

LoadProperties::~LoadProperties() {
  if (file_ >= 0) {
    ::close(file_);
  }
}

std::string LoadProperties::firstViolation(std::string_view bytes, bool throughFile) {
  ByteReader memory(bytes);
  StudentList students;
  bool ok = decodeDatabase(memory, kMaxStudents, students);
  if (!ok && !students.empty()) {
    return "a refused file left students";
  }
  if (const char* broken = limitViolation(students)) {
    return broken;
  }
  std::string image = encodeDatabase(students);
  if (ok && image.size() > bytes.size()) {
    return "the image is longer than its source";
  }
  if (ok) {
    ByteReader again(image);
    Decoded second = decode(again);
    if (!second.ok || second.image != image) {
      return "an encoded image does not decode to itself";
    }
  }
  if (!throughFile) {
    return {};
  }
  if (file_ < 0 || ::ftruncate(file_, 0) != 0 ||
      ::pwrite(file_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return "the input file cannot be written";
  }
  for (int64_t knownSize : {static_cast<int64_t>(bytes.size()), int64_t{-1}}) {
    ::lseek(file_, 0, SEEK_SET);
    ByteReader fromFile(file_, knownSize);
    Decoded decoded = decode(fromFile);
    if (decoded.readError) {
      return "a read error";
    }
    if (decoded.ok != ok || decoded.image != image) {
      return knownSize < 0 ? "file read like a pipe and memory disagree"
                           : "file and memory disagree";
    }
    if (!ok && decoded.failedAt != memory.failedAt()) {
      return "file and memory place the damage differently";
    }
  }
  return {};
}
