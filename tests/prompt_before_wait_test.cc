// Each prompt must reach the pipe before the program waits for its answer:
// the test answers only after it has seen the prompt, so a prompt held back
// in the output buffer makes the wait run out instead of hanging the test.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/big5.h"
#include "tests/support/menus.h"
#include "tests/support/program_run.h"

namespace {

using namespace std::chrono_literals;

struct Exchange {
  std::string awaited;  // UTF-8 output that must arrive before the answer
  std::string answer;   // UTF-8 input sent once it has
};

TEST(PromptBeforeWait, EveryPromptArrivesBeforeTheProgramReadsItsAnswer) {
  const Exchange exchanges[] = {
      // A choice prompt: the top menu.
      {"---\n請選擇下列功能：\n1：輸入資料庫檔案名稱\n2：結束操作\n", "1\n"},
      // A word prompt.
      {"\n請輸入檔案名稱：", "db\n"},
      {"無法開啟 db 讀取資料!!\n" + fileMenu("db"), "1\n"},
      {"\n請輸入學生姓名：", "王小明\n"},
      {"請輸入學生學號：", "A01\n"},
      {fileMenu("db"), "2\n"},
      {"\n請輸入學生姓名：", "王小明\n"},
      // A number prompt.
      {"請輸入一成績：", "85\n"},
      {fileMenu("db"), "3\n"},
      {"\n請輸入學生姓名：", "王小明\n"},
      {">>姓名：王小明\n>>學號：A01\n>>成績：85 \n>>平均成績是：85\n" + fileMenu("db"),
       // Quit while more input is waiting: the program must stop at the
       // quit choice, not at the end of the input.
       "8\n3\n王小明\n"},
  };

  ScratchFolder folder;
  ProgramSession session(folder.path());
  std::string seen;
  for (const Exchange& exchange : exchanges) {
    seen += exchange.awaited;
    ASSERT_TRUE(session.waitForOutputEnding(big5Lines(exchange.awaited), 10s))
        << "never arrived before the answer was sent: " << exchange.awaited;
    ASSERT_EQ(session.all(), big5Lines(seen));
    session.send(big5Lines(exchange.answer));
  }

  ASSERT_TRUE(session.finish(10s)) << "the program did not end";
  EXPECT_EQ(session.all(), big5Lines(seen + "\n"));
}

}  // namespace
