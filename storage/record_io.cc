// A student's record in the database file: name, ID, then the grade part.
//
//   u32 name length, name bytes, u32 ID length, ID bytes,
//   i32 grade count, i32 grades[grade count]
//
// All integers little-endian. Lengths count the bytes before a zero byte.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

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

namespace {

// The count and grades field by field, with the place and reason of any
// failure; kept out of line, away from the common case.
[[gnu::noinline]] bool readGradesSlowly(ByteReader& in, std::span<int32_t> grades, int32_t& count) {
  uint64_t countAt = in.offset();
  int32_t found = 0;
  if (!in.getI32(found)) {
    return false;
  }
  if (found < 0 || found > GradeList::MAX_GRADES) {
    in.refuse(countAt, "grade count " + std::to_string(found) + " is not between 0 and " +
                           std::to_string(GradeList::MAX_GRADES));
    return false;
  }
  // A count that announces more grades than the file still has is the
  // field at fault, not the grade the end cuts off.
  if (!in.getI32s(grades.first(static_cast<std::size_t>(found)))) {
    in.blameCount(countAt, "grade count " + std::to_string(found) +
                               " announces more bytes than the file has left");
    return false;
  }
  count = found;
  return true;
}

}  // namespace

// Grades load as they stand, even outside 0..100; only the count must fit.
bool GradeList::read(ByteReader& in) {
  // The common case: the count and every grade are already in memory.
  std::string_view bytes = in.buffered();
  if (bytes.size() >= 4) {
    auto count = static_cast<int32_t>(coding_detail::loadU32(bytes.data()));
    auto size = 4 * static_cast<std::size_t>(count);
    if (count >= 0 && count <= MAX_GRADES && bytes.size() - 4 >= size) {
      coding_detail::loadI32s(bytes.data() + 4, grades_.data(), static_cast<std::size_t>(count));
      count_ = count;
      in.skip(4 + size);
      return true;
    }
  }
  return readGradesSlowly(in, grades_, count_);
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
  // The common case: both lengths and their bytes are already in memory.
  std::string_view bytes = in.buffered();
  if (bytes.size() >= 8) {
    std::size_t nameSize = coding_detail::loadU32(bytes.data());
    if (nameSize <= bytes.size() - 8) {
      const char* idField = bytes.data() + 4 + nameSize;
      std::size_t idSize = coding_detail::loadU32(idField);
      if (idSize <= bytes.size() - 8 - nameSize) {
        coding_detail::keepBeforeZero({bytes.data() + 4, nameSize}, name_);
        coding_detail::keepBeforeZero({idField + 4, idSize}, studentId_);
        in.skip(8 + nameSize + idSize);
        return gradeList_.read(in);
      }
    }
  }
  return in.getString(name_) && in.getString(studentId_) && gradeList_.read(in);
}
