// gradebook-tool, run as a program, on names that would act on a terminal:
// a file or class named with escape sequences or a bidi override reaches
// standard output and standard error only as the escapes of shown_text.h,
// wherever the tool names it, and the table of stats stays aligned.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/tool_run.h"

namespace {

// A name that retitles the window, rings the bell and clears the screen.
const std::string kHostile = "\x1b]0;TITLE\a\x1b[2J";
const std::string kHostileShown = "\\033]0;TITLE\\a\\033[2J";

// A name whose right-to-left override would turn the rest of the line round.
const std::string kOverride = "3A\u202Exyz";
const std::string kOverrideShown = "3A\\342\\200\\256xyz";

std::filesystem::path pathOf(const ScratchFolder& folder, const std::string& utf8) {
  return std::filesystem::path(folder.path()) / std::u8string(utf8.begin(), utf8.end());
}

// Neither stream holds a byte that starts an escape sequence or rings.
void expectNothingRaw(const ToolResult& result) {
  for (const std::string* stream : {&result.out, &result.err}) {
    EXPECT_EQ(stream->find_first_of("\x1b\a"), std::string::npos) << *stream;
    EXPECT_EQ(stream->find("\u202E"), std::string::npos) << *stream;
  }
}

// What cannot be opened, read or written, and words of the command line
// that are refused, on every system: each message shows the name.
TEST(ToolShownNames, EveryMessageNamesAFileByEscapes) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), kExampleImage);
  const std::string db = kHostile + ".db";
  const std::string dbShown = kHostileShown + ".db";
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status;
  };
  const Case cases[] = {
      {{"check", db}, "cannot open " + dbShown + ": ", 2},
      {{"stats", "3A.db", db}, "cannot open " + dbShown + ": ", 2},
      {{"export", db}, "cannot open " + dbShown + ": ", 2},
      {{"report", db}, "cannot open " + dbShown + ": ", 2},
      {{"import", kOverride + ".csv", "out.db"}, "cannot read " + kOverrideShown + ".csv: ", 2},
      {{"report", "--output=" + kHostile + "/r.html", "3A.db"},
       "cannot open " + kHostileShown + "/r.html for writing\n",
       2},
      {{"export", "--encoding=" + kHostile, "3A.db"},
       "export: unknown encoding '" + kHostileShown + "' (use utf-8 or big5)\n",
       2},
      {{"report", "--date=" + kHostile, "3A.db"},
       "report: '" + kHostileShown + "' is not a date as YYYY-MM-DD, such as 2026-09-01\n",
       2},
      {{"stats", "--" + kHostile, "3A.db"}, "stats: unknown option '--" + kHostileShown + "'\n", 2},
      {{kHostile}, "unknown command '" + kHostileShown + "'\n", 2},
      // Refused before any file is read: one class twice, and a class that
      // no CSV may hold.
      {{"stats", "a/" + db, "b/" + db},
       "a/" + dbShown + " and b/" + dbShown + " are both the class \"" + kHostileShown + "\"",
       1},
      {{"export", "x/" + db, "3A.db"}, "x/" + dbShown + ": the class \"" + kHostileShown + "\"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.message);
    ToolResult result = runTool(c.args, folder.path());
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.err.rfind("gradebook-tool: " + c.message, 0), 0U) << result.err;
    expectNothingRaw(result);
  }
  // A cell of a CSV, in the message that refuses it.
  writeFile(folder.file("bad.csv"),
            "姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績\r\n"
            "A" +
                kHostile + "\u202EB,A01,90,,,,,,\r\n");
  ToolResult cell = runTool({"import", "bad.csv", "out.db"}, folder.path());
  EXPECT_EQ(cell.exitStatus, 1);
  EXPECT_EQ(cell.err.rfind("gradebook-tool: bad.csv:2: the name \"A" + kHostileShown +
                               "\\342\\200\\256B\" holds U+202E",
                           0),
            0U)
      << cell.err;
  expectNothingRaw(cell);
}

// stats shows the override as escapes on the 班級 line and in the table,
// whose columns are counted on what is shown; a student's name from the
// file is shown by the same rule.
TEST(ToolShownNames, StatsShowsABidiOverrideAsEscapesInLine) {
  ScratchFolder folder;
  writeFile(pathOf(folder, kOverride + ".db"), kExampleImage);
  writeFile(folder.file("3B.db"), le32(1) + studentRecord("\x1b[2J\\", "A01", {90, 75}));
  ToolResult result = runTool({"stats", kOverride + ".db", "3B.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out.rfind("班級：" + kOverrideShown + "\n", 0), 0U) << result.out;
  EXPECT_NE(result.out.find("\n班級：3B\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\n最高平均：83  \\033[2J\\\\\n"), std::string::npos) << result.out;
  std::string table = result.out.substr(result.out.find("\n班級比較\n"));
  EXPECT_EQ(table,
            "\n班級比較\n"
            "  班級               學生人數  全班平均    中位數    及格率\n"
            "  3A\\342\\200\\256xyz         1      83.0      83.0    100.0%\n"
            "  3B                        1      83.0      83.0    100.0%\n");
  expectNothingRaw(result);
}

// Texts from inside a file by the same rule: the name beside a grade that no
// figure counts, and the bytes of a name that a zero byte cuts off.
TEST(ToolShownNames, TextsFromInsideAFileAreShownByEscapes) {
  ScratchFolder folder;
  writeFile(folder.file("3B.db"), le32(2) + studentRecord("\x1b[2J\\", "A01", {101}) +
                                      studentRecord(std::string("Ann\0\x1b]0;T\a", 10), "A02", {}));
  ToolResult stats = runTool({"stats", "3B.db"}, folder.path());
  EXPECT_NE(stats.out.find("\n  \\033[2J\\\\ "), std::string::npos) << stats.out;
  expectNothingRaw(stats);
  ToolResult check = runTool({"check", "3B.db"}, folder.path());
  EXPECT_EQ(check.exitStatus, 3) << check.err;
  EXPECT_NE(check.out.find("drops the 6 bytes after it: \"\\033]0;T\\a\""), std::string::npos)
      << check.out << check.err;
  expectNothingRaw(check);
}

#ifndef _WIN32  // control characters in a file name: not on Windows
// The name that acts on a terminal, as a database file, as a folder of
// classes, as a damaged file: every message and line shows the escapes.
TEST(ToolShownNames, ControlCharactersInANameReachNoTerminal) {
  ScratchFolder folder;
  writeFile(folder.file(kHostile + ".db"), kExampleImage);
  writeFile(folder.file("3B.db"), kExampleImage);

  ToolResult stats = runTool({"stats", kHostile + ".db", "3B.db"}, folder.path());
  EXPECT_EQ(stats.exitStatus, 0) << stats.err;
  EXPECT_EQ(stats.out.rfind("班級：" + kHostileShown + "\n", 0), 0U) << stats.out;
  // Cut to 20 columns between escapes, never inside one.
  EXPECT_EQ(stats.out.substr(stats.out.find("\n班級比較\n")),
            "\n班級比較\n"
            "  班級                  學生人數  全班平均    中位數    及格率\n"
            "  \\033]0;TITLE\\a...            1      83.0      83.0    100.0%\n"
            "  3B                           1      83.0      83.0    100.0%\n");
  expectNothingRaw(stats);

  ToolResult check = runTool({"check", kHostile + ".db"}, folder.path());
  EXPECT_EQ(check.exitStatus, 0);
  EXPECT_EQ(check.out, kHostileShown + ".db: ok: 1 student, 2 grades\n");
  expectNothingRaw(check);

  writeFile(folder.file("in.csv"),
            "姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績\r\n林,A01,90,75,,,,,\r\n");
  ToolResult exists = runTool({"import", "in.csv", kHostile + ".db"}, folder.path());
  EXPECT_EQ(exists.exitStatus, 1);
  EXPECT_EQ(exists.err, "gradebook-tool: " + kHostileShown + ".db exists; --force replaces it\n");
  expectNothingRaw(exists);

  std::filesystem::create_directory(folder.file(kHostile));
  writeFile(folder.file(kHostile + "/3A.db"), kExampleImage);
  writeFile(folder.file("school.csv"),
            "班級,姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績\r\n"
            "3A,林,A01,90,75,,,,,\r\n");
  ToolResult into = runTool({"import", "--into=" + kHostile, "school.csv"}, folder.path());
  EXPECT_EQ(into.exitStatus, 1);
  EXPECT_EQ(into.err, "gradebook-tool: " + kHostileShown +
                          "/3A.db exists; --force replaces it\n"
                          "gradebook-tool: nothing was written in " +
                          kHostileShown + "\n");
  expectNothingRaw(into);

  writeFile(folder.file(kHostile + ".db"), kExampleImage.substr(0, 20));
  for (const char* command : {"check", "stats"}) {
    SCOPED_TRACE(command);
    ToolResult damaged = runTool({command, kHostile + ".db"}, folder.path());
    EXPECT_EQ(damaged.exitStatus, 1);
    EXPECT_EQ(damaged.out + damaged.err,
              std::string(*command == 's' ? "gradebook-tool: " : "") + kHostileShown +
                  ".db: damaged at byte 17: the file ends inside a 4-byte field\n");
    expectNothingRaw(damaged);
  }
}
#endif

}  // namespace
