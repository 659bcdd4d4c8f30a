#include "storage/database_file.h"

#include "storage/database_source.h"

namespace {

// The image's size, worked out first so that the image is allocated once.
std::size_t imageSize(std::span<const std::unique_ptr<Student>> students) {
  std::size_t size = 4;
  for (const auto& student : students) {
    size += 12 + student->name().size() + student->studentId().size() +
            4 * static_cast<std::size_t>(student->gradeList().count());
  }
  return size;
}

// Where a decode puts its students: room(count) is called once the count is
// known, then at(i) gives the student that the i-th record is read into.
// A list gets students of its own; a table's students take what was read
// into a separate array once it has all loaded.
struct IntoList {
  StudentList& students;
  void room(int32_t count) { students.reserve(static_cast<std::size_t>(count)); }
  Student& at(int32_t /*index*/) { return *students.emplace_back(std::make_unique<Student>()); }
};

struct IntoArray {
  std::unique_ptr<Student[]> students;
  int32_t count = 0;
  void room(int32_t size) {
    students = std::make_unique<Student[]>(static_cast<std::size_t>(size));
    count = size;
  }
  Student& at(int32_t index) const { return students[static_cast<std::size_t>(index)]; }
};

// The one decoder of the layout, whatever the bytes come from: the count,
// then each record (storage/record_io.cc). False at the first wrong field,
// which the reader then names.
template <typename Into>
bool decodeStudents(ByteReader& in, int32_t maxStudents, Into& into) {
  int32_t count = 0;
  if (!in.getCount(count, maxStudents, LoadReason::kStudentCount)) {
    return false;
  }
  into.room(count);
  for (int32_t i = 0; i < count; ++i) {
    if (!into.at(i).read(in)) {
      return false;
    }
  }
  return true;
}

// Decodes the reader's bytes and says how it went.
template <typename Into>
LoadResult decode(ByteReader& in, int32_t maxStudents, Into& into) {
  LoadResult result;
  result.size = static_cast<int64_t>(in.size());
  if (decodeStudents(in, maxStudents, into)) {
    result.offset = in.offset();
    return result;
  }
  result.status = in.readFailed() ? LoadStatus::kReadFailed : LoadStatus::kDamaged;
  result.offset = in.failedAt();
  result.why = in.failure();
  return result;
}

// Opens the named file and decodes it.
template <typename Into>
LoadResult decodeFile(const std::string& fileName, int32_t maxStudents, Into& into,
                      StoredText texts = StoredText::kToZeroByte) {
  DatabaseSource file(fileName);
  LoadResult result;
  if (!file.isOpen()) {
    result.status = LoadStatus::kCannotOpen;
    result.why.code = file.whyNotOpen();
    result.systemError = file.systemError();
    result.sighting = file.sighting();
    return result;
  }
  ByteReader in(file);
  if (texts == StoredText::kWhole) {
    in.keepWholeTexts();
  }
  result = decode(in, maxStudents, into);
  if (result.status == LoadStatus::kReadFailed) {
    result.systemError = file.systemError();
  }
  result.sighting = file.sighting();
  return result;
}

// A list that did not load is left empty.
LoadResult emptiedUnlessLoaded(LoadResult result, StudentList& students) {
  if (result.status != LoadStatus::kLoaded) {
    students.clear();
  }
  return result;
}

}  // namespace

std::string encodeDatabase(std::span<const std::unique_ptr<Student>> students) {
  ByteWriter out(imageSize(students));
  encodeDatabase(students, out);
  return out.take();
}

void encodeDatabase(std::span<const std::unique_ptr<Student>> students, ByteWriter& out) {
  out.putI32(static_cast<int32_t>(students.size()));
  for (const auto& student : students) {
    student->write(out);
  }
}

LoadResult decodeDatabase(std::string_view bytes, int32_t maxStudents, StudentList& students,
                          StoredText texts) {
  students.clear();
  ByteReader in(bytes);
  if (texts == StoredText::kWhole) {
    in.keepWholeTexts();
  }
  IntoList into{students};
  return emptiedUnlessLoaded(decode(in, maxStudents, into), students);
}

LoadResult readDatabaseFile(const std::string& fileName, int32_t maxStudents, StudentList& students,
                            StoredText texts) {
  students.clear();
  IntoList into{students};
  return emptiedUnlessLoaded(decodeFile(fileName, maxStudents, into, texts), students);
}

// The table's own students take the decoded ones' contents, so that only
// students beyond them are made.
LoadResult reloadDatabaseFile(const std::string& fileName, int32_t maxStudents,
                              std::span<std::unique_ptr<Student>> table, int32_t& count) {
  IntoArray decoded;
  LoadResult result = decodeFile(fileName, maxStudents, decoded);
  if (result.status != LoadStatus::kLoaded) {
    return result;
  }
  for (int32_t i = 0; i < decoded.count; ++i) {
    auto& slot = table[static_cast<std::size_t>(i)];
    if (!slot) {
      slot = std::make_unique<Student>();
    }
    slot->take(decoded.at(i));
  }
  for (int32_t i = decoded.count; i < count; ++i) {
    table[static_cast<std::size_t>(i)].reset();
  }
  count = decoded.count;
  return result;
}
