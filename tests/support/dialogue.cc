/*
 * Scripts a console session as steps, each pairing what is typed with what the program must write
 * in reply. A Dialogue starts with a step that types nothing and shows the top menu; the chained
 * calls append steps through type() and track the open file in fileName_, which decides the menu
 * expected next. check and checkTraced join the steps, encode both sides for the program, run it
 * and compare the whole output.
 */
#include "tests/support/dialogue.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <chrono>

#include "tests/support/big5.h"

// clang-format off
std::string topMenu() {
  return "---\n"
         "請選擇下列功能：\n"
         "1：輸入資料庫檔案名稱\n"
         "2：結束操作\n";
}

std::string fileMenu(const std::string& fileName) {
  // Adjacent literals join before any + is applied, so every + here has a std::string on one side.
  return "---\n"
         "<" + fileName + ">請選擇下列功能：\n"
         "1：增加一新學生\n"
         "2：對一學生增加一新成績\n"
         "3：查詢一學生之所有成績\n"
         "4：更改一學生之成績\n"
         "5：刪除某一學生\n"
         "6：列印顯示所有資料庫中之資料\n"
         "7：存檔並關閉 " + fileName + " 檔案\n"
         "8：結束操作\n";
}
// clang-format on

namespace {

std::string onTheWire(const std::string& text, Program program) {
  // Both forms get CR LF line ends; only the character encoding differs.
  return program == Program::kGradebook ? big5Lines(text) : utf8Lines(text);
}

void expectEndedWith(bool timedOut, int waitStatus, const std::string& output,
                     const std::string& expected) {
  EXPECT_FALSE(timedOut) << "the program was still running at the deadline";
  EXPECT_TRUE(WIFEXITED(waitStatus)) << "the program did not exit by itself";
  // Short outputs are printed whole by EXPECT_EQ; longer ones are reported by an 80-byte window
  // from the first difference.
  if (expected.size() < 4096) {
    EXPECT_EQ(output, expected);
    return;
  }
  // A long session: only where the output parts from the expected one.
  auto parted = std::mismatch(output.begin(), output.end(), expected.begin(), expected.end()).first;
  // If one text is a prefix of the other, the offset is the shorter length. Output that stops at
  // byte 4200 of 5000 shows an empty written part and the next 80 expected bytes.
  std::size_t offset = static_cast<std::size_t>(parted - output.begin());
  EXPECT_TRUE(output == expected) << "the output (" << output.size() << " bytes, "
                                  << expected.size() << " expected) differs from byte " << offset
                                  << "\n  written:  "
                                  << testing::PrintToString(output.substr(offset, 80))
                                  << "\n  expected: "
                                  << testing::PrintToString(expected.substr(offset, 80));
}

}  // namespace

std::filesystem::path savedFile(const ScratchFolder& folder, const std::string& fileName,
                                Program program) {
#ifdef _WIN32
  (void)program;
  // A u8string makes the path read the name as UTF-8 rather than in the system's code page.
  return std::filesystem::path(folder.path()) /
         std::filesystem::path(std::u8string(fileName.begin(), fileName.end()));
#else
  // File names are plain bytes here, so the gradebook's file is found under the Big5 bytes of its
  // name.
  return folder.file(program == Program::kGradebook ? big5(fileName) : fileName);
#endif
}

Dialogue::Dialogue() : steps_{{"", topMenu()}} {}

std::string Dialogue::menu() const { return fileName_.empty() ? topMenu() : fileMenu(fileName_); }

Dialogue& Dialogue::open(const std::string& fileName, const std::string& loadMessage) {
  // Must be set before menu() is called, so that the last step expects the file menu. open("db",
  // m) adds two steps: "1\n" answered by the file name prompt, then "db\n" answered by m and that
  // menu.
  fileName_ = fileName;
  return type("1\n", "\n" + kAskFileName).type(fileName + "\n", loadMessage + menu());
}

Dialogue& Dialogue::add(const std::string& name, const std::string& id) {
  return type("1\n", "\n" + kAskName).type(name + "\n", kAskId).type(id + "\n", menu());
}

Dialogue& Dialogue::addGrade(const std::string& name, int grade) {
  // For grade 85 this makes three steps, typing "2\n", the name and "85\n"; the menu returns only
  // after the last.
  return type("2\n", "\n" + kAskName)
      .type(name + "\n", kAskGrade)
      .type(std::to_string(grade) + "\n", menu());
}

Dialogue& Dialogue::show(const std::string& name, const std::string& printout) {
  return type("3\n", "\n" + kAskName).type(name + "\n", printout + menu());
}

Dialogue& Dialogue::list(const std::string& printouts) { return command("6\n", printouts); }

Dialogue& Dialogue::close(const std::string& saveMessage) {
  // Cleared first so that menu() gives the top menu; the message therefore has to carry any file
  // name itself.
  fileName_.clear();
  return type("7\n", "\n" + saveMessage + menu());
}

// The quit choice depends on the menu in force: 2 with no file open, 8 with one. No menu follows.
Dialogue& Dialogue::quit() { return type(fileName_.empty() ? "2\n" : "8\n", "\n"); }

Dialogue& Dialogue::command(const std::string& typed, const std::string& written) {
  // For choices that ask nothing further: one step holds the blank line, the printout and the
  // menu.
  return type(typed, "\n" + written + menu());
}

Dialogue& Dialogue::type(const std::string& typed, const std::string& shown) {
  // The text may hold several lines, which are then sent as one step with one combined reply.
  steps_.push_back({typed, shown});
  return *this;
}

std::string Dialogue::typed() const {
  std::string text;
  for (const Step& step : steps_) {
    text += step.typed;
  }
  return text;
}

std::string Dialogue::shown() const {
  std::string text;
  for (const Step& step : steps_) {
    text += step.shown;
  }
  return text;
}

std::string Dialogue::input(Program program) const { return onTheWire(typed(), program); }

std::string Dialogue::output(Program program) const { return onTheWire(shown(), program); }

void Dialogue::check(const std::string& folder, Program program, long long limitFileSize) const {
  // Names the program in any failure below, so that the same dialogue can be checked against more
  // than one.
  SCOPED_TRACE(programPath(program));
  ProgramResult result =
      runProgram(input(program), folder, limitFileSize, std::chrono::seconds(20), program);
  expectEndedWith(result.timedOut, result.exitStatus, result.output, output(program));
}

#ifndef _WIN32  // strace: Linux only
void Dialogue::checkTraced(const std::string& folder, const TracedRunOptions& options) const {
  auto result = runTraced(input(), folder, options);
  // Leaves the function when there is no result, before the lines below dereference it.
  ASSERT_TRUE(result) << "strace could not start";
  expectEndedWith(result->timedOut, result->waitStatus, result->output, output());
}
#endif
