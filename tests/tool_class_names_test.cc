// gradebook-tool's class names, run as a program: two files that give one
// class are refused by every command that names classes, before anything
// is read or written; a class that import would refuse never reaches a CSV;
// and file names in Big5, as gradebook makes them on a Big5 console, name
// their classes in UTF-8.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/big5.h"
#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/tool_run.h"

namespace {

// A file in the folder by its UTF-8 name, as the system spells it.
std::filesystem::path pathOf(const ScratchFolder& folder, std::string_view name) {
  return std::filesystem::path(folder.path()) / std::u8string(name.begin(), name.end());
}

// Each command that names classes, writing where `output` says when it
// writes a file: export, stats, report.
std::vector<std::vector<std::string>> commandsOver(const std::vector<std::string>& files) {
  std::vector<std::vector<std::string>> commands = {{"export", "--output=out.csv"},
                                                    {"export", "--encoding=big5"},
                                                    {"stats"},
                                                    {"report", "--output=out.html"}};
  for (std::vector<std::string>& command : commands) {
    command.insert(command.end(), files.begin(), files.end());
  }
  return commands;
}

TEST(ToolClassNames, TwoFilesOfOneClassAreRefusedBeforeAnyIsRead) {
  ScratchFolder folder;
  for (const char* sub : {"A", "B", "C", "D", "E"}) {
    std::filesystem::create_directory(folder.file(sub));
  }
  writeFile(folder.file("A/3A.db"), kExampleImage);
  writeFile(folder.file("B/3A.db"), le32(0));
  writeFile(folder.file("C/3a.db"), le32(0));
  writeFile(pathOf(folder, "D/Ω.db"), kExampleImage);
  writeFile(pathOf(folder, "E/ω.db"), kExampleImage);
  writeFile(pathOf(folder, "D/Ａ.db"), kExampleImage);
  writeFile(pathOf(folder, "E/ａ.db"), kExampleImage);
  writeFile(folder.file("damaged.db"), le32(3));
  struct Case {
    std::vector<std::string> files;
    std::string message;
  };
  const Case cases[] = {
      {{"A/3A.db", "B/3A.db"}, "A/3A.db and B/3A.db are both the class \"3A\"; rename one of them"},
      {{"A/3A.db", "A/3A.db"}, "A/3A.db and A/3A.db are both the class \"3A\"; rename one of them"},
      {{"A/3A.db", "C/3a.db"},
       "A/3A.db and C/3a.db are the classes \"3A\" and \"3a\", which differ only in case and so "
       "are one; rename one of them"},
      {{"D/Ω.db", "E/ω.db"},
       "D/Ω.db and E/ω.db are the classes \"Ω\" and \"ω\", which differ only in case and "
       "so are one; rename one of them"},
      {{"D/Ａ.db", "E/ａ.db"},
       "D/Ａ.db and E/ａ.db are the classes \"Ａ\" and \"ａ\", which differ only in case and so "
       "are one; rename one of them"},
      // Said before any file is read: a damaged or missing one among them.
      {{"damaged.db", "B/3A.db", "gone.db", "A/3A.db"},
       "B/3A.db and A/3A.db are both the class \"3A\"; rename one of them"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& args : commandsOver(c.files)) {
      SCOPED_TRACE(args.front() + " " + args[1] + " " + c.files.back());
      ToolResult result = runTool(args, folder.path());
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "gradebook-tool: " + c.message + "\n");
      EXPECT_FALSE(std::filesystem::exists(folder.file("out.csv")));
      EXPECT_FALSE(std::filesystem::exists(folder.file("out.html")));
    }
  }
  // Three of one class: each after the first is named with the first.
  ToolResult three = runTool({"stats", "A/3A.db", "B/3A.db", "C/3a.db"}, folder.path());
  EXPECT_EQ(three.exitStatus, 1);
  EXPECT_EQ(three.out, "");
  EXPECT_EQ(three.err,
            "gradebook-tool: A/3A.db and B/3A.db are both the class \"3A\"; rename one of them\n"
            "gradebook-tool: A/3A.db and C/3a.db are the classes \"3A\" and \"3a\", which differ "
            "only in case and so are one; rename one of them\n");
  // Classes of their own are shown side by side as before.
  ToolResult apart = runTool({"stats", "A/3A.db", "D/Ω.db", "E/ａ.db"}, folder.path());
  EXPECT_EQ(apart.exitStatus, 0) << apart.err;
  EXPECT_NE(apart.out.find("班級：Ω\n"), std::string::npos) << apart.out;
}

// A file whose name gives a class that import would refuse is still a
// class for stats and the report, but export of several, whose 班級 cell
// import reads, refuses it before writing anything.
TEST(ToolClassNames, ExportOfSeveralRefusesAClassImportWouldRefuse) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), kExampleImage);
  struct Case {
    std::string file;
    std::string message;
  };
  std::vector<Case> cases = {
      {"x..db",
       "x..db: the class \"x.\" ends with a dot or a space, which Windows takes off a file name, "
       "so "
       "a CSV that holds it could not be imported"},
#ifndef _WIN32  // names that Windows itself never gives a file
      {"con.db",
       "con.db: the class \"con\" is the name of a device on Windows (CON, PRN, AUX, NUL, COM1 "
       "to COM9, LPT1 to LPT9), with or without an extension, so a CSV that holds it could not "
       "be imported"},
      {"Com1.x.db", "Com1.x.db: the class \"Com1.x\" is the name of a device on Windows"},
      {"a:b.db",
       "a:b.db: the class \"a:b\" holds ':', which Windows does not allow in a file name, so a "
       "CSV that holds it could not be imported"},
      {"a?b.db", "a?b.db: the class \"a?b\" holds '?', which Windows does not allow"},
      {"a\\b.db", "a\\\\b.db: the class \"a\\\\b\" cannot be a file name, so a CSV"},
      {"3A .db", "3A .db: the class \"3A \" ends with a dot or a space"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile(folder.file(c.file), kExampleImage);
    ToolResult refused = runTool({"export", "--output=out.csv", "3A.db", c.file}, folder.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err.rfind("gradebook-tool: " + c.message, 0), 0U) << refused.err;
    EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.csv")));
    // Alone it has no 班級 cell; stats and the report name it as it is.
    ToolResult alone = runTool({"export", c.file}, folder.path());
    EXPECT_EQ(alone.exitStatus, 0) << alone.err;
    ToolResult stats = runTool({"stats", "3A.db", c.file}, folder.path());
    EXPECT_EQ(stats.exitStatus, 0) << stats.err;
    ToolResult report = runTool({"report", "3A.db", c.file}, folder.path());
    EXPECT_EQ(report.exitStatus, 0) << report.err;
  }
}

#ifndef _WIN32  // file names of bytes that are not UTF-8: POSIX only
// 三年甲級 and 許, as gradebook names their files on a Big5 console on
// Linux: A4 54 A6 7E A5 D2 AF C5 and B3 5C (a backslash second).
const std::string kThirdYearClassA = "\xa4\x54\xa6\x7e\xa5\xd2\xaf\xc5";
const std::string kXu = "\xb3\x5c";

TEST(ToolClassNames, TheBig5NamesAreTheBytesIconvGives) {
  EXPECT_EQ(big5("三年甲級"), kThirdYearClassA);
  EXPECT_EQ(big5("許"), kXu);
}

TEST(ToolClassNames, FilesNamedInBig5NameTheirClassesInUtf8) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("school"));
  const std::string first = "school/" + kThirdYearClassA + ".db";
  const std::string second = "school/" + kXu + ".db";
  writeFile(folder.file(first), kExampleImage);
  writeFile(folder.file(second), le32(1) + studentRecord("X", "B1", {50}));
  const std::string header = "班級,姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績\r\n";
  const std::string csv = header +
                          "三年甲級,林,A01,90,75,,,,,83\r\n"
                          "許,X,B1,50,,,,,,50\r\n";
  ToolResult exported = runTool({"export", first, second}, folder.path());
  EXPECT_EQ(exported.exitStatus, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  EXPECT_EQ(exported.out, csv);

  ToolResult inBig5 = runTool({"export", "--encoding=big5", first, second}, folder.path());
  EXPECT_EQ(inBig5.exitStatus, 0) << inBig5.err;
  EXPECT_EQ(utf8From(inBig5.out), csv);

  ToolResult stats = runTool({"stats", first, second}, folder.path());
  EXPECT_EQ(stats.exitStatus, 0) << stats.err;
  EXPECT_EQ(stats.out.rfind("班級：三年甲級\n", 0), 0U) << stats.out;
  EXPECT_NE(stats.out.find("\n班級：許\n"), std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("\n  許 "), std::string::npos) << stats.out;
  EXPECT_EQ(stats.out.find(kXu), std::string::npos) << "no Big5 on a UTF-8 terminal";

  ToolResult report = runTool({"report", first, second}, folder.path());
  EXPECT_EQ(report.exitStatus, 0) << report.err;
  EXPECT_NE(report.out.find("<h1><bdi>三年甲級</bdi></h1>"), std::string::npos);
  EXPECT_NE(report.out.find("<h1><bdi>許</bdi></h1>"), std::string::npos);
  EXPECT_NE(runTool({"report", first}, folder.path())
                .out.find("<title>成績報表：&#x2068;三年甲級&#x2069;</title>"),
            std::string::npos);

  // Back into a folder: each class's file is named in UTF-8.
  for (const ToolResult* exportedCsv : {&exported, &inBig5}) {
    std::filesystem::remove_all(folder.file("into"));
    writeFile(folder.file("school.csv"), exportedCsv->out);
    std::filesystem::create_directory(folder.file("into"));
    ToolResult imported = runTool({"import", "--into=into", "school.csv"}, folder.path());
    EXPECT_EQ(imported.exitStatus, 0) << imported.err;
    EXPECT_EQ(readFile(folder.file("into/三年甲級.db")), kExampleImage);
    EXPECT_EQ(readFile(folder.file("into/許.db")), readFile(folder.file(second)));
  }

  // The UTF-8 name and the Big5 name of one class are one class.
  writeFile(folder.file("三年甲級.db"), kExampleImage);
  ToolResult twice = runTool({"stats", first, "三年甲級.db"}, folder.path());
  EXPECT_EQ(twice.exitStatus, 1);
  EXPECT_EQ(twice.err,
            "gradebook-tool: school/三年甲級.db and 三年甲級.db are both the class \"三年甲級\"; "
            "rename one of them\n");
}

// A name that is neither UTF-8 nor Big5 (0xFF starts neither) shows as
// U+FFFD; a CSV, which would carry the name, refuses it.
TEST(ToolClassNames, ANameNeitherUtf8NorBig5IsShownWithReplacementsAndRefusedInACsv) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), kExampleImage);
  writeFile(folder.file("3\xff.db"), kExampleImage);
  ToolResult stats = runTool({"stats", "3A.db", "3\xff.db"}, folder.path());
  EXPECT_EQ(stats.exitStatus, 0) << stats.err;
  EXPECT_NE(stats.out.find("\n班級：3\xef\xbf\xbd\n"), std::string::npos) << stats.out;
  EXPECT_EQ(stats.out.find('\xff'), std::string::npos);
  ToolResult report = runTool({"report", "3\xff.db"}, folder.path());
  EXPECT_NE(report.out.find("<h1><bdi>3\xef\xbf\xbd</bdi></h1>"), std::string::npos);
  for (const char* encoding : {"--encoding=utf-8", "--encoding=big5"}) {
    ToolResult refused =
        runTool({"export", encoding, "--output=out.csv", "3A.db", "3\xff.db"}, folder.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err,
              "gradebook-tool: 3\\377.db: the file's name is neither UTF-8 nor Big5, so the CSV "
              "cannot name its class\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.csv")));
  }
}
#endif

}  // namespace
