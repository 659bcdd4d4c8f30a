// What a load costs in memory: bounded by the bytes the table keeps, however
// large the lengths that a file or a pipe announces.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "records/limits.h"
#include "storage/coding.h"
#include "storage/database_file.h"
#include "tests/support/child_process.h"
#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

namespace {

constexpr int32_t kMaxStudents = limits::kMaxStudents;
constexpr long kAllowedGrowthKiB = 16 * 1024;

long peakKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Writes `head`, then `zeros` zero bytes, then closes: a writer on the far
// end of a pipe.
void writeThenClose(int fd, std::string head, std::size_t zeros) {
  std::string chunk(64 * 1024, '\0');
  bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
  while (ok && zeros > 0) {
    std::size_t size = std::min(zeros, chunk.size());
    ssize_t wrote = ::write(fd, chunk.data(), size);
    ok = wrote > 0;
    zeros -= ok ? static_cast<std::size_t>(wrote) : 0;
  }
  ::close(fd);
}

// Decodes `image` through a pipe, as from a FIFO: the size is unknown.
std::optional<StudentList> decodeFromPipe(const std::string& image) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  std::thread writer(writeThenClose, ends[1], image, 0);
  ByteReader in(ends[0], -1);
  StudentList students;
  bool ok = decodeDatabase(in, kMaxStudents, students);
  writer.join();
  ::close(ends[0]);
  return ok ? std::optional<StudentList>(std::move(students)) : std::nullopt;
}

// A name cut at its zero byte keeps no room for the bytes that followed,
// and a long name keeps exactly its bytes, from memory, a file or a pipe.
TEST(LoadMemory, ANameKeepsNoRoomBeyondItsBytes) {
  constexpr std::size_t kLong = 300 * 1000;
  const std::string zeroPadded = std::string("Ann") + std::string(kLong, '\0');
  const std::string longName(kLong, 'n');
  const std::string image = le32(2) + studentRecord(zeroPadded, "Q", {1}) +
                            studentRecord(longName, std::string("ID\0pad", 6), {});
  ScratchFolder folder;
  writeFile(folder.file("db"), image);

  StudentList fromMemory;
  ByteReader memory(image);
  ASSERT_TRUE(decodeDatabase(memory, kMaxStudents, fromMemory));
  StudentList fromFile;
  ASSERT_EQ(readDatabaseFile(folder.file("db"), kMaxStudents, fromFile), LoadStatus::kLoaded);
  std::optional<StudentList> fromPipe = decodeFromPipe(image);
  ASSERT_TRUE(fromPipe);

  const std::string shortString;
  for (const StudentList* students : {&fromMemory, &fromFile, &*fromPipe}) {
    ASSERT_EQ(students->size(), 2U);
    const Student& padded = *(*students)[0];
    const Student& full = *(*students)[1];
    EXPECT_EQ(padded.name(), "Ann");
    EXPECT_LE(padded.name().capacity(), shortString.capacity());
    EXPECT_EQ(full.name(), longName);
    EXPECT_EQ(full.name().capacity(), kLong);
    EXPECT_EQ(full.studentId(), "ID");
    EXPECT_LE(full.studentId().capacity(), shortString.capacity());
  }
}

// A sparse file whose one name is 256 MiB of zero bytes: the name is "" and
// the load needs neither the time nor the memory to read them.
TEST(LoadMemory, ASparseNameOfZerosCostsNoMemory) {
  ScratchFolder folder;
  const std::string path = folder.file("sparse.db");
  constexpr uint32_t kNameSize = 256U << 20;
  const std::string tail = le32(1) + "Q" + le32(0);
  {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::string head = le32(1) + le32(kNameSize);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), 8);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t{8} + kNameSize),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  auto result = runInChild(
      [&] {
        long before = peakKiB();
        StudentList students;
        if (readDatabaseFile(path, kMaxStudents, students) != LoadStatus::kLoaded ||
            students.size() != 1 || !students[0]->name().empty() ||
            students[0]->studentId() != "Q") {
          return 1;
        }
        return peakKiB() - before > kAllowedGrowthKiB ? 2 : 0;
      },
      std::chrono::seconds(5));
  ASSERT_TRUE(result) << "the load took too long or crashed";
  EXPECT_NE(*result, 1) << "the file did not load as one student named \"\" with ID Q";
  EXPECT_NE(*result, 2) << "the load took memory for the zero bytes";
}

// A pipe announces a 4 GiB name and sends 64 MiB of zero bytes before it
// ends: nothing is allocated for bytes that never come, nor kept for zero
// bytes, and the damage is reported at the length field.
TEST(LoadMemory, APipeAnnouncingFourGibibytesCostsOnlyTheBuffer) {
  auto result = runInChild([] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      return 3;
    }
    long before = peakKiB();
    std::thread writer(writeThenClose, ends[1], le32(1) + le32(0xFFFFFFFFU), 64U << 20);
    ByteReader in(ends[0], -1);
    StudentList students;
    bool loaded = decodeDatabase(in, kMaxStudents, students);
    writer.join();
    if (loaded || in.failedAt() != 4) {
      return 1;
    }
    return peakKiB() - before > kAllowedGrowthKiB ? 2 : 0;
  });
  ASSERT_TRUE(result);
  EXPECT_NE(*result, 1) << "not refused at the length field";
  EXPECT_NE(*result, 2) << "memory grew with the announced length";
  EXPECT_EQ(*result, 0);
}

}  // namespace
