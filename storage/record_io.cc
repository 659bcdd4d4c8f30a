// A student's record in the database file: name, ID, then the grade part.
//
//   u32 name length, name bytes, u32 ID length, ID bytes,
//   i32 grade count, i32 grades[grade count]
//
// All integers little-endian. Lengths count the bytes before a zero byte.

#include <cstring>
#include <span>
#include <string>

#include "records/grade_list.h"
#include "records/student.h"
#include "storage/coding.h"

namespace {

char* putString(char* at, const std::string& bytes) {
  coding_detail::storeU32(at, static_cast<uint32_t>(bytes.size()));
  std::memcpy(at + 4, bytes.data(), bytes.size());
  return at + 4 + bytes.size();
}

}  // namespace

void GradeList::write(ByteWriter& out) const {
  out.putI32(count_);
  out.putI32s(grades());
}

// Grades load as they stand, even outside 0..100; only the count must fit.
bool GradeList::read(ByteReader& in) {
  int32_t count = 0;
  uint64_t countAt = in.offset();
  if (!in.getI32(count)) {
    return false;
  }
  if (count < 0 || count > MAX_GRADES) {
    in.refuse(countAt, "grade count " + std::to_string(count) + " is not between 0 and " +
                           std::to_string(MAX_GRADES));
    return false;
  }
  if (!in.getI32s(std::span<int32_t>(grades_.data(), static_cast<std::size_t>(count)))) {
    return false;
  }
  count_ = count;
  return true;
}

// The whole record in one claim on the image.
void Student::write(ByteWriter& out) const {
  std::span<const int32_t> grades = gradeList_.grades();
  char* at = out.claim(12 + name_.size() + studentId_.size() + 4 * grades.size());
  at = putString(at, name_);
  at = putString(at, studentId_);
  coding_detail::storeU32(at, static_cast<uint32_t>(grades.size()));
  for (int32_t grade : grades) {
    at += 4;
    coding_detail::storeU32(at, static_cast<uint32_t>(grade));
  }
}

bool Student::read(ByteReader& in) {
  return in.getString(name_) && in.getString(studentId_) && gradeList_.read(in);
}
