// gradebook-tool check, stats and the command line itself, run as a
// program: damaged files with the offset of their first wrong field, files
// that load but will bite, the class summary, and usage errors.

#ifndef _WIN32
#include <fcntl.h>
#endif
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <set>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/planted_link.h"
#include "tests/support/program_run.h"
#include "tests/support/tool_run.h"
#include "tests/support/traced_run.h"

namespace {

[[maybe_unused]] std::set<std::string> entriesOf(const std::string& folder) {  // Linux-only cases
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct DamagedCase {
  const char* what;
  std::string image;
  uint64_t offset;
  const char* reason;
};

TEST(ToolCheck, NamesTheOffsetOfTheFirstWrongFieldAndWhy) {
  // The example: count 0-3, name length 4-7, name 8-9, ID length 10-13,
  // ID 14-16, grade count 17-20, grades 21-28.
  const char* const cutOff = "the file ends inside a 4-byte field";
  const DamagedCase cases[] = {
      {"empty file", "", 0, cutOff},
      {"count cut off", "\x01\x00", 0, cutOff},
      {"student count 101", le32(101), 0, "student count 101 is not between 0 and 100"},
      {"student count -1", le32(0xFFFFFFFF), 0, "student count -1 is not between 0 and 100"},
      {"grade count cut off", kExampleImage.substr(0, 20), 17, cutOff},
      {"grades cut off: the count announced them", kExampleImage.substr(0, 25), 17,
       "grade count 2 announces more bytes than the file has left"},
      {"name length 1000 in a 20-byte file", le32(1) + le32(1000) + std::string(12, 'A'), 4,
       "length 1000 is more than the bytes left in the file"},
      {"name longer than what is left", kExampleImage.substr(0, 9), 4,
       "length 2 is more than the bytes left in the file"},
      {"name length 4294967295", le32(1) + le32(0xFFFFFFFF) + "abc", 4,
       "length 4294967295 is more than the bytes left in the file"},
      {"ID length cut off", kExampleImage.substr(0, 12), 10, cutOff},
      {"grade count 7", kExampleImage.substr(0, 17) + le32(7) + std::string(28, '\0'), 17,
       "grade count 7 is not between 0 and 6"},
      {"second student missing", le32(2) + kExampleImage.substr(4), 29, cutOff},
  };
  ScratchFolder folder;
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(folder.file("class.db"), c.image);
    ToolResult result = runTool({"check", "class.db"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "class.db: damaged at byte " + std::to_string(c.offset) + ": " + c.reason + "\n");
  }
}

TEST(ToolCheck, WarnsAboutWhatLoadsButWillBite) {
  ScratchFolder folder;
  writeFile(folder.file("class.db"),
            le32(6) + studentRecord("\xaa\x4c", "A01", {90, 150, -1}) +  // 林
                studentRecord("A B", "", {}) + studentRecord("\xaa\x4c", "A\tB", {100}) +
                studentRecord("\xff\xff", "\x81", {0}) + studentRecord("", "x", {}) +
                studentRecord("ok", "\xa1\x40", {}) +  // a full-width space is fine
                "junk");
  ToolResult result = runTool({"check", "class.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "class.db: ok: 6 students, 5 grades\n"
            "class.db: warning: student 1: grade 2 is 150, outside 0 to 100\n"
            "class.db: warning: student 1: grade 3 is -1, outside 0 to 100\n"
            "class.db: warning: student 2: the name holds a space, so it can never be typed\n"
            "class.db: warning: student 2: the ID is empty, so it can never be typed\n"
            "class.db: warning: student 3: the name is that of student 1, and only that one "
            "can be reached\n"
            "class.db: warning: student 3: the ID holds a TAB, so it can never be typed\n"
            "class.db: warning: student 4: the name is not valid Big5\n"
            "class.db: warning: student 4: the ID is not valid Big5\n"
            "class.db: warning: student 5: the name is empty, so it can never be typed\n"
            "class.db: warning: 4 bytes after the last record, from byte 117\n");
}

struct WarningCase {
  const char* what;
  std::string records;  // after the count of 2
  std::vector<std::string> warnings;
};

// What the programs would mishandle, one file each: grades that are no
// grade (stats and the report would count them), a name or ID whose bytes
// after a zero byte every program drops, and a name that gradebook finds
// only in its first student. Each is a warning, with status 3.
TEST(ToolCheck, WarnsAboutWhatTheProgramsWouldMishandle) {
  const std::string lin = "\xaa\x4c";  // 林
  const WarningCase cases[] = {
      {"grades outside 0 to 100",
       studentRecord("A", "1", {100, 101, -1, 0}) +
           studentRecord("B", "2", {99999, 2147483647, -2147483647 - 1}),
       {"student 1: grade 2 is 101, outside 0 to 100", "student 1: grade 3 is -1, outside 0 to 100",
        "student 2: grade 1 is 99999, outside 0 to 100",
        "student 2: grade 2 is 2147483647, outside 0 to 100",
        "student 2: grade 3 is -2147483648, outside 0 to 100"}},
      {"a zero byte inside a name",
       studentRecord(lin + std::string(1, '\0') + "\xa9\xfa" + "x", "1", {}) +  // 明
           studentRecord("B", "2", {}),
       {"student 1: the name holds a zero byte, and every program drops the 3 bytes after it: "
        "\"\xe6\x98\x8ex\""}},
      {"a zero byte inside an ID; names padded with zero bytes",
       studentRecord(std::string("C\0\0", 3), std::string("A01\0B\xff\0", 7), {}) +
           studentRecord(std::string("\0", 1), "2", {}),
       {"student 1: the ID holds a zero byte, and every program drops the 2 bytes after it: "
        "\"B\xef\xbf\xbd\"",
        "student 2: the name is empty, so it can never be typed"}},
      {"the same name twice, once with a dropped tail",
       studentRecord(lin, "1", {}) + studentRecord(lin + std::string("\0z", 2), "2", {}),
       {"student 2: the name holds a zero byte, and every program drops the 1 byte after it: "
        "\"z\"",
        "student 2: the name is that of student 1, and only that one can be reached"}},
  };
  ScratchFolder folder;
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(folder.file("class.db"), le32(2) + c.records);
    ToolResult result = runTool({"check", "class.db"}, folder.path());
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.err, "");
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = result.out.find('\n', at)) != std::string::npos;
         at = end + 1) {
      lines.push_back(result.out.substr(at, end - at));
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("class.db: ok: 2 students, ", 0), 0U) << lines[0];
    std::vector<std::string> expected;
    for (const std::string& warning : c.warnings) {
      expected.push_back("class.db: warning: " + warning);
    }
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
  }
}

TEST(ToolCheck, ExitStatusIsTheWorstOfAllFiles) {
  ScratchFolder folder;
  writeFile(folder.file("good.db"), kExampleImage);
  writeFile(folder.file("cut.db"), kExampleImage.substr(0, 20));
  writeFile(folder.file("warned.db"), le32(1) + studentRecord("A", "1", {101}));
  ToolResult good = runTool({"check", "good.db"}, folder.path());
  EXPECT_EQ(good.exitStatus, 0);
  EXPECT_EQ(good.out, "good.db: ok: 1 student, 2 grades\n");

  // Bytes after the last record are a warning too. Warnings rank below
  // damage and trouble, whichever file comes first.
  writeFile(folder.file("tail.db"), kExampleImage + "x");
  EXPECT_EQ(runTool({"check", "tail.db"}, folder.path()).exitStatus, 3);
  EXPECT_EQ(runTool({"check", "good.db", "warned.db", "good.db"}, folder.path()).exitStatus, 3);
  EXPECT_EQ(runTool({"check", "warned.db", "cut.db"}, folder.path()).exitStatus, 1);
  EXPECT_EQ(runTool({"check", "cut.db", "warned.db"}, folder.path()).exitStatus, 1);
  EXPECT_EQ(runTool({"check", "warned.db", "missing.db", "cut.db"}, folder.path()).exitStatus, 2);

  ToolResult damaged = runTool({"check", "good.db", "cut.db"}, folder.path());
  EXPECT_EQ(damaged.exitStatus, 1);
  EXPECT_EQ(damaged.out.rfind("good.db: ok: 1 student, 2 grades\ncut.db: damaged at byte 17: ", 0),
            0U);

  ToolResult missing = runTool({"check", "missing.db", "cut.db", "."}, folder.path());
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.out.rfind("cut.db: damaged at byte 17: ", 0), 0U);
  EXPECT_EQ(missing.err.rfind("gradebook-tool: cannot open missing.db: ", 0), 0U);
  EXPECT_NE(missing.err.find("gradebook-tool: cannot open .: "), std::string::npos);
}

// A folder named as a database is refused as a folder, by each system's
// own test of it.
TEST(ToolCheck, AFolderIsRefusedAsAFolder) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("class.db"));
  ToolResult result = runTool({"check", "class.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "gradebook-tool: cannot open class.db: it is a folder\n");
}

#ifndef _WIN32  // a FIFO and another user: Linux only
// A database name that is not a regular file, or a link that another user
// planted in a sticky folder that everyone may write, is not read: the tool
// neither waits on a FIFO that a writer holds open nor follows the link to
// root's file. (The link needs root, to act as two users.)
TEST(ToolCheck, AFifoOrAPlantedLinkIsNotRead) {
  ScratchFolder folder;
  ASSERT_EQ(::mkfifo(folder.file("pipe.db").c_str(), 0666), 0);
  int writer = ::open(folder.file("pipe.db").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  struct Case {
    const char* name;
    const char* reason;
  };
  std::vector<Case> cases = {{"pipe.db", "it is not a regular file"}};
  if (::geteuid() == 0) {
    ASSERT_TRUE(plantLinkToRootsSecret(folder.path(), kExampleImage));
    cases.push_back({"shared/peek.db", "Permission denied"});
  }
  for (const Case& c : cases) {
    for (const char* command : {"check", "stats"}) {
      SCOPED_TRACE(std::string(command) + " " + c.name);
      ToolResult result = runTool({command, c.name}, folder.path());
      EXPECT_EQ(result.exitStatus, 2);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err,
                std::string("gradebook-tool: cannot open ") + c.name + ": " + c.reason + "\n");
    }
  }
  ::close(writer);
}

#endif

// Columns on a terminal: two for CJK characters, one for anything else
// (the bars' block characters included).
std::size_t columns(std::string_view line) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto byte = static_cast<unsigned char>(line[i]);
    if ((byte & 0xC0U) == 0x80U) {
      continue;
    }
    bool cjk = byte >= 0xE3 && byte <= 0xEF;  // U+3000 to U+FFFF: CJK and full-width forms
    width += cjk ? 2 : 1;
  }
  return width;
}

#ifndef _WIN32  // strace: Linux only
// A file that cannot be read is a trouble with the file, not damage in it:
// reads of it fail with EIO (injected by strace), and check says so with
// status 2 instead of naming an offset. (A sanitizer's leak check cannot
// run under strace.)
TEST(ToolCheck, AReadErrorIsNotDamage) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchFolder folder;
  writeFile(folder.file("class.db"), kExampleImage);
  const std::string command = "cd '" + folder.path() +
                              "' && ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -P class.db "
                              "-e inject=read:error=EIO '" +
                              GRADEBOOK_TOOL_BINARY + "' check class.db >out 2>err";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(readFile(folder.file("out")), "");
  std::string err = readFile(folder.file("err"));  // strace notes the path first
  EXPECT_TRUE(std::string_view(err).ends_with("\ngradebook-tool: cannot read class.db\n")) << err;
}

#endif

TEST(ToolStats, SummarisesTheClassWithTheAveragesGradebookPrints) {
  ScratchFolder folder;
  // Averages as gradebook prints them: 88 (87.5 up), 60, 10, 99; one
  // student without grades. The mean of the printed averages is 64.25,
  // which rounds half up to 64.3 (the unrounded ones would give 64.1).
  writeFile(folder.file("class.db"), le32(5) + studentRecord("\xaa\x4c", "1", {87, 88}) +  // 林
                                         studentRecord("\xb3\xaf", "2", {60}) +            // 陳
                                         studentRecord("\xb1\x69", "3", {10}) +            // 張
                                         studentRecord("\xa7\xf5", "4", {99, 99, 99}) +    // 李
                                         studentRecord("\xa7\x64", "5", {}));              // 吳
  ToolResult result = runTool({"stats", "class.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  std::vector<std::string> lines;
  std::string_view rest = result.out;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    ASSERT_NE(end, std::string_view::npos) << "every line ends with a line feed";
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  ASSERT_GE(lines.size(), 6U) << result.out;
  EXPECT_EQ(lines[0], "學生人數：5");
  EXPECT_EQ(lines[1], "有成績者：4");
  EXPECT_EQ(lines[2], "全班平均：64.3");
  EXPECT_EQ(lines[3], "及格人數：3");
  auto lineWith = [&lines](std::string_view start) -> std::string {
    for (const std::string& line : lines) {
      if (line.find(start) != std::string::npos) {
        return line;
      }
    }
    return "(no line with " + std::string(start) + ")";
  };
  EXPECT_NE(lineWith("最高平均").find("99"), std::string::npos);
  EXPECT_NE(lineWith("最高平均").find("李"), std::string::npos);
  EXPECT_NE(lineWith("最低平均").find("10"), std::string::npos);
  EXPECT_NE(lineWith("最低平均").find("張"), std::string::npos);
  // One row per band, the count last; a bar of blocks where the count is not 0.
  for (auto [band, count] :
       {std::pair{"90-100", '1'}, std::pair{"80-89", '1'}, std::pair{"70-79", '0'},
        std::pair{"60-69", '1'}, std::pair{"未滿60", '1'}}) {
    std::string row = lineWith(band);
    EXPECT_EQ(row.back(), count) << row;
    EXPECT_EQ(row.find("█") != std::string::npos, count != '0') << row;
  }
  EXPECT_NE(lineWith("第1次").find("64.0"), std::string::npos);  // (87+60+10+99)/4
  EXPECT_NE(lineWith("第2次").find("93.5"), std::string::npos);
  EXPECT_NE(lineWith("第6次").find("0 人"), std::string::npos);
  for (const std::string& line : lines) {
    EXPECT_LE(columns(line), 79U) << line;
  }
}

// Grades outside 0 to 100 count in no figure: 99999 is no pass, and a
// student with grades of 101 and -1 alone has no average; they are listed
// last, marked, a line each within 79 columns however long the name.
TEST(ToolStats, GradesOutsideTheRangeAreListedAndCountedNowhere) {
  ScratchFolder folder;
  const std::string longName(90, 'N');
  writeFile(folder.file("class.db"),
            le32(4) + studentRecord("A", "1", {99999}) + studentRecord("B", "2", {101, -1}) +
                studentRecord(longName, "3", {2147483647, 40, -2147483647 - 1}) +
                studentRecord("D", "4", {50}));
  ToolResult result = runTool({"stats", "class.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  const std::string fitted = std::string(53, 'N') + "...";
  EXPECT_EQ(result.out.rfind("學生人數：4\n有成績者：2\n全班平均：45.0\n及格人數：0\n", 0), 0U)
      << result.out;
  const std::string listed =
      "\n不在 0 到 100 之間的成績，不計入平均、名次與統計\n"
      "  A  第1次  ※99999\n"
      "  B  第1次  ※101\n"
      "  B  第2次  ※-1\n"
      "  " +
      fitted +
      "  第1次  ※2147483647\n"
      "  " +
      fitted + "  第3次  ※-2147483648\n";
  ASSERT_GE(result.out.size(), listed.size());
  EXPECT_EQ(result.out.substr(result.out.size() - listed.size()), listed) << result.out;
  std::size_t at = 0;
  for (std::size_t end; (end = result.out.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(columns(result.out.substr(at, end - at)), 79U) << result.out.substr(at, end - at);
  }
}

TEST(ToolStats, AnEmptyClassIsOneLine) {
  ScratchFolder folder;
  writeFile(folder.file("empty.db"), le32(0));
  ToolResult result = runTool({"stats", "empty.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "學生人數：0\n");
}

// Several classes: each as on its own, then a line per class in a table.
// The median is that of the printed averages, with one decimal.
TEST(ToolStats, ComparesSeveralClassesAndGivesTheWorstStatus) {
  ScratchFolder folder;
  // Averages 88, 60, 10, 99 (median 74.0, mean 64.3) and one without grades.
  writeFile(folder.file("3A.db"), le32(5) + studentRecord("\xaa\x4c", "1", {87, 88}) +  // 林
                                      studentRecord("\xb3\xaf", "2", {60}) +            // 陳
                                      studentRecord("\xb1\x69", "3", {10}) +            // 張
                                      studentRecord("\xa7\xf5", "4", {99, 99, 99}) +    // 李
                                      studentRecord("\xa7\x64", "5", {}));              // 吳
  writeFile(folder.file("3B.class.db"), le32(3) + studentRecord("A", "1", {59}) +
                                            studentRecord("B", "2", {70}) +
                                            studentRecord("C", "3", {71}));
  writeFile(folder.file("empty.db"), le32(0));
  const std::string each3A = runTool({"stats", "3A.db"}, folder.path()).out;
  const std::string each3B = runTool({"stats", "3B.class.db"}, folder.path()).out;
  ToolResult result = runTool({"stats", "3A.db", "3B.class.db", "empty.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "班級：3A\n" + each3A + "\n班級：3B.class\n" + each3B +
                            "\n班級：empty\n學生人數：0\n"
                            "\n班級比較\n"
                            "  班級      學生人數  全班平均    中位數    及格率\n"
                            "  3A               5      64.3      74.0     75.0%\n"
                            "  3B.class         3      66.7      70.0     66.7%\n"
                            "  empty            0         -         -         -\n");

  // Every file is reported; the status is the worst of them.
  writeFile(folder.file("damaged.db"), le32(1));
  const std::pair<std::vector<std::string>, int> statuses[] = {
      {{"3A.db", "damaged.db"}, 1},
      {{"missing.db", "damaged.db", "3A.db"}, 2},
  };
  for (const auto& [files, status] : statuses) {
    std::vector<std::string> args = {"stats"};
    args.insert(args.end(), files.begin(), files.end());
    ToolResult worst = runTool(args, folder.path());
    EXPECT_EQ(worst.exitStatus, status) << files.size();
    EXPECT_NE(worst.err.find("damaged.db: damaged at byte"), std::string::npos) << worst.err;
    EXPECT_NE(worst.out.find("班級：3A\n" + each3A), std::string::npos) << worst.out;
    EXPECT_NE(worst.out.find("  3A           5      64.3      74.0     75.0%\n"), std::string::npos)
        << worst.out;
  }
}

// File names in Chinese reach the files and the output as typed; on
// Windows they come from the UTF-16 command line, which has every
// character, where the ANSI one would have only question marks.
TEST(ToolCommandLine, ChineseFileNamesAreFoundAndNamedAsGiven) {
  ScratchFolder folder;
  const std::string names[] = {"三年甲班", "三年乙班"};
  for (const std::string& name : names) {
    const std::string file = name + ".db";
    writeFile(std::filesystem::path(folder.path()) / std::u8string(file.begin(), file.end()),
              kExampleImage);
  }
  const std::string each = runTool({"stats", names[0] + ".db"}, folder.path()).out;
  ToolResult result = runTool({"stats", names[0] + ".db", names[1] + ".db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.rfind("班級：三年甲班\n" + each + "\n班級：三年乙班\n" + each, 0), 0U)
      << result.out;
}

TEST(ToolCommandLine, HelpVersionAndUsageErrors) {
  ScratchFolder folder;
  writeFile(folder.file("class.db"), kExampleImage);
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                        {"export", "--help"},
                                        {"import", "-h"},
                                        {"check", "--help"},
                                        {"stats", "--help", "class.db"}}) {
    ToolResult help = runTool(args, folder.path());
    EXPECT_EQ(help.exitStatus, 0) << args[0];
    EXPECT_EQ(help.out.rfind("Usage: gradebook-tool ", 0), 0U) << args[0];
    EXPECT_EQ(help.err, "");
  }
  ToolResult version = runTool({"--version"}, folder.path());
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out.rfind("gradebook-tool ", 0), 0U);

  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"frobnicate"},
                                        {"export"},
                                        {"stats"},
                                        {"export", "--encoding=latin1", "class.db"},
                                        {"export", "--bogus", "class.db"},
                                        {"export", "class.db", "--output"},
                                        {"export", "--bom", "--encoding=big5", "class.db"},
                                        {"import", "only.csv"},
                                        {"import", "--into=d", "a.csv", "b.csv"},
                                        {"import", "a.csv", "--into"},
                                        {"check"},
                                        {"stats", "-x", "class.db"}}) {
    ToolResult usage = runTool(args, folder.path());
    EXPECT_EQ(usage.exitStatus, 2) << (args.empty() ? "" : args.back());
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err.rfind("gradebook-tool: ", 0), 0U) << usage.err;
    EXPECT_NE(usage.err.find("--help"), std::string::npos) << usage.err;
  }
}

#ifndef _WIN32  // an address-space limit: Linux only
// A 40 MB name under a 64 MB address-space limit: each command that loads
// it runs out of memory, says so and ends with status 2, having written
// nothing.
TEST(ToolCommandLine, RunningOutOfMemoryIsAMessage) {
  constexpr long long kLimit = 64LL << 20;
  ScratchFolder folder;
  if (runTool({"--version"}, folder.path(), "", {.addressSpace = kLimit}).exitStatus != 0) {
    GTEST_SKIP() << "the program cannot start under the limit (a sanitizer build)";
  }
  writeFile(folder.file("big.db"), le32(1) + studentRecord(std::string(40 << 20, 'A'), "A01", {}));
  const std::vector<std::string> commands[] = {
      {"export", "big.db"}, {"export", "--output=out.csv", "big.db"}, {"check", "big.db"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[1]);
    ToolResult result = runTool(args, folder.path(), "", {.addressSpace = kLimit});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "gradebook-tool: out of memory\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(entriesOf(folder.path()), std::set<std::string>{"big.db"});
  }
}

// Standard output that takes nothing (/dev/full): each command that writes
// there says so once and ends with status 2.
TEST(ToolCommandLine, AFullStandardOutputIsAMessage) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), kExampleImage);
  writeFile(folder.file("3B.db"), kExampleImage);
  const char* commands[] = {"check 3A.db",  "stats 3A.db",        "stats 3A.db 3B.db",
                            "export 3A.db", "export 3A.db 3B.db", "report 3A.db"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    std::string line = "cd '" + folder.path() + "' && '" GRADEBOOK_TOOL_BINARY "' " + command +
                       " >/dev/full 2>err.txt";
    int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readFile(folder.file("err.txt")), "gradebook-tool: cannot write standard output\n");
  }
}

#endif

}  // namespace
