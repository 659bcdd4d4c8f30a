// gradebook-tool describe and the class's details file, run as a program:
// the file describe writes, byte for byte, and what every command that
// reads a database makes of it: names and weights in stats and the CSV,
// import by name or by position, and a hand-edited file that goes wrong.

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/tool_run.h"

#ifndef _WIN32
#include "tests/support/planted_link.h"
#include "tests/support/traced_run.h"
#endif

namespace {

const std::string kBom = "\xef\xbb\xbf";
const std::string kComment =
    "# 班級資料（gradebook-tool describe）：每行「key = 內容」；grades 與 weights 以逗號分隔\r\n";

// Three students: all grades, one missing, none.
std::string classImage() {
  return le32(3) + studentRecord("A", "1", {90, 60, 70}) + studentRecord("B", "2", {40, 100}) +
         studentRecord("C", "3", {});
}

TEST(ToolDescribe, WritesTheDetailsBesideEachDatabaseAndShowsThem) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  std::filesystem::create_directory(folder.file("school"));
  writeFile(folder.file("school/3B.v2.db"), classImage());

  ToolResult none = runTool({"describe", "3A.db"}, folder.path());
  EXPECT_EQ(none.exitStatus, 0) << none.err;
  EXPECT_EQ(none.out, "3A.details.txt: no details\n");

  ToolResult set =
      runTool({"describe", "--school=大安國中", "--term=115 上", "--grades=段考一，段考二, 平時",
               "--weights=2,2,6", "3A.db", "school/3B.v2.db"},
              folder.path());
  EXPECT_EQ(set.exitStatus, 0) << set.err;
  EXPECT_EQ(set.out, "");
  const std::string written = kBom + kComment +
                              "school = 大安國中\r\nterm = 115 上\r\n"
                              "grades = 段考一, 段考二, 平時\r\nweights = 2, 2, 6\r\n";
  EXPECT_EQ(readFile(folder.file("3A.details.txt")), written);
  EXPECT_EQ(readFile(folder.file("school/3B.v2.details.txt")), written);

  // A detail not named stays; an empty value removes one.
  ToolResult changed = runTool({"describe", "--teacher=王老師", "--term=", "3A.db"}, folder.path());
  EXPECT_EQ(changed.exitStatus, 0) << changed.err;
  ToolResult shown = runTool({"describe", "3A.db", "school/3B.v2.db"}, folder.path());
  EXPECT_EQ(shown.exitStatus, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "3A.details.txt:\n  school = 大安國中\n  teacher = 王老師\n"
            "  grades = 段考一, 段考二, 平時\n  weights = 2, 2, 6\n"
            "school/3B.v2.details.txt:\n  school = 大安國中\n  term = 115 上\n"
            "  grades = 段考一, 段考二, 平時\n  weights = 2, 2, 6\n");
}

TEST(ToolDescribe, RefusesWhatBreaksARuleAndWritesNothing) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  writeFile(folder.file("3B.db"), classImage());
  ASSERT_EQ(runTool({"describe", "--grades=a,b", "3A.db"}, folder.path()).exitStatus, 0);
  const std::string before = readFile(folder.file("3A.details.txt"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      // 3A has two names, 3B none: the weights fit neither, and neither is written.
      {{"--weights=1,2,3", "3A.db", "3B.db"},
       1,
       "gradebook-tool: 3A.details.txt: 3 weights for 2 grade names: give one weight for each "
       "named grade\n"
       "gradebook-tool: 3B.details.txt: 3 weights for 0 grade names: give one weight for each "
       "named grade\n"
       "gradebook-tool: no details file was written\n"},
      {{"--weights=1,x", "3A.db"},
       2,
       "gradebook-tool: describe: --weights: weight \"x\" is not a whole number from 0 to 1000\n"
       "gradebook-tool: Try 'gradebook-tool describe --help'.\n"},
      {{"--grades=1,2,3,4,5,6,7", "3A.db"},
       2,
       "gradebook-tool: describe: --grades: 7 grade names, where a class has at most 6 grades\n"
       "gradebook-tool: Try 'gradebook-tool describe --help'.\n"},
      {{"--school=a\nb", "3A.db"},
       2,
       "gradebook-tool: describe: --school: \"a\\nb\" holds a control character\n"
       "gradebook-tool: Try 'gradebook-tool describe --help'.\n"},
      {{"--school=x", "3A.db", "missing.db"},
       2,
       "gradebook-tool: cannot open missing.db: No such file or directory\n"
       "gradebook-tool: no details file was written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"describe"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolResult result = runTool(args, folder.path());
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(readFile(folder.file("3A.details.txt")), before);
    EXPECT_FALSE(std::filesystem::exists(folder.file("3B.details.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing.details.txt")));
  }
}

// An option's text is kept as the file reads it back: without the spaces
// (ASCII or full-width) around it, so that one of spaces alone removes the
// detail.
TEST(ToolDescribe, TakesAnOptionsTextWithoutTheSpacesAroundIt) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  ToolResult set =
      runTool({"describe", "--school=  大安國中\t", "--term=\xe3\x80\x80", "--teacher= ", "3A.db"},
              folder.path());
  EXPECT_EQ(set.exitStatus, 0) << set.err;
  EXPECT_EQ(readFile(folder.file("3A.details.txt")), kBom + kComment + "school = 大安國中\r\n");
}

// Names that lead to one details file (3A.db, ./3A.db and 3A) get the
// same changes, and the file is written once, new or not: the save of the
// second is not refused as a change made since it was read.
TEST(ToolDescribe, NamesOfOneDetailsFileWriteItOnce) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  writeFile(folder.file("3A"), classImage());
  for (std::string term : {"1", "2"}) {
    ToolResult set =
        runTool({"describe", "--term=" + term, "3A.db", "./3A.db", "3A"}, folder.path());
    EXPECT_EQ(set.exitStatus, 0);
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(readFile(folder.file("3A.details.txt")), kBom + kComment + "term = " + term + "\r\n");
  }
}

// Every command that reads a database stops at a details file that breaks
// a rule, with its line, and gives 1.
TEST(ToolDetails, AHandEditedFileThatBreaksARuleStopsEveryCommand) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  writeFile(folder.file("3B.db"), classImage());
  writeFile(folder.file("in.csv"),
            "姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6\r\nA,1,,,,,,\r\n");
  struct Case {
    std::string text;
    std::string problem;
  };
  const Case files[] = {
      {kBom + "# mine\r\nschool = 大安\r\nschol = x\r\n",
       "3A.details.txt:3: unknown key \"schol\" (the keys are school, term, subject, teacher, "
       "grades and weights)"},
      {"grades = a, b\nweights = 1, ten\n",
       "3A.details.txt:2: weight \"ten\" is not a whole number from 0 to 1000"},
      {"grades = 1,2,3,4,5,6,7\n",
       "3A.details.txt:1: 7 grade names, where a class has at most 6 grades"},
      {"\n\nweights = 1, 2\ngrades = a\n",
       "3A.details.txt:3: 2 weights for 1 grade names: give one weight for each named grade"},
  };
  const std::vector<std::vector<std::string>> commands = {{"stats", "3A.db"},
                                                          {"export", "3A.db"},
                                                          {"export", "3B.db", "3A.db"},
                                                          {"report", "3A.db"},
                                                          {"describe", "3A.db"},
                                                          {"describe", "--term=x", "3A.db"},
                                                          {"import", "--force", "in.csv", "3A.db"}};
  for (const Case& file : files) {
    writeFile(folder.file("3A.details.txt"), file.text);
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(command.front() + ": " + file.problem);
      ToolResult result = runTool(command, folder.path());
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find("gradebook-tool: " + file.problem + "\n"), std::string::npos)
          << result.err;
      EXPECT_EQ(readFile(folder.file("3A.details.txt")), file.text);
      EXPECT_EQ(readFile(folder.file("3A.db")), classImage());
    }
  }
}

// A class without details, or with a file that says nothing, looks as one
// always has.
TEST(ToolDetails, AFileThatSaysNothingChangesNoOutput) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  const std::vector<std::vector<std::string>> commands = {
      {"stats", "3A.db"}, {"export", "3A.db"}, {"report", "3A.db"}, {"report", "--cards", "3A.db"}};
  std::vector<std::string> without;
  for (const auto& command : commands) {
    without.push_back(runTool(command, folder.path()).out);
  }
  writeFile(folder.file("3A.details.txt"), kBom + "# nothing yet\r\n\r\nschool =\r\n");
  for (std::size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(commands[i].front());
    ToolResult result = runTool(commands[i], folder.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, without[i]);
  }
}

TEST(ToolDetails, StatsHeadsTheGradesByNameWithTheTermGrade) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  writeFile(folder.file("3A.details.txt"), "grades = 段考一, 平時\nweights = 1, 3\n");
  ToolResult result = runTool({"stats", "3A.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // A: (90 + 3 * 60) / 4 = 67.5, rounded 68; B: (40 + 300) / 4 = 85; C none.
  EXPECT_NE(result.out.find("全班平均：71.5\n全班學期成績：76.5\n"
                            "（學期成績：各次成績依權重加權平均，缺少的成績不計其權重）\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("各次成績平均\n"
                            "  段考一    65.0  （2 人）  權重 1\n"
                            "  平時      80.0  （2 人）  權重 3\n"
                            "  成績3     70.0  （1 人）\n"),
            std::string::npos)
      << result.out;
}

TEST(ToolDetails, ExportHeadsTheGradesByNameAndAddsTheTermGrade) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  writeFile(folder.file("3B.db"), le32(1) + studentRecord("D", "4", {0, 0, 100}));
  // The third grade has no weight: A's term grade is (90 + 60) / 2.
  writeFile(folder.file("3A.details.txt"), "grades = 段考一, =平時\nweights = 1, 1\n");
  ToolResult one = runTool({"export", "3A.db"}, folder.path());
  EXPECT_EQ(one.exitStatus, 0) << one.err;
  EXPECT_EQ(one.out,
            "姓名,學號,段考一,'=平時,成績3,成績4,成績5,成績6,平均成績,學期成績\r\n"
            "A,1,90,60,70,,,,73,75\r\n"
            "B,2,40,100,,,,,70,70\r\n"
            "C,3,,,,,,,,\r\n");

  // Several classes: the names only where all have them alike; 學期成績
  // where any has weights (not only the first), empty for the others.
  ToolResult differ = runTool({"export", "3B.db", "3A.db"}, folder.path());
  EXPECT_EQ(differ.exitStatus, 0) << differ.err;
  EXPECT_EQ(differ.out.substr(0, differ.out.find('\n') + 1),
            "班級,姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績,學期成績\r\n");
  EXPECT_NE(differ.out.find("3B,D,4,0,0,100,,,,33,\r\n"), std::string::npos) << differ.out;
  writeFile(folder.file("3B.details.txt"), "grades = 段考一, =平時\n");
  ToolResult alike = runTool({"export", "3A.db", "3B.db"}, folder.path());
  EXPECT_EQ(alike.out.substr(0, alike.out.find('\n') + 1),
            "班級,姓名,學號,段考一,'=平時,成績3,成績4,成績5,成績6,平均成績,學期成績\r\n");

  // In Big5 a name must have a Big5 form.
  writeFile(folder.file("3B.details.txt"), "grades = 段考一, 𠀀\n");
  ToolResult big5 = runTool({"export", "--encoding=big5", "3B.db"}, folder.path());
  EXPECT_EQ(big5.exitStatus, 1);
  EXPECT_EQ(big5.err, "gradebook-tool: 3B.db: the grade name \"𠀀\" cannot be written in Big5\n");
}

TEST(ToolDetails, ImportTakesTheGradesByNameWithDetailsAndByPositionWithout) {
  ScratchFolder folder;
  const std::string csv =
      "姓名,學號,平時,段考一,成績3,成績4,成績5,成績6,平均成績,學期成績\r\n"
      "A,1,60,90,70,,,,99,99\r\n";
  writeFile(folder.file("in.csv"), csv);
  const std::string asWritten = le32(1) + studentRecord("A", "1", {60, 90, 70});
  const std::string byName = le32(1) + studentRecord("A", "1", {90, 60, 70});

  ToolResult position = runTool({"import", "--force", "in.csv", "3A.db"}, folder.path());
  EXPECT_EQ(position.exitStatus, 0) << position.err;
  EXPECT_EQ(readFile(folder.file("3A.db")), asWritten);

  writeFile(folder.file("3A.details.txt"), "grades = 段考一, 平時\nweights = 1, 1\n");
  ToolResult named = runTool({"import", "--force", "in.csv", "3A.db"}, folder.path());
  EXPECT_EQ(named.exitStatus, 0) << named.err;
  EXPECT_EQ(readFile(folder.file("3A.db")), byName);
  // What export writes comes back.
  ToolResult exported = runTool({"export", "--output=out.csv", "3A.db"}, folder.path());
  ASSERT_EQ(exported.exitStatus, 0) << exported.err;
  ToolResult again = runTool({"import", "--force", "out.csv", "3A.db"}, folder.path());
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(readFile(folder.file("3A.db")), byName);

  // A header of 成績1 to 成績6 is by position still; a name the class
  // lacks, or one twice, is refused.
  writeFile(folder.file("plain.csv"),
            "姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6\r\nA,1,5,6,,,,\r\n");
  ToolResult plain = runTool({"import", "--force", "plain.csv", "3A.db"}, folder.path());
  EXPECT_EQ(plain.exitStatus, 0) << plain.err;
  EXPECT_EQ(readFile(folder.file("3A.db")), le32(1) + studentRecord("A", "1", {5, 6}));
  struct Refused {
    std::string header;
    std::string err;
  };
  const Refused refused[] = {
      {"姓名,學號,段考一,期中,成績3,成績4,成績5,成績6",
       "gradebook-tool: bad.csv:1: the header's cell 4, \"期中\", is none of the class's grade "
       "names (段考一,平時,成績3,成績4,成績5,成績6)\n"},
      {"姓名,學號,段考一,段考一,成績3,成績4,成績5,成績6",
       "gradebook-tool: bad.csv:1: the header names the grade \"段考一\" twice\n"},
  };
  for (const Refused& c : refused) {
    writeFile(folder.file("bad.csv"), c.header + "\r\nA,1,,,,,,\r\n");
    ToolResult result = runTool({"import", "--force", "bad.csv", "3A.db"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, c.err + "gradebook-tool: 3A.db was not written\n");
  }

  // --into: each class by its own details in the folder.
  std::filesystem::create_directory(folder.file("school"));
  writeFile(folder.file("school/3B.details.txt"), "grades = 平時, 段考一\n");
  writeFile(folder.file("classes.csv"),
            "班級,姓名,學號,平時,段考一,成績3,成績4,成績5,成績6\r\n"
            "3B,A,1,60,90,70,,,\r\n"
            "3C,A,1,60,90,70,,,\r\n");
  ToolResult into = runTool({"import", "--into=school", "classes.csv"}, folder.path());
  EXPECT_EQ(into.exitStatus, 0) << into.err;
  EXPECT_EQ(readFile(folder.file("school/3B.db")), asWritten);  // names in its order
  EXPECT_EQ(readFile(folder.file("school/3C.db")), asWritten);  // no details: by position
  writeFile(folder.file("school/3C.details.txt"), "grades = 段考一, 期末\n");
  ToolResult intoRefused =
      runTool({"import", "--force", "--into=school", "classes.csv"}, folder.path());
  EXPECT_EQ(intoRefused.exitStatus, 1);
  EXPECT_EQ(intoRefused.err,
            "gradebook-tool: classes.csv:3: the class \"3C\": the header's cell 4, \"平時\", is "
            "none of the class's grade names (段考一,期末,成績3,成績4,成績5,成績6)\n"
            "gradebook-tool: nothing was written in school\n");
}

#ifndef _WIN32  // modes, inodes and another user: Linux only
// describe saves the file as a database is saved: a new file replaces the
// old whole and takes its mode, nothing is left beside it, and a link
// another user planted in a sticky folder that everyone may write is not
// followed (that needs root, to act as two users).
TEST(ToolDescribe, SavesTheFileAsADatabaseIsSaved) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  writeFile(folder.file("3A.details.txt"), "school = old\n");
  ASSERT_EQ(::chmod(folder.file("3A.details.txt").c_str(), 0604), 0);
  struct stat before {};
  ASSERT_EQ(::stat(folder.file("3A.details.txt").c_str(), &before), 0);
  ToolResult set = runTool({"describe", "--school=new", "3A.db"}, folder.path());
  EXPECT_EQ(set.exitStatus, 0) << set.err;
  struct stat after {};
  ASSERT_EQ(::stat(folder.file("3A.details.txt").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
  EXPECT_EQ(after.st_mode & 07777, 0604U);
  EXPECT_EQ(readFile(folder.file("3A.details.txt")), kBom + kComment + "school = new\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names.size(), 2U) << "a file left beside the details";

  if (::geteuid() != 0) {
    return;
  }
  // plantLinkToRootsSecret's link, shared/peek.db, serves as the details
  // of shared/peek.db's class.
  ScratchFolder planted;
  ASSERT_TRUE(plantLinkToRootsSecret(planted.path(), "school = secret\n"));
  ASSERT_EQ(::rename(planted.file("shared/peek.db").c_str(),
                     planted.file("shared/peek.details.txt").c_str()),
            0);
  writeFile(planted.file("shared/peek.db"), classImage());
  ToolResult refused = runTool({"describe", "--school=x", "shared/peek.db"}, planted.path());
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.err,
            "gradebook-tool: cannot open shared/peek.details.txt: Permission denied\n"
            "gradebook-tool: no details file was written\n");
  EXPECT_EQ(readFile(planted.file("secret.db")), "school = secret\n");
}
#endif

#ifndef _WIN32  // strace: Linux only
// A details file that another program changes after describe read it is
// not written over: describe's change would undo the other's. strace holds
// describe back just after its read (a delay on the close of the file),
// while the test writes the file anew.
TEST(ToolDescribe, AFileChangedSinceItWasReadIsNotWrittenOver) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  writeFile(folder.file("3A.details.txt"), "school = old\n");
  TracedRunOptions options;
  options.command = {GRADEBOOK_TOOL_BINARY, "describe", "--term=115", "3A.db"};
  options.paths = {folder.file("3A.details.txt")};
  options.faults = {"inject=close:delay_exit=3000000:when=1"};
  options.traceFile = folder.file("trace");
  std::optional<TracedRunResult> run;
  std::thread describe([&] { run = runTraced("", folder.path(), options); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (readFile(folder.file("trace")).find("DELAYED") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string edited = "school = edited\n";
  writeFile(folder.file("3A.details.new"), edited);
  std::filesystem::rename(folder.file("3A.details.new"), folder.file("3A.details.txt"));
  describe.join();
  ASSERT_TRUE(run && !run->timedOut);
  EXPECT_TRUE(WIFEXITED(run->waitStatus) && WEXITSTATUS(run->waitStatus) == 2);
  EXPECT_EQ(readFile(folder.file("3A.details.txt")), edited);
}
#endif

#ifndef _WIN32  // a FIFO: Linux only
// The file is opened by the load rules: a FIFO is refused unread, and a
// file too large is refused before it is read.
TEST(ToolDetails, AFifoOrAHugeFileIsRefusedUnread) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  ASSERT_EQ(mkfifo(folder.file("3A.details.txt").c_str(), 0600), 0);
  ToolResult fifo = runTool({"stats", "3A.db"}, folder.path());
  EXPECT_EQ(fifo.exitStatus, 2);
  EXPECT_EQ(fifo.err, "gradebook-tool: cannot open 3A.details.txt: it is not a regular file\n");
  std::filesystem::remove(folder.file("3A.details.txt"));
  writeFile(folder.file("3A.details.txt"), "# " + std::string(64 * 1024, 'x') + "\n");
  ToolResult huge = runTool({"stats", "3A.db"}, folder.path());
  EXPECT_EQ(huge.exitStatus, 1);
  EXPECT_EQ(huge.err, "gradebook-tool: 3A.details.txt: larger than 65536 bytes\n");
}
#endif

}  // namespace
