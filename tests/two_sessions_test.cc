// Two programs on one database file: a session whose file someone else
// changed, replaced, made or removed since its load saves nothing, says
// so, and keeps its students for another file; a file nobody touched in
// between is saved as before.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/big5.h"
#include "tests/support/database_image.h"
#include "tests/support/dialogue.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/tool_run.h"

namespace {

using namespace std::chrono_literals;

std::string cannotRead(const std::string& name) { return "無法開啟 " + name + " 讀取資料!!\n"; }
std::string damaged(const std::string& name) {
  return "檔案 " + name + " 內容已損壞, 未載入任何資料!!\n";
}
std::string changedSince(const std::string& name) {
  return "檔案 " + name + " 已被其他程式更動, 未存檔!! 請另存新檔\n";
}

std::string onTheWire(const std::string& text, Program program) {
  return program == Program::kGradebook ? big5Lines(text) : utf8Lines(text);
}

// Types the dialogue's steps from `from` on, up to `to`, into the running
// session, each answer only once everything before it has been shown.
void play(ProgramSession& session, const Dialogue& dialogue, std::size_t from, std::size_t to,
          Program program) {
  std::string seen;
  for (std::size_t i = 0; i < from; ++i) {
    seen += dialogue.steps()[i].shown;
  }
  for (std::size_t i = from; i < to; ++i) {
    const Dialogue::Step& step = dialogue.steps()[i];
    session.send(onTheWire(step.typed, program));
    seen += step.shown;
    ASSERT_TRUE(session.waitForOutputEnding(onTheWire(seen, program), 3s))
        << "never shown: " << step.shown << "\nshown: " << session.all();
  }
}

const std::string kLinRecord = kExampleImage.substr(4);  // 林, A01, 90 75
const std::string kAmyRecord = studentRecord("Amy", "A03", {});
const std::string kBobRecord = studentRecord("Bob", "B02", {});

// What is under "db" before the session loads it.
enum class Before { kMissing, kExample, kDamaged, kExampleLinked };

// Session A opens db and adds Amy; then the other program acts; then A
// saves db and, should that be refused, saves its students into mine.db.
struct Case {
  const char* what;
  Before before;
  std::function<void(const ScratchFolder&, Program)> other;  // nothing when empty
  bool refused;
  std::string db;    // what db holds at the end; empty: no file
  std::string mine;  // what mine.db holds at the end, when refused
};

void prepare(const ScratchFolder& folder, Before before) {
  if (before == Before::kExample || before == Before::kExampleLinked) {
    writeFile(folder.file("db"), kExampleImage);
  }
  if (before == Before::kDamaged) {
    writeFile(folder.file("db"), kExampleImage.substr(0, 10));
  }
  if (before == Before::kExampleLinked) {
    std::filesystem::create_hard_link(folder.file("db"), folder.file("linked"));
  }
}

std::string loadMessage(Before before) {
  return before == Before::kMissing   ? cannotRead("db")
         : before == Before::kDamaged ? damaged("db")
                                      : "";
}

// Another session of the same program that opens db, adds Bob and saves;
// its load finds what `before` made.
std::function<void(const ScratchFolder&, Program)> otherSessionAddsBob(Before before) {
  return [before](const ScratchFolder& folder, Program program) {
    Dialogue()
        .open("db", loadMessage(before))
        .add("Bob", "B02")
        .close()
        .quit()
        .check(folder.path(), program);
  };
}

void runCase(const Case& c, Program program) {
  ScratchFolder folder;
  prepare(folder, c.before);
  Dialogue dialogue;
  dialogue.open("db", loadMessage(c.before));
  std::size_t loaded = dialogue.steps().size();
  dialogue.add("Amy", "A03");
  if (c.refused) {
    dialogue.close(changedSince("db")).open("mine.db", cannotRead("mine.db"));
  }
  dialogue.close().quit();

  ProgramSession session(folder.path(), program);
  play(session, dialogue, 0, loaded, program);
  if (c.other) {
    c.other(folder, program);
  }
  play(session, dialogue, loaded, dialogue.steps().size(), program);
  ASSERT_TRUE(session.finish(10s)) << "the program did not end";
  EXPECT_EQ(session.all(), dialogue.output(program));
  std::filesystem::path db = folder.file("db");
  if (c.db.empty()) {
    EXPECT_FALSE(std::filesystem::exists(db));
  } else {
    EXPECT_EQ(readFile(db), c.db);
  }
  if (c.refused) {
    EXPECT_EQ(readFile(folder.file("mine.db")), c.mine);
  }
}

TEST(TwoSessions, ASaveOverAnotherProgramsChangeIsRefused) {
  const std::string header = "姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績\r\n";
  const Case cases[] = {
      {"another session saves first", Before::kExample, otherSessionAddsBob(Before::kExample), true,
       le32(2) + kLinRecord + kBobRecord, le32(2) + kLinRecord + kAmyRecord},
      {"another session saves first, in place", Before::kExampleLinked,
       otherSessionAddsBob(Before::kExampleLinked), true, le32(2) + kLinRecord + kBobRecord,
       le32(2) + kLinRecord + kAmyRecord},
      {"another session makes the missing file", Before::kMissing,
       otherSessionAddsBob(Before::kMissing), true, le32(1) + kBobRecord, le32(1) + kAmyRecord},
      {"another session saves over the damaged file", Before::kDamaged,
       otherSessionAddsBob(Before::kDamaged), true, le32(1) + kBobRecord, le32(1) + kAmyRecord},
      {"removed after the load", Before::kExample,
       [](const ScratchFolder& folder, Program) { std::filesystem::remove(folder.file("db")); },
       true, "", le32(2) + kLinRecord + kAmyRecord},
      {"replaced by an import", Before::kExample,
       [&header](const ScratchFolder& folder, Program) {
         writeFile(folder.file("in.csv"), header + "Bob,B02,,,,,,,\r\n");
         ToolResult imported = runTool({"import", "--force", "in.csv", "db"}, folder.path());
         EXPECT_EQ(imported.exitStatus, 0) << imported.err;
       },
       true, le32(1) + kBobRecord, le32(2) + kLinRecord + kAmyRecord},
  };
  for (Program program : {Program::kGradebook, Program::kGradebookUtf8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " (" + programPath(program) + ")");
      runCase(c, program);
    }
  }
}

// Nobody in between: the file is created or overwritten as before,
// whatever the load found.
TEST(TwoSessions, AFileNobodyTouchedIsSavedAsBefore) {
  const Case cases[] = {
      {"missing", Before::kMissing, {}, false, le32(1) + kAmyRecord, ""},
      {"loaded", Before::kExample, {}, false, le32(2) + kLinRecord + kAmyRecord, ""},
      {"damaged", Before::kDamaged, {}, false, le32(1) + kAmyRecord, ""},
      {"loaded, with another link",
       Before::kExampleLinked,
       {},
       false,
       le32(2) + kLinRecord + kAmyRecord,
       ""},
  };
  for (Program program : {Program::kGradebook, Program::kGradebookUtf8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " (" + programPath(program) + ")");
      runCase(c, program);
    }
  }
}

// The session's own saves, one after another on the same name, whether
// the file is replaced whole or written in place.
TEST(TwoSessions, ASessionSavesTheSameFileAgain) {
  for (Before before : {Before::kMissing, Before::kExampleLinked}) {
    for (Program program : {Program::kGradebook, Program::kGradebookUtf8}) {
      SCOPED_TRACE(programPath(program));
      ScratchFolder folder;
      prepare(folder, before);
      std::string lin = before == Before::kMissing ? "" : kLinRecord;
      int32_t count = before == Before::kMissing ? 0 : 1;
      Dialogue()
          .open("db", loadMessage(before))
          .add("Amy", "A03")
          .close()
          .open("db")
          .add("Bob", "B02")
          .close()
          .quit()
          .check(folder.path(), program);
      EXPECT_EQ(readFile(folder.file("db")),
                le32(static_cast<uint32_t>(count + 2)) + lin + kAmyRecord + kBobRecord);
    }
  }
}

}  // namespace
