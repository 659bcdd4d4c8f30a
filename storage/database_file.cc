#include "storage/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool decodeDatabase(ByteReader& in, int32_t maxStudents, StudentList& students) {
  students.clear();
  int32_t count = 0;
  if (!in.getI32(count)) {
    return false;
  }
  if (count < 0 || count > maxStudents) {
    in.refuse(0, "student count " + std::to_string(count) + " is not between 0 and " +
                     std::to_string(maxStudents));
    return false;
  }
  students.reserve(static_cast<std::size_t>(count));  // at most maxStudents pointers
  for (int32_t i = 0; i < count; ++i) {
    auto student = std::make_unique<Student>();
    if (!student->read(in)) {
      students.clear();
      return false;
    }
    students.push_back(std::move(student));
  }
  return true;
}

LoadStatus readDatabaseFile(const std::string& fileName, int32_t maxStudents,
                            StudentList& students, LoadReport* report) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer. Once open,
  // reads block as usual; a FIFO with no writer reads as empty.
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return LoadStatus::kCannotOpen;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return LoadStatus::kCannotOpen;
  }
  if (!S_ISREG(info.st_mode)) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // a regular file never blocks
  }
  ByteReader in(fd, S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : -1);
  bool ok = decodeDatabase(in, maxStudents, students);
  if (report != nullptr) {
    report->damagedAt = in.failedAt();
    report->reason = in.failure();
    report->bytesUsed = in.offset();
    report->fileSize = S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : -1;
  }
  ::close(fd);
  return ok ? LoadStatus::kLoaded : LoadStatus::kDamaged;
}
