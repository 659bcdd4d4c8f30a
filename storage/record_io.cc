// A student's record in the database file: name, ID, then the grade part.
//
//   u32 name length, name bytes, u32 ID length, ID bytes,
//   i32 grade count, i32 grades[grade count]
//
// All integers little-endian. Lengths count the bytes before a zero byte.

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "records/grade_list.h"
#include "records/student.h"
#include "storage/coding.h"

namespace {

char* putString(char* at, const std::string& bytes) {
  coding_detail::storeU32(at, static_cast<uint32_t>(bytes.size()));
  std::copy_n(bytes.data(), bytes.size(), at + 4);
  return at + 4 + bytes.size();
}

}  // namespace

void GradeList::write(ByteWriter& out) const {
  out.putI32(count_);
  out.putI32s(grades());
}

// Grades load as they stand, even outside 0..100; only the count must fit.
bool GradeList::read(ByteReader& in) {
  uint64_t countAt = in.offset();
  int32_t count = 0;
  if (!in.getCount(count, MAX_GRADES, LoadReason::kGradeCount)) {
    return false;
  }
  // A count that announces more grades than the file still has is the
  // field at fault, not the grade the end cuts off.
  if (!in.getI32s(std::span(grades_).first(static_cast<std::size_t>(count)))) {
    return in.refuseAnnounced(countAt, count);
  }
  count_ = count;
  return true;
}

void Student::write(ByteWriter& out) const {
  std::span<const int32_t> grades = gradeList_.grades();
  char* at = out.claim(12 + name_.size() + studentId_.size() + 4 * grades.size());
  at = putString(at, name_);
  at = putString(at, studentId_);
  coding_detail::storeU32(at, static_cast<uint32_t>(grades.size()));
  coding_detail::storeI32s(at + 4, grades);
}

bool Student::read(ByteReader& in) {
  return in.getString(name_) && in.getString(studentId_) && gradeList_.read(in);
}

namespace {

// Gives `into` the bytes of `from`, keeping no room beyond them. One of the
// same length (an unchanged file reloaded) is written over.
void takeBytes(std::string& into, std::string& from) {
  if (into.size() == from.size()) {
    std::copy_n(from.data(), from.size(), into.data());
    return;
  }
  into = std::move(from);
  if (into.capacity() > std::max(into.size(), std::string().capacity())) {
    into.shrink_to_fit();  // a short string moved into a long one's buffer
  }
}

}  // namespace

void Student::take(Student& loaded) {
  takeBytes(name_, loaded.name_);
  takeBytes(studentId_, loaded.studentId_);
  gradeList_ = loaded.gradeList_;
}
