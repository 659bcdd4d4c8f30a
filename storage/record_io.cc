// A student's record in the database file: name, ID, then the grade part.
//
//   u32 name length, name bytes, u32 ID length, ID bytes,
//   i32 grade count, i32 grades[grade count]
//
// All integers little-endian. Lengths count the bytes before a zero byte.

#include <string>

#include "records/grade_list.h"
#include "records/student.h"
#include "storage/coding.h"

void GradeList::write(ByteWriter& out) const {
  out.putI32(count_);
  for (int32_t grade : grades()) {
    out.putI32(grade);
  }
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
  for (int32_t i = 0; i < count; ++i) {
    if (!in.getI32(grades_[static_cast<std::size_t>(i)])) {
      return false;
    }
  }
  count_ = count;
  return true;
}

void Student::write(ByteWriter& out) const {
  out.putString(name_);
  out.putString(studentId_);
  gradeList_.write(out);
}

bool Student::read(ByteReader& in) {
  return in.getString(name_) && in.getString(studentId_) && gradeList_.read(in);
}
