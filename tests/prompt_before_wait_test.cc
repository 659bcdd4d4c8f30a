// Each prompt must reach the pipe before the program waits for its answer:
// the test answers only after it has seen the prompt, so a prompt held back
// in the output buffer makes the wait run out instead of hanging the test.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/big5.h"
#include "tests/support/dialogue.h"
#include "tests/support/program_run.h"

namespace {

using namespace std::chrono_literals;

TEST(PromptBeforeWait, EveryPromptArrivesBeforeTheProgramReadsItsAnswer) {
  // One step for each answer: a choice prompt (the menus), a word prompt
  // (names) and a number prompt (the grade).
  const Dialogue dialogue =
      Dialogue()
          .open("db", "無法開啟 db 讀取資料!!\n")
          .add("王小明", "A01")
          .addGrade("王小明", 85)
          .show("王小明", ">>姓名：王小明\n>>學號：A01\n>>成績：85 \n>>平均成績是：85\n")
          // Quit while more input is waiting: the program must stop at the
          // quit choice, not at the end of the input.
          .type("8\n3\n王小明\n", "\n");

  ScratchFolder folder;
  ProgramSession session(folder.path());
  std::string seen;
  for (const Dialogue::Step& step : dialogue.steps()) {
    session.send(big5Lines(step.typed));
    seen += step.shown;
    ASSERT_TRUE(session.waitForOutputEnding(big5Lines(seen), 10s))
        << "never arrived before the answer was sent: " << step.shown;
    ASSERT_EQ(session.all(), big5Lines(seen));
  }

  ASSERT_TRUE(session.finish(10s)) << "the program did not end";
  EXPECT_EQ(session.all(), dialogue.output());
}

}  // namespace
