// What a load costs in memory: bounded by the bytes the table keeps, however
// large the lengths that a file announces.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "records/limits.h"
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

// A name cut at its zero byte keeps no room for the bytes that followed,
// and a long name keeps exactly its bytes, from memory as from a file.
TEST(LoadMemory, ANameKeepsNoRoomBeyondItsBytes) {
  constexpr std::size_t kLong = 300 * 1000;
  const std::string zeroPadded = std::string("Ann") + std::string(kLong, '\0');
  const std::string longName(kLong, 'n');
  const std::string image = le32(2) + studentRecord(zeroPadded, "Q", {1}) +
                            studentRecord(longName, std::string("ID\0pad", 6), {});
  ScratchFolder folder;
  writeFile(folder.file("db"), image);

  StudentList fromMemory;
  ASSERT_EQ(decodeDatabase(image, kMaxStudents, fromMemory).status, LoadStatus::kLoaded);
  StudentList fromFile;
  ASSERT_EQ(readDatabaseFile(folder.file("db"), kMaxStudents, fromFile).status,
            LoadStatus::kLoaded);

  const std::string shortString;
  for (const StudentList* students : {&fromMemory, &fromFile}) {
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
// the bytes pass through the buffer without costing memory.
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
        if (readDatabaseFile(path, kMaxStudents, students).status != LoadStatus::kLoaded ||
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

// A 4 GiB name length is refused at the length field, before any of its
// bytes are read, in a file of 11 bytes as in one of 64 MiB: nothing is
// allocated for bytes that are not there, nor kept of those that are.
TEST(LoadMemory, AFourGibibyteLengthCostsOnlyTheBuffer) {
  ScratchFolder folder;
  const std::string head = le32(1) + le32(0xFFFFFFFFU);
  writeFile(folder.file("short.db"), head + "abc");
  {
    // Written a MiB at a time, so that the test's own peak stays low.
    std::ofstream longFile(folder.file("long.db"), std::ios::binary);
    const std::string mebibyte(1U << 20, 'n');
    longFile << head;
    for (int i = 0; i < 64; ++i) {
      longFile << mebibyte;
    }
    ASSERT_TRUE(longFile.flush());
  }
  for (const char* name : {"short.db", "long.db"}) {
    SCOPED_TRACE(name);
    auto result = runInChild([&] {
      long before = peakKiB();
      StudentList students;
      LoadResult loaded = readDatabaseFile(folder.file(name), kMaxStudents, students);
      if (loaded.status != LoadStatus::kDamaged || loaded.offset != 4 ||
          loaded.why != WhyNotLoaded{.code = LoadReason::kLengthTooLong, .value = 0xFFFFFFFFU}) {
        return 1;
      }
      return peakKiB() - before > kAllowedGrowthKiB ? 2 : 0;
    });
    ASSERT_TRUE(result);
    EXPECT_NE(*result, 1) << "not refused at the length field";
    EXPECT_NE(*result, 2) << "memory grew with the announced length";
    EXPECT_EQ(*result, 0);
  }
}

}  // namespace
