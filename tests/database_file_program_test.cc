// The database file seen from the console: whole runs of the program that
// load and save files, compared byte for byte in what they show and in what
// they leave on disk.

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "tests/support/child_process.h"
#include "tests/support/database_image.h"
#include "tests/support/dialogue.h"
#include "tests/support/file_bytes.h"
#include "tests/support/planted_link.h"
#include "tests/support/program_run.h"
#include "tests/support/traced_run.h"

namespace {

std::string cannotRead(const std::string& name) { return "無法開啟 " + name + " 讀取資料!!\n"; }
std::string cannotSave(const std::string& name) { return "無法開啟 " + name + " 存放資料!!\n"; }
std::string damaged(const std::string& name) {
  return "檔案 " + name + " 內容已損壞, 未載入任何資料!!\n";
}
[[maybe_unused]] std::string writeFailed(const std::string& name) {  // Linux-only cases
  return "寫入 " + name + " 失敗, 原有檔案未被更動!!\n";
}

// The student of the example image, as choice 6 lists it.
const std::string kLinPrintout = ">>姓名：林\n>>學號：A01\n>>成績：90 75 \n>>平均成績是：83\n";
const std::string kBobPrintout = ">>姓名：Bob\n>>學號：B02\n>>目前沒有記錄任何資料\n";

std::set<std::string> entriesOf(const ScratchFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(DatabaseFileProgram, NewDatabaseIsSavedAsTheExampleBytesAndListedInTheNextRun) {
  ScratchFolder folder;
  Dialogue()
      .open("class.db", cannotRead("class.db"))
      .add("林", "A01")
      .addGrade("林", 90)
      .addGrade("林", 75)
      .close()
      .quit()
      .check(folder.path());
  EXPECT_EQ(readFile(folder.file("class.db")), kExampleImage);

  Dialogue().open("class.db").list(kLinPrintout).quit().check(folder.path());
  EXPECT_EQ(readFile(folder.file("class.db")), kExampleImage);
}

TEST(DatabaseFileProgram, ClosingThenNamingAMissingFileWritesTheOpenStudentsThere) {
  ScratchFolder folder;
  writeFile(folder.file("db1"), kExampleImage);
  Dialogue().open("db1").close().open("db2", cannotRead("db2")).close().quit().check(folder.path());
  EXPECT_EQ(readFile(folder.file("db2")), kExampleImage);
  EXPECT_EQ(readFile(folder.file("db1")), kExampleImage);
}

TEST(DatabaseFileProgram, LoadingAFileWithFewerStudentsReplacesTheTable) {
  ScratchFolder folder;
  writeFile(folder.file("two"),
            le32(2) + studentRecord("Bob", "B02", {}) + studentRecord("Amy", "A02", {100}));
  writeFile(folder.file("one"), kExampleImage);
  Dialogue().open("two").close().open("one").list(kLinPrintout).quit().check(folder.path());
}

TEST(DatabaseFileProgram, DamagedFileIsReportedAndTheTableStaysAsItWas) {
  const std::string damages[] = {
      "",
      kExampleImage.substr(0, kExampleImage.size() - 1),
      le32(101) + kExampleImage.substr(4),
  };
  for (const auto& bytes : damages) {
    ScratchFolder folder;
    writeFile(folder.file("good"), kExampleImage);
    writeFile(folder.file("bad"), bytes);
    Dialogue()
        .open("good")
        .close()
        .open("bad", damaged("bad"))
        .list(kLinPrintout)
        .quit()
        .check(folder.path());
    EXPECT_EQ(readFile(folder.file("bad")), bytes);
  }
}

TEST(DatabaseFileProgram, NameThatCannotBeSavedIsReportedAndTheFileClosed) {
  for (const std::string name : {"nofolder/db", "sub"}) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.file("sub"));
    Dialogue().open(name, cannotRead(name)).close(cannotSave(name)).quit().check(folder.path());
    EXPECT_EQ(entriesOf(folder), std::set<std::string>{"sub"}) << name;
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("sub"))) << name;
  }
}

// A rename would part a file from its other hard links: such a file is
// written in place, and every name shows the new students.
TEST(DatabaseFileProgram, AFileWithAnotherHardLinkIsSavedInPlace) {
  ScratchFolder folder;
  writeFile(folder.file("db"), kExampleImage);
  std::error_code linkError;
  std::filesystem::create_hard_link(folder.file("db"), folder.file("other.db"), linkError);
  ASSERT_FALSE(linkError) << linkError.message();
  Dialogue().open("db").add("Bob", "B02").close().quit().check(folder.path());
  Dialogue().open("other.db").list(kLinPrintout + kBobPrintout).quit().check(folder.path());
  EXPECT_EQ(readFile(folder.file("other.db")), readFile(folder.file("db")));
  EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"db", "other.db"}));
}

#ifndef _WIN32  // a file-size limit, a FIFO, root and strace: Linux only
// The new image (47 bytes) does not fit under a 40-byte file-size limit.
TEST(DatabaseFileProgram, SaveThatFailsWhileWritingLeavesTheOldFileWhole) {
  ScratchFolder folder;
  writeFile(folder.file("db"), kExampleImage);
  Dialogue()
      .open("db")
      .add("Bob", "B02")
      .close(writeFailed("db"))
      .quit()
      .check(folder.path(), Program::kGradebook, 40);
  EXPECT_EQ(readFile(folder.file("db")), kExampleImage);
  EXPECT_EQ(entriesOf(folder), std::set<std::string>{"db"});
}

// A FIFO that a writer holds open would keep a load waiting for ever: a
// name that is not a regular file is not read, and the file menu opens.
TEST(DatabaseFileProgram, AFifoHeldOpenIsNotReadAndTheProgramGoesOn) {
  ScratchFolder folder;
  ASSERT_EQ(::mkfifo(folder.file("pipe.db").c_str(), 0666), 0);
  int writer = ::open(folder.file("pipe.db").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  Dialogue().open("pipe.db", cannotRead("pipe.db")).quit().check(folder.path());
  ::close(writer);
}

// The user nobody plants a link to root's 0600 database in a sticky folder
// that everyone may write; root's load does not follow it.
TEST(DatabaseFileProgram, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to act as two users";
  }
  ScratchFolder folder;
  ASSERT_TRUE(plantLinkToRootsSecret(folder.path(), kExampleImage));
  Dialogue()
      .open("shared/peek.db", cannotRead("shared/peek.db"))
      .add("Bob", "B02")
      .list(kBobPrintout)
      .quit()
      .check(folder.path());
  EXPECT_EQ(readFile(folder.file("secret.db")), kExampleImage);
}

// A read of the database that a signal interrupts (EINTR, injected by
// strace into the first read of a small file and into the second of one
// too big for a single read) is made again, and the load completes.
TEST(DatabaseFileProgram, AnInterruptedReadIsMadeAgain) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  std::string big = le32(100);
  for (int i = 0; i < 100; ++i) {
    big += studentRecord(std::string(1000, 'n') + std::to_string(i), std::to_string(i), {i});
  }
  struct Case {
    const char* what;
    const std::string& image;
    std::size_t read;  // which read of the file, from 0
  };
  const Case cases[] = {
      {"the example, read at once", kExampleImage, 0},
      {"100 KB, read in parts", big, 1},
  };
  // Saved right after the load: the file is written back as it was read.
  const Dialogue dialogue = Dialogue().open("db").close().quit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    writeFile(folder.file("db"), c.image);
    TracedRunOptions options;
    options.paths = {folder.file("db")};
    std::vector<std::string> reads =
        faultsAt(CallRole::kDatabaseRead, "error=EINTR", dialogue.input(), folder.path(), options);
    ASSERT_GT(reads.size(), c.read) << "the load read the file fewer times";
    options.faults = {reads[c.read]};
    writeFile(folder.file("db"), c.image);
    dialogue.checkTraced(folder.path(), options);
    EXPECT_EQ(readFile(folder.file("db")), c.image);
  }
}

// A class's details file, which gradebook-tool keeps beside the database,
// is neither read nor written by either program: their dialogue is the
// same as without it, and no call of theirs names it.
TEST(DatabaseFileProgram, NeitherProgramTouchesTheClassDetailsFile) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const std::string details = "school = \xe5\xa4\xa7\xe5\xae\x89\r\nbroken line\r\n";  // 大安
  const Dialogue dialogue = Dialogue()
                                .open("class.db")
                                .add("Bob", "B02")
                                .list(kLinPrintout + kBobPrintout)
                                .close()
                                .quit();
  for (Program program : {Program::kGradebook, Program::kGradebookUtf8}) {
    SCOPED_TRACE(programPath(program));
    ScratchFolder folder;
    writeFile(folder.file("class.db"), kExampleImage);
    writeFile(folder.file("class.details.txt"), details);
    TracedRunOptions options;
    options.command = {programPath(program)};
    options.traceFile = folder.file("trace");
    auto result = runTraced(dialogue.input(program), folder.path(), options);
    ASSERT_TRUE(result) << "strace could not start";
    EXPECT_FALSE(result->timedOut);
    EXPECT_EQ(result->output, dialogue.output(program));
    EXPECT_EQ(readFile(folder.file("class.details.txt")), details);
    std::string trace = readFile(folder.file("trace"));
    EXPECT_NE(trace.find("class.db"), std::string::npos) << "the trace shows no call on paths";
    EXPECT_EQ(trace.find(".details"), std::string::npos);
  }
}

// Where the kernel has no openat2 (before Linux 5.6, or refused by a
// sandbox), a name with folders is walked one folder at a time: it loads
// and saves all the same.
TEST(DatabaseFileProgram, WithoutOpenat2ANameWithFoldersStillLoadsAndSaves) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  for (const char* error : {"ENOSYS", "EPERM"}) {
    SCOPED_TRACE(error);
    ScratchFolder folder;
    std::filesystem::create_directory(folder.file("sub"));
    writeFile(folder.file("sub/db"), kExampleImage);
    TracedRunOptions options;
    options.faults = {std::string("inject=openat2:error=") + error};
    Dialogue()
        .open("sub/db")
        .add("Bob", "B02")
        .close()
        .open("./sub/db")
        .list(kLinPrintout + kBobPrintout)
        .quit()
        .checkTraced(folder.path(), options);
  }
}

#endif

}  // namespace
