// The database file byte for byte: encoding and decoding of whole images,
// and reading named files.

#include "storage/database_file.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "records/limits.h"
#include "tests/support/child_process.h"
#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

// Why a load failed, as a failed expectation shows it.
static void PrintTo(const WhyNotLoaded& why, std::ostream* out) {
  *out << "{code " << static_cast<int>(why.code) << ", value " << why.value << ", between "
       << why.least << " and " << why.most << ", width " << why.width << "}";
}

namespace {

constexpr int32_t kMaxStudents = limits::kMaxStudents;

// 林
constexpr std::string_view kLin = "\xaa\x4c";

std::string describe(const Student& student) {
  std::string text = student.name() + "|" + student.studentId() + "|";
  for (int32_t grade : student.gradeList().grades()) {
    text += std::to_string(grade) + ",";
  }
  return text;
}

std::vector<std::string> describe(const StudentList& students) {
  std::vector<std::string> texts;
  for (const auto& student : students) {
    texts.push_back(describe(*student));
  }
  return texts;
}

std::optional<StudentList> decode(std::string_view image) {
  StudentList students;
  if (decodeDatabase(image, kMaxStudents, students).status != LoadStatus::kLoaded) {
    EXPECT_TRUE(students.empty()) << "a refused image left students behind";
    return std::nullopt;
  }
  return students;
}

// Students made the way the menu makes them; grades go through the console
// that addGrade needs, here one that writes to /dev/null.
class TableBuilder {
 public:
  TableBuilder& add(std::string_view name, std::string_view id,
                    std::initializer_list<int32_t> grades) {
    auto student = std::make_unique<Student>(name, id);
    for (int32_t grade : grades) {
      EXPECT_TRUE(student->addGrade(grade, console_));
    }
    students.push_back(std::move(student));
    return *this;
  }
  std::string encode() const { return encodeDatabase(students); }

  StudentList students;

 private:
  struct NullDevice {
    int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ~NullDevice() { ::close(fd); }
  } null_;
  Console console_{null_.fd, null_.fd};
};

TEST(DatabaseImage, ExampleTableEncodesToTheTwentyNineBytes) {
  TableBuilder table;
  table.add(kLin, "A01", {90, 75});
  EXPECT_EQ(table.encode(), kExampleImage);
}

TEST(DatabaseImage, TwentyNineBytesDecodeToTheExampleStudent) {
  auto students = decode(kExampleImage);
  ASSERT_TRUE(students);
  ASSERT_EQ(students->size(), 1U);
  EXPECT_EQ((*students)[0]->name(), kLin);
  EXPECT_EQ((*students)[0]->studentId(), "A01");
  EXPECT_EQ(describe(*students), std::vector<std::string>{std::string(kLin) + "|A01|90,75,"});
}

TEST(DatabaseImage, EmptyTableIsFourZeroBytesAndLoadsEmptyOverAFullList) {
  EXPECT_EQ(TableBuilder().encode(), std::string(4, '\0'));

  TableBuilder table;
  table.add("old", "1", {});
  ASSERT_EQ(decodeDatabase(std::string_view("\0\0\0\0", 4), kMaxStudents, table.students).status,
            LoadStatus::kLoaded);
  EXPECT_TRUE(table.students.empty());
}

// Lengths and grades whose bytes are LF (0A), CR (0D) and Ctrl+Z (1A) must
// pass untouched: the file is binary, not text.
TEST(DatabaseImage, SaveLoadSaveKeepsEveryByte) {
  const std::string threeChinese = "\xaa\x4c\xaa\x4c\xaa\x4c";  // 林林林
  const std::string tenBytes(10, 'n');
  const std::string thirteenBytes(13, 'i');
  const std::string twentySixBytes(26, 'z');
  TableBuilder table;
  table.add(threeChinese, "A01", {10, 13, 26, 0, 100, 90})
      .add(tenBytes, thirteenBytes, {})
      .add(twentySixBytes, "", {26});

  const std::string expected =
      le32(3) + studentRecord(threeChinese, "A01", {10, 13, 26, 0, 100, 90}) +
      studentRecord(tenBytes, thirteenBytes, {}) + studentRecord(twentySixBytes, "", {26});
  const std::string first = table.encode();
  ASSERT_EQ(first, expected);

  auto loaded = decode(first);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(describe(*loaded), describe(table.students));
  EXPECT_EQ(encodeDatabase(*loaded), first);
}

TEST(DatabaseImage, GradesOutsideTheRangeLoadAsTheyStand) {
  const std::string image =
      le32(1) + studentRecord("odd", "X", {-1, 101, 2147483647, -2147483647 - 1});
  auto students = decode(image);
  ASSERT_TRUE(students);
  EXPECT_EQ(describe(*students), std::vector<std::string>{"odd|X|-1,101,2147483647,-2147483648,"});
  EXPECT_EQ(encodeDatabase(*students), image);
}

TEST(DatabaseImage, BytesAfterTheLastRecordAreIgnored) {
  auto students = decode(kExampleImage + "\x01\x02trailing");
  ASSERT_TRUE(students);
  EXPECT_EQ(encodeDatabase(*students), kExampleImage);
}

TEST(DatabaseImage, ZeroByteEndsANameOrIdAndTheNextSaveKeepsOnlyWhatPrecedesIt) {
  auto students = decode(
      le32(1) + studentRecord(std::string_view("Ann\0ie", 6), std::string_view("\0X", 2), {7}));
  ASSERT_TRUE(students);
  EXPECT_EQ(describe(*students), std::vector<std::string>{"Ann||7,"});
  EXPECT_EQ(encodeDatabase(*students), le32(1) + studentRecord("Ann", "", {7}));
}

// A check reads the same records with every byte of a name or ID kept, so
// that it can say what the programs drop; from memory and from a file, and
// for a name too long for the reader's buffer, which passes through it.
TEST(DatabaseImage, WholeTextsKeepTheBytesAfterAZeroByte) {
  const std::string longName = "L" + std::string(1, '\0') + std::string(70000, 'x');
  const std::string image =
      le32(2) + studentRecord(std::string_view("Ann\0ie", 6), std::string_view("\0X", 2), {7}) +
      studentRecord(longName, "B", {});
  const std::vector<std::string> whole = {std::string("Ann\0ie|\0X|7,", 12), longName + "|B|"};
  StudentList students;
  ASSERT_EQ(decodeDatabase(image, kMaxStudents, students, StoredText::kWhole).status,
            LoadStatus::kLoaded);
  EXPECT_EQ(describe(students), whole);

  ScratchFolder folder;
  writeFile(folder.file("db"), image);
  ASSERT_EQ(readDatabaseFile(folder.file("db"), kMaxStudents, students, StoredText::kWhole).status,
            LoadStatus::kLoaded);
  EXPECT_EQ(describe(students), whole);
  ASSERT_EQ(readDatabaseFile(folder.file("db"), kMaxStudents, students).status,
            LoadStatus::kLoaded);
  EXPECT_EQ(describe(students), (std::vector<std::string>{"Ann||7,", "L|B|"}));
}

TEST(DatabaseImage, EveryCutOfAValidImageIsRefused) {
  const std::string image =
      le32(2) + studentRecord(kLin, "A01", {90, 75}) + studentRecord("Bob", "", {});
  for (std::size_t length = 0; length < image.size(); ++length) {
    EXPECT_FALSE(decode(std::string_view(image).substr(0, length))) << "cut at byte " << length;
  }
  EXPECT_TRUE(decode(image));
}

struct DamageCase {
  const char* what;
  std::string image;
};

std::string emptyRecords(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += studentRecord("", "", {});
  }
  return bytes;
}

TEST(DatabaseImage, CountsAndLengthsBeyondTheLimitsAreRefused) {
  const DamageCase cases[] = {
      {"student count -1", le32(static_cast<uint32_t>(-1)) + emptyRecords(1)},
      {"student count 101", le32(101) + emptyRecords(101)},
      {"grade count 7", le32(1) + studentRecord("A", "1", {1, 2, 3, 4, 5, 6, 7})},
      {"grade count -1",
       le32(1) + le32(1) + "A" + le32(1) + "1" + le32(static_cast<uint32_t>(-1)) + le32(5)},
      {"name length 0xFFFFFFF0",
       le32(1) + le32(0xFFFFFFF0U) + studentRecord("", "", {}) + "padding"},
      {"ID length one past the end", le32(1) + le32(1) + "A" + le32(5) + "ABCD"},
  };
  for (const auto& damage : cases) {
    EXPECT_FALSE(decode(damage.image)) << damage.what;
  }
}

TEST(DatabaseImage, HundredStudentsAndSixGradesAreAccepted) {
  const std::string image =
      le32(100) + studentRecord("full", "6", {1, 2, 3, 4, 5, 6}) + emptyRecords(99);
  auto students = decode(image);
  ASSERT_TRUE(students);
  EXPECT_EQ(students->size(), 100U);
  EXPECT_EQ(encodeDatabase(*students), image);
}

// --- Files on disk -------------------------------------------------------

TEST(DatabaseFileRead, ReportsWhetherTheFileLoadedCouldNotBeOpenedOrIsDamaged) {
  ScratchFolder folder;
  writeFile(folder.file("example"), kExampleImage);
  writeFile(folder.file("empty"), "");
  writeFile(folder.file("cut"), kExampleImage.substr(0, 28));
  writeFile(folder.file("huge-name"), le32(1) + le32(0xFFFFFFF0U) + "AB");
  std::filesystem::create_directory(folder.file("folder"));
  // The user's own links, in a folder of their own, are followed.
  std::filesystem::create_symlink("../example", folder.file("folder/link"));
  std::filesystem::create_symlink("folder/link", folder.file("chain"));
  std::filesystem::create_symlink(folder.file("folder"), folder.file("to-folder"));
  std::filesystem::create_symlink("missing", folder.file("dangling"));
  struct Case {
    const char* name;
    LoadStatus status;
    std::size_t students;
  };
  const Case cases[] = {
      {"example", LoadStatus::kLoaded, 1},        {"missing", LoadStatus::kCannotOpen, 0},
      {"folder", LoadStatus::kCannotOpen, 0},     {"empty", LoadStatus::kDamaged, 0},
      {"cut", LoadStatus::kDamaged, 0},           {"huge-name", LoadStatus::kDamaged, 0},
      {"folder/link", LoadStatus::kLoaded, 1},    {"chain", LoadStatus::kLoaded, 1},
      {"to-folder/link", LoadStatus::kLoaded, 1}, {"dangling", LoadStatus::kCannotOpen, 0},
  };
  for (const auto& check : cases) {
    StudentList students;
    EXPECT_EQ(readDatabaseFile(folder.file(check.name), kMaxStudents, students).status,
              check.status)
        << check.name;
    EXPECT_EQ(students.size(), check.students) << check.name;
  }
  StudentList students;
  LoadResult missing = readDatabaseFile(folder.file("missing"), kMaxStudents, students);
  EXPECT_EQ(missing.systemError, ENOENT);
  EXPECT_EQ(missing.why, WhyNotLoaded{.code = LoadReason::kSystemError});
}

// The offset of the first wrong field and why it is wrong, with the numbers
// at fault, the same from the file as from its bytes in memory.
TEST(DatabaseFileRead, ReportsWhereADamagedFileGoesWrong) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    std::string image;
    uint64_t damagedAt;
    WhyNotLoaded why;
  };
  const Case cases[] = {
      {"grade count cut off",
       kExampleImage.substr(0, 20),
       17,
       {.code = LoadReason::kCutOff, .width = 4}},
      {"grades cut off",
       kExampleImage.substr(0, 25),
       17,
       {.code = LoadReason::kGradesCutOff, .value = 2}},
      {"name longer than the file",
       le32(1) + le32(1000) + std::string(12, 'A'),
       4,
       {.code = LoadReason::kLengthTooLong, .value = 1000}},
      {"4 GiB name length",
       le32(1) + le32(0xFFFFFFFFU) + "abc",
       4,
       {.code = LoadReason::kLengthTooLong, .value = 0xFFFFFFFFU}},
      {"student count out of range",
       le32(101),
       0,
       {.code = LoadReason::kStudentCount, .value = 101, .least = 0, .most = 100}},
      {"student count below 0",
       le32(0xFFFFFFFFU),
       0,
       {.code = LoadReason::kStudentCount, .value = -1, .least = 0, .most = 100}},
      {"grade count out of range",
       le32(1) + studentRecord("A", "B", {}).substr(0, 10) + le32(7),
       14,
       {.code = LoadReason::kGradeCount, .value = 7, .least = 0, .most = 6}},
      {"count cut off", "\x01\x00", 0, {.code = LoadReason::kCutOff, .width = 4}},
      // A name longer than the reader's 64 KiB buffer whose bytes end
      // exactly at the end: the name is whole, and the ID's length is what
      // is missing.
      {"name ends at the end",
       le32(1) + le32(70000) + std::string(70000, 'A'),
       70008,
       {.code = LoadReason::kCutOff, .width = 4}},
  };
  for (const auto& check : cases) {
    SCOPED_TRACE(check.name);
    writeFile(folder.file("db"), check.image);
    StudentList students;
    LoadResult fromFile = readDatabaseFile(folder.file("db"), kMaxStudents, students);
    LoadResult fromMemory = decodeDatabase(check.image, kMaxStudents, students);
    for (const LoadResult& result : {fromFile, fromMemory}) {
      EXPECT_EQ(result.status, LoadStatus::kDamaged);
      EXPECT_EQ(result.offset, check.damagedAt);
      EXPECT_EQ(result.why, check.why);
      EXPECT_EQ(result.systemError, 0);
    }
  }
  writeFile(folder.file("db"), kExampleImage + "xyz");
  StudentList students;
  LoadResult loaded = readDatabaseFile(folder.file("db"), kMaxStudents, students);
  ASSERT_EQ(loaded.status, LoadStatus::kLoaded);
  EXPECT_EQ(loaded.offset, kExampleImage.size());
  EXPECT_EQ(loaded.size, static_cast<int64_t>(kExampleImage.size() + 3));
}

// A FIFO could keep the load waiting (held open by a writer that sends
// nothing) or stream without end, and reading a device acts on it: only a
// regular file is read. Each load runs in a child with a deadline, so that
// one that waits fails instead of hanging the test.
TEST(DatabaseFileRead, AnythingButARegularFileIsRefusedWithoutWaiting) {
  ScratchFolder folder;
  ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(folder.file("held").c_str(), 0666), 0);
  std::filesystem::create_directory(folder.file("folder"));
  // Opened for reading and writing, the FIFO has a writer that sends nothing.
  int writer = ::open(folder.file("held").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder.file("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string name;
    LoadReason reason;
  };
  const Case cases[] = {
      {folder.file("fifo"), LoadReason::kNotRegular},
      {folder.file("held"), LoadReason::kNotRegular},
      {"/dev/null", LoadReason::kNotRegular},
      {socketPath, LoadReason::kNotRegular},
      {folder.file("folder"), LoadReason::kFolder},
  };
  for (const Case& c : cases) {
    auto status = runInChild(
        [&] {
          StudentList students;
          LoadResult loaded = readDatabaseFile(c.name, kMaxStudents, students);
          return loaded.status == LoadStatus::kCannotOpen && loaded.why.code == c.reason &&
                         loaded.systemError == 0
                     ? 0
                     : 1;
        },
        std::chrono::seconds(5));
    EXPECT_TRUE(status) << c.name << ": the load waited";
    EXPECT_EQ(status, 0) << c.name << ": not refused as a folder, or as not a regular file";
  }
  ::close(socket);
  ::close(writer);
}

// From here on in the calling process, each read of a descriptor above 2
// fails with EIO (a seccomp filter). False when the filter cannot be set.
bool failReadsOfFiles() {
  // The low half of the descriptor argument.
  constexpr auto kFdAt = static_cast<uint32_t>(offsetof(seccomp_data, args[0]) +
                                               (std::endian::native == std::endian::big ? 4 : 0));
  std::array<sock_filter, 6> filter = {{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFdAt),
      BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  }};
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A file that opens but cannot be read is a system error, told as its
// error number, at the field being read: not damage, and not a cut-off
// field. The load runs in a child whose reads of files fail.
TEST(DatabaseFileRead, AReadThatFailsIsASystemErrorNotDamage) {
  constexpr int kNoFilter = 2;
  ScratchFolder folder;
  writeFile(folder.file("db"), kExampleImage);
  auto status = runInChild([&] {
    if (!failReadsOfFiles()) {
      return kNoFilter;
    }
    StudentList students;
    LoadResult loaded = readDatabaseFile(folder.file("db"), kMaxStudents, students);
    return loaded.status == LoadStatus::kReadFailed && loaded.systemError == EIO &&
                   loaded.offset == 0 &&
                   loaded.why == WhyNotLoaded{.code = LoadReason::kSystemError}
               ? 0
               : 1;
  });
  ASSERT_TRUE(status) << "the load did not end";
  if (*status == kNoFilter) {
    GTEST_SKIP() << "a seccomp filter cannot be set here";
  }
  EXPECT_EQ(*status, 0) << "not a system error with EIO at byte 0";
}

// In a sticky folder that everyone may write, a link, regular file or FIFO
// that another user (here nobody, planting them) put there is not used
// for root's load, as the kernel's protected_symlinks, protected_regular
// and protected_fifos would not use it; one of the loading user or of the
// folder's owner is, and so is anything in a folder without the sticky bit.
TEST(DatabaseFileRead, WhatAnotherUserPlantedInASharedFolderIsNotLoaded) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to act as two users";
  }
  ScratchFolder folder;
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  for (const char* name : {"shared", "theirs", "plain", "private"}) {
    std::filesystem::create_directory(folder.file(name));
  }
  ASSERT_EQ(::chmod(folder.file("shared").c_str(), 01777), 0);
  ASSERT_EQ(::chmod(folder.file("theirs").c_str(), 01777), 0);
  ASSERT_EQ(::chown(folder.file("theirs").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(folder.file("plain").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(folder.file("private").c_str(), 0700), 0);
  writeFile(folder.file("secret.db"), kExampleImage);
  writeFile(folder.file("private/secret.db"), kExampleImage);
  ASSERT_EQ(::chmod(folder.file("secret.db").c_str(), 0600), 0);
  std::filesystem::create_symlink("../secret.db", folder.file("shared/own.db"));
  std::filesystem::create_symlink("peek.db", folder.file("shared/chain.db"));
  auto planted = runInChild([&] {
    if (!dropRootPrivileges()) {
      return kCouldNotDropPrivileges;
    }
    for (const char* link : {"shared/peek.db", "theirs/peek.db", "plain/peek.db"}) {
      if (::symlink("../secret.db", folder.file(link).c_str()) != 0) {
        return 1;
      }
    }
    writeFile(folder.file("shared/class.db"), kExampleImage);
    writeFile(folder.file("theirs/class.db"), kExampleImage);
    bool ok = ::symlink("../private", folder.file("shared/dir").c_str()) == 0 &&
              ::mkfifo(folder.file("shared/pipe.db").c_str(), 0644) == 0;
    return ok ? 0 : 1;
  });
  ASSERT_EQ(planted, 0);
  int writer = ::open(folder.file("shared/pipe.db").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  struct Case {
    const char* what;
    const char* name;
    bool loaded;
  };
  const Case cases[] = {
      {"another user's link to a root-only file", "shared/peek.db", false},
      {"another user's file", "shared/class.db", false},
      {"another user's FIFO, held open", "shared/pipe.db", false},
      {"another user's link on the way", "shared/dir/secret.db", false},
      {"root's link to another user's link", "shared/chain.db", false},
      {"root's own link", "shared/own.db", true},
      {"the folder owner's link", "theirs/peek.db", true},
      {"the folder owner's file", "theirs/class.db", true},
      {"another user's link in a folder without the sticky bit", "plain/peek.db", true},
  };
  for (const Case& c : cases) {
    for (bool reload : {false, true}) {
      auto status = runInChild(
          [&] {
            StudentList students;
            std::array<std::unique_ptr<Student>, kMaxStudents> table;
            int32_t count = 0;
            LoadResult loaded =
                reload ? reloadDatabaseFile(folder.file(c.name), kMaxStudents, table, count)
                       : readDatabaseFile(folder.file(c.name), kMaxStudents, students);
            return static_cast<int>(loaded.status);
          },
          std::chrono::seconds(5));
      EXPECT_TRUE(status) << c.what << ": the load waited";
      EXPECT_EQ(status, static_cast<int>(c.loaded ? LoadStatus::kLoaded : LoadStatus::kCannotOpen))
          << c.what << (reload ? ", reloaded" : "");
    }
  }
  ::close(writer);
}

}  // namespace
