// The database file seen from the console: whole runs of the program that
// load and save files, compared byte for byte in what they show and in what
// they leave on disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "tests/support/big5.h"
#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/menus.h"
#include "tests/support/program_run.h"

namespace {

std::string cannotRead(const std::string& name) { return "無法開啟 " + name + " 讀取資料!!\n"; }
std::string cannotSave(const std::string& name) { return "無法開啟 " + name + " 存放資料!!\n"; }
std::string damaged(const std::string& name) {
  return "檔案 " + name + " 內容已損壞, 未載入任何資料!!\n";
}
std::string writeFailed(const std::string& name) {
  return "寫入 " + name + " 失敗, 原有檔案未被更動!!\n";
}

// The student of the example image, as choice 6 lists it.
const std::string kLinPrintout = ">>姓名：林\n>>學號：A01\n>>成績：90 75 \n>>平均成績是：83\n";
const std::string kBobPrintout = ">>姓名：Bob\n>>學號：B02\n>>目前沒有記錄任何資料\n";

// What the user types and what the program should answer, both in UTF-8,
// built one menu choice at a time.
class Dialogue {
 public:
  Dialogue& open(const std::string& name, const std::string& loadMessage = "") {
    input_ += "1\n" + name + "\n";
    expected_ += topMenu() + "\n請輸入檔案名稱：" + loadMessage;
    fileName_ = name;
    return *this;
  }
  Dialogue& addStudent(const std::string& name, const std::string& id) {
    input_ += "1\n" + name + "\n" + id + "\n";
    expected_ += fileMenu(fileName_) + "\n請輸入學生姓名：請輸入學生學號：";
    return *this;
  }
  Dialogue& addGrade(const std::string& name, int grade) {
    input_ += "2\n" + name + "\n" + std::to_string(grade) + "\n";
    expected_ += fileMenu(fileName_) + "\n請輸入學生姓名：請輸入一成績：";
    return *this;
  }
  Dialogue& list(const std::string& printouts) {
    input_ += "6\n";
    expected_ += fileMenu(fileName_) + "\n" + printouts;
    return *this;
  }
  Dialogue& close(const std::string& saveMessage = "") {
    input_ += "7\n";
    expected_ += fileMenu(fileName_) + "\n" + saveMessage;
    fileName_.clear();
    return *this;
  }
  // Quits from whichever menu is shown, without saving.
  Dialogue& quit() {
    input_ += fileName_.empty() ? "2\n" : "8\n";
    expected_ += (fileName_.empty() ? topMenu() : fileMenu(fileName_)) + "\n";
    return *this;
  }

  // Runs the program through the whole dialogue and compares its output.
  void run(const ScratchFolder& folder, long long limitFileSize = -1) const {
    ProgramResult result = runProgram(big5(input_), folder.path(), limitFileSize);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.output, big5Lines(expected_));
  }

 private:
  std::string input_;
  std::string expected_;
  std::string fileName_;
};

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
      .addStudent("林", "A01")
      .addGrade("林", 90)
      .addGrade("林", 75)
      .close()
      .quit()
      .run(folder);
  EXPECT_EQ(readFile(folder.file("class.db")), kExampleImage);

  Dialogue().open("class.db").list(kLinPrintout).quit().run(folder);
  EXPECT_EQ(readFile(folder.file("class.db")), kExampleImage);
}

TEST(DatabaseFileProgram, ClosingThenNamingAMissingFileWritesTheOpenStudentsThere) {
  ScratchFolder folder;
  writeFile(folder.file("db1"), kExampleImage);
  Dialogue().open("db1").close().open("db2", cannotRead("db2")).close().quit().run(folder);
  EXPECT_EQ(readFile(folder.file("db2")), kExampleImage);
  EXPECT_EQ(readFile(folder.file("db1")), kExampleImage);
}

TEST(DatabaseFileProgram, LoadingAFileWithFewerStudentsReplacesTheTable) {
  ScratchFolder folder;
  writeFile(folder.file("two"),
            le32(2) + studentRecord("Bob", "B02", {}) + studentRecord("Amy", "A02", {100}));
  writeFile(folder.file("one"), kExampleImage);
  Dialogue().open("two").close().open("one").list(kLinPrintout).quit().run(folder);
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
        .run(folder);
    EXPECT_EQ(readFile(folder.file("bad")), bytes);
  }
}

TEST(DatabaseFileProgram, NameThatCannotBeSavedIsReportedAndTheFileClosed) {
  for (const std::string name : {"nofolder/db", "sub"}) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.file("sub"));
    Dialogue().open(name, cannotRead(name)).close(cannotSave(name)).quit().run(folder);
    EXPECT_EQ(entriesOf(folder), std::set<std::string>{"sub"}) << name;
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("sub"))) << name;
  }
}

// The new image (47 bytes) does not fit under a 40-byte file-size limit.
TEST(DatabaseFileProgram, SaveThatFailsWhileWritingLeavesTheOldFileWhole) {
  ScratchFolder folder;
  writeFile(folder.file("db"), kExampleImage);
  Dialogue().open("db").addStudent("Bob", "B02").close(writeFailed("db")).quit().run(folder, 40);
  EXPECT_EQ(readFile(folder.file("db")), kExampleImage);
  EXPECT_EQ(entriesOf(folder), std::set<std::string>{"db"});
}

}  // namespace
