// gradebook-tool export and import, run as a program: CSV texts imported and
// compared with database bytes written out here by hand, a database exported
// and compared with the CSV it must give, and export -> import -> export.

#ifndef _WIN32
#include <fcntl.h>
#endif
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/tool_run.h"
#include "tests/support/traced_run.h"

namespace {

// Drives the import and export commands as a separate process in scratch folders, and compares the
// files they leave, their output and their exit status with values built here. Import cases turn
// CSV text into database bytes or into a list of numbered complaints, export cases go the other
// way, and a round trip joins the two. Later cases cover class folders, forced replacement, hard
// links, full disks, size limits, non-blocking pipes and a kill in mid-write, where a failure must
// leave the earlier files as they were. The expected status is 0 for success, 1 for refused input
// or a refused replacement, and 2 when a file cannot be read or written. Cases that need fork,
// mount or strace are left out on Windows.
const std::string kHeader = "姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績\r\n";
// The header in Big5: 姓名,學號,成績1,...,成績6,平均成績
const std::string kBig5Header =
    "\xa9\x6d\xa6\x57,\xbe\xc7\xb8\xb9,\xa6\xa8\xc1\x5a"
    "1,\xa6\xa8\xc1\x5a"
    "2,\xa6\xa8\xc1\x5a"
    "3,\xa6\xa8\xc1\x5a"
    "4,\xa6\xa8\xc1\x5a"
    "5,\xa6\xa8\xc1\x5a"
    "6,\xa5\xad\xa7\xa1\xa6\xa8\xc1\x5a\r\n";

const std::string kLin = "\xaa\x4c";                       // 林
const std::string kXu = "\xb3\x5c\xa5\x5c\xbb\x5c";        // 許功蓋 (second bytes 0x5C)
// The full-width space is an ordinary Big5 character and may stand in a name, whereas the ASCII
// space is refused.
const std::string kWangMing = "\xa4\xfd\xa1\x40\xa9\xfa";  // 王　明 (full-width space)

// The number of records comes from the list, so count and content agree; tests that build records
// in a loop write the count with le32 themselves.
std::string database(std::initializer_list<std::string> records) {
  std::string image = le32(static_cast<uint32_t>(records.size()));
  for (const std::string& record : records) {
    image += record;
  }
  return image;
}

// The files of a folder, by name.
std::map<std::string, std::string> filesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = readFile(entry.path());
  }
  return files;
}

// The CSV and the exact database it must become; the options default to none, which leaves the
// encoding to the tool.
struct GoodCase {
  const char* what;
  std::string csv;
  std::string image;
  std::vector<std::string> options = {};
};

TEST(ToolImport, TakesGoodCsvToTheseBytes) {
  // Cells are changed in small ways on the way in: "085" is stored as 85, ''x loses one apostrophe
  // and becomes 'x, and "B""2" becomes B"2. A leading - or @ without a guard is taken as it
  // stands. The average cell is not checked, so 999 and x both pass, and the column may be missing
  // from header and records alike.
  const GoodCase cases[] = {
      {"one student, CR LF", kHeader + "林,A01,90,75,,,,,83\r\n",
       database({studentRecord(kLin, "A01", {90, 75})})},
      {"LF only, no line end at the end, no average column",
       "姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6\nA,1,1,2,3,4,5,6\nB,2,,,,,,",
       database({studentRecord("A", "1", {1, 2, 3, 4, 5, 6}), studentRecord("B", "2", {})})},
      {"quoted commas and quotes, empty lines skipped",
       kHeader + "\r\n\"Lee,Ann\",\"B\"\"2\",\"100\",,,,,,\r\n\r\n\n",
       database({studentRecord("Lee,Ann", "B\"2", {100})})},
      {"formula guard taken off once",
       kHeader + "'=SUM(A1),'+1,0,,,,,,\r\n''x,'',50,,,,,,\r\n-y,@z,1,,,,,,\r\n",
       database({studentRecord("=SUM(A1)", "+1", {0}), studentRecord("'x", "'", {50}),
                 studentRecord("-y", "@z", {1})})},
      {"byte-order mark, leading zeros, average ignored, IDs may repeat",
       "\xef\xbb\xbf" + kHeader + "許功蓋,A01,085,007,,,,,999\r\n王　明,A01,,,,,,,x\r\n",
       database({studentRecord(kXu, "A01", {85, 7}), studentRecord(kWangMing, "A01", {})})},
      {"Big5 text found without being named", kBig5Header + kXu + ",A01,60,,,,,,\r\n",
       database({studentRecord(kXu, "A01", {60})})},
      {"Big5 text named",
       kBig5Header + kLin + "," + kLin + ",,,,,,,\r\n",
       database({studentRecord(kLin, kLin, {})}),
       {"--encoding=big5"}},
      {"UTF-8 named, given as a separate word",
       kHeader + "林,A01,,,,,,,\r\n",
       database({studentRecord(kLin, "A01", {})}),
       {"--encoding", "utf-8"}},
      {"header only", kHeader, database({})},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    writeFile(folder.file("in.csv"), c.csv);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The options go between the command and the two file names, and may be one word or two, as
    // with --encoding utf-8.
    args.insert(args.end(), {"in.csv", "out.db"});
    ToolResult result = runTool(args, folder.path());
    EXPECT_EQ(result.exitStatus, 0);
    // A good import is silent, so even a warning would fail here.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(folder.file("out.db")), c.image);
  }
}

// Records that must be refused, with the problems they cause in the order of printing.
struct BadCase {
  const char* what;
  std::string records;  // after the header line
  // Each problem's line number and a word or two of what it says.
  std::vector<std::pair<int, std::string>> problems;
  std::vector<std::string> options = {};
};

TEST(ToolImport, RefusesEachBadRecordWithItsLineAndWritesNothing) {
  // Completes a record to nine cells with valid grades, which leaves the name or the ID as the
  // only thing wrong with it.
  const std::string grades = ",90,,,,,,\r\n";
  const BadCase cases[] = {
      {"too few cells", "A,1,90\r\n", {{2, "3 cells"}}},
      {"empty name, name only a guard",
       ",1,,,,,,,\r\n',2,,,,,,,\r\n",
       {{2, "name is empty"}, {3, "name is empty"}}},
      {"empty ID", "A,,,,,,,,\r\n", {{2, "ID is empty"}}},
      {"space, TAB, zero byte in names",
       "A B,1" + grades + "A\tB,1" + grades + std::string("A\0B,1", 5) + grades,
       {{2, "space"}, {3, "TAB"}, {4, "zero byte"}}},
      {"line feed in a quoted name; lines counted across it",
       "\"A\nB\",1" + grades + "C,\"1\r\n2\"" + grades + "D,1,101,,,,,,\r\n",
       {{2, "line feed"}, {4, "carriage return"}, {6, "grade 1"}}},
      {"vertical tab and form feed in IDs",
       "A,\v" + grades + "B,\f" + grades,
       {{2, "vertical tab"}, {3, "form feed"}}},
      {"a name used before", "A,1" + grades + "B,2" + grades + "A,3" + grades, {{4, "line 2"}}},
      {"grades out of range or not decimal digits",
       "A,1,101,-1,+5, 5,5.0,0x1,\r\n",
       {{2, "grade 1"},
        {2, "grade 2"},
        {2, "grade 3"},
        {2, "grade 4"},
        {2, "grade 5"},
        {2, "grade 6"}}},
      {"a filled grade after an empty one", "A,1,90,,80,,,,\r\n", {{2, "grade 3"}}},
      {"a character Big5 lacks", "A😀,1" + grades, {{2, "U+1F600"}}},
      {"not valid UTF-8 when named so", "A\xff,1" + grades, {{2, "name"}}, {"--encoding=utf-8"}},
      {"quote inside a plain cell, text after a closing quote",
       "A\"B,1" + grades + "\"C\"D,1" + grades,
       {{2, "double quote"}, {3, "closing quote"}}},
      {"a quote never closed", "A,1" + grades + "\"B,1,90\r\n,,,,,,\r\n", {{3, "not closed"}}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    writeFile(folder.file("in.csv"), kHeader + c.records);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"in.csv", "out.db"});
    ToolResult result = runTool(args, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    // A single bad record is enough to keep the good ones out as well: no database file is made.
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.db")));
    // One line per problem, in order, then the line saying nothing was written.
    std::vector<std::string> lines;
    // A view of the error text; the pieces are copied into `lines`, and `result` lives to the end
    // of the round.
    std::string_view rest = result.err;
    while (!rest.empty()) {
      std::size_t end = rest.find('\n');
      lines.emplace_back(rest.substr(0, end));
      // At a last line without a line feed the whole rest goes, because npos + 1 would be 0 and
      // the loop would not advance.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    // One more than the problems, for the closing line. It must stop here on a mismatch, since the
    // loop indexes `lines` by problem.
    ASSERT_EQ(lines.size(), c.problems.size() + 1) << result.err;
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      std::string start = "gradebook-tool: in.csv:" + std::to_string(c.problems[i].first) + ": ";
      EXPECT_EQ(lines[i].rfind(start, 0), 0U) << lines[i];
      EXPECT_NE(lines[i].find(c.problems[i].second), std::string::npos) << lines[i];
    }
    EXPECT_EQ(lines.back(), "gradebook-tool: out.db was not written");
  }
}

TEST(ToolImport, RefusesAWrongHeaderAnInvalidBig5FileAndTheHundredAndFirstStudent) {
  ScratchFolder folder;
  // Imports one text, checks that it was refused without leaving a database, and hands back the
  // error text. It uses EXPECT because ASSERT would need a function that returns nothing. As no
  // call leaves an out.db, the calls can share one folder.
  auto refusal = [&](const std::string& csv, const std::vector<std::string>& options) {
    writeFile(folder.file("in.csv"), csv);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"in.csv", "out.db"});
    ToolResult result = runTool(args, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.db")));
    return result.err;
  };
  EXPECT_EQ(refusal("\r\n\r\nname,id\r\nA,1\r\n", {}),
            "gradebook-tool: in.csv:3: the first record is not the header "
            "姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績 (the last cell optional)\n"
            "gradebook-tool: out.db was not written\n");
  EXPECT_EQ(refusal("", {}).rfind("gradebook-tool: in.csv:1: ", 0), 0U);
  // A UTF-8 header read as Big5 is not the header.
  EXPECT_NE(refusal(kHeader, {"--encoding=big5"}).find("in.csv:1: "), std::string::npos);
  // One stray byte in a UTF-8 file: read as Big5, the header gives it away.
  EXPECT_NE(refusal(kHeader + "A\xff,1,,,,,,,\r\n", {}).find("not valid UTF-8 throughout"),
            std::string::npos);
  // 0xFF never starts a Big5 character.
  EXPECT_NE(refusal(kBig5Header + "A\xff,1,,,,,,,\r\n", {}).find("in.csv:2: the name"),
            std::string::npos);

  std::string csv = kHeader;
  for (int i = 1; i <= 101; ++i) {
    csv += "S" + std::to_string(i) + ",1,,,,,,,\r\n";
  }
  EXPECT_NE(refusal(csv, {}).find("in.csv:102: more than 100 students"), std::string::npos);
  // Cuts the text from the start of the last record, which leaves exactly 100 students, the
  // largest number still accepted.
  csv.erase(csv.rfind("S101"));
  writeFile(folder.file("in.csv"), csv);
  EXPECT_EQ(runTool({"import", "in.csv", "out.db"}, folder.path()).exitStatus, 0);
}

TEST(ToolImport, ListsTwentyProblemsThenCountsTheRest) {
  ScratchFolder folder;
  std::string csv = kHeader;
  for (int i = 0; i < 23; ++i) {
    csv += "A B,1,,,,,,,\r\n";
  }
  writeFile(folder.file("in.csv"), csv);
  ToolResult result = runTool({"import", "in.csv", "out.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("in.csv:21: "), std::string::npos);
  EXPECT_EQ(result.err.find("in.csv:22: "), std::string::npos);
  EXPECT_NE(result.err.find("gradebook-tool: in.csv: and 3 more problems\n"), std::string::npos);
}

TEST(ToolImport, ReplacesAnExistingDatabaseOnlyWhenForced) {
  ScratchFolder folder;
  // The same student as in kExampleImage, which is therefore the expected result once the import
  // is allowed.
  writeFile(folder.file("in.csv"), kHeader + "林,A01,90,75,,,,,\r\n");
  // Not a valid database, yet it is protected: for import it is enough that the file exists.
  writeFile(folder.file("out.db"), "old");
  ToolResult refused = runTool({"import", "in.csv", "out.db"}, folder.path());
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err.rfind("gradebook-tool: out.db exists", 0), 0U);
  EXPECT_EQ(readFile(folder.file("out.db")), "old");

  ToolResult forced = runTool({"import", "--force", "in.csv", "out.db"}, folder.path());
  EXPECT_EQ(forced.exitStatus, 0);
  EXPECT_EQ(readFile(folder.file("out.db")), kExampleImage);

  // A CSV that cannot be read, a database that cannot be written: status 2.
  EXPECT_EQ(runTool({"import", "missing.csv", "new.db"}, folder.path()).exitStatus, 2);
  // The missing folders are not created for the user; the write fails instead.
  EXPECT_EQ(runTool({"import", "in.csv", "no/such/folder.db"}, folder.path()).exitStatus, 2);
  // Standard input as "-".
  ToolResult piped = runTool({"import", "-", "piped.db"}, folder.path(), kHeader);
  EXPECT_EQ(piped.exitStatus, 0);
  // A header without records is a valid CSV and gives a database with a count of 0, not an error.
  EXPECT_EQ(readFile(folder.file("piped.db")), le32(0));
}

// A CSV with 班級 first, into a folder: one database per class, named after
// it, written only when the whole text is good and nothing would be replaced
// unasked.
TEST(ToolImport, IntoAFolderWritesOneDatabasePerClassOrNothing) {
  // The class column comes before the nine others, for the import and for what the export gives
  // back.
  const std::string header = "班級," + kHeader;
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("school"));
  writeFile(folder.file("in.csv"), header +
                                       "3A,林,A01,90,75,,,,,\r\n"
                                       "'=3B,X,B1,50,,,,,,\r\n"
                                       "'=3B,林,B2,,,,,,,\r\n");
  // No database name is given; the file names come from the class cells.
  ToolResult good = runTool({"import", "--into=school", "in.csv"}, folder.path());
  EXPECT_EQ(good.exitStatus, 0) << good.err;
  EXPECT_EQ(good.err, "");
  EXPECT_EQ(readFile(folder.file("school/3A.db")), kExampleImage);
  // The guard was taken off the class before it became a file name, hence =3B.db and not '=3B.db.
  // 林 stands in both classes, as a name has to be unique only within its own class.
  EXPECT_EQ(readFile(folder.file("school/=3B.db")),
            database({studentRecord("X", "B1", {50}), studentRecord(kLin, "B2", {})}));
  // And back: export of both gives the CSV, with the averages.
  ToolResult back = runTool({"export", "school/3A.db", "school/=3B.db"}, folder.path());
  // The classes come in the order of the arguments, and the guard is back in front of =3B. The
  // averages, left empty in the imported CSV, are worked out from the grades: 90 and 75 give 82.5,
  // written 83.
  EXPECT_EQ(back.out, header +
                          "3A,林,A01,90,75,,,,,83\r\n"
                          "'=3B,X,B1,50,,,,,,50\r\n"
                          "'=3B,林,B2,,,,,,,\r\n");

  // One bad class or record anywhere: nothing is written, each with its line.
  struct ClassCase {
    const char* what;
    std::string csv;
    // The line named by the first message.
    int line;
    const char* message;
  };
  const ClassCase cases[] = {
      {"an empty class", header + "3C,A,1,,,,,,,\r\n,B,2,,,,,,,\r\n", 3, "the class is empty"},
      {"the class .", header + "3C,A,1,,,,,,,\r\n.,B,2,,,,,,,\r\n", 3, "cannot be a file name"},
      {"the class ..", header + "3C,A,1,,,,,,,\r\n..,B,2,,,,,,,\r\n", 3, "cannot be a file name"},
      {"a class with /", header + "3C,A,1,,,,,,,\r\n../x,B,2,,,,,,,\r\n", 3,
       "cannot be a file name"},
      // A backslash is a separator on Windows: refused everywhere alike.
      {"a class with \\ going up", header + "3C,A,1,,,,,,,\r\n..\\x,B,2,,,,,,,\r\n", 3,
       "cannot be a file name"},
      {"a class with \\", header + "3C,A,1,,,,,,,\r\na\\b,B,2,,,,,,,\r\n", 3,
       "cannot be a file name"},
      {"a class with a zero byte",
       header + "3C,A,1,,,,,,,\r\n" + std::string("x\0y", 3) + ",B,2,,,,,,,\r\n", 3,
       "cannot be a file name"},
      {"a class too long for a file name",
       header + "3C,A,1,,,,,,,\r\n" + std::string(253, 'x') + ",B,2,,,,,,,\r\n", 3, "too long"},
      // Names that some system cannot store, or stores as another's.
      {"a class going up with \\", header + "3C,A,1,,,,,,,\r\n..\\3A,B,2,,,,,,,\r\n", 3,
       "the class \"..\\\\3A\" cannot be a file name"},
      {"a device's name", header + "3C,A,1,,,,,,,\r\nCON,B,2,,,,,,,\r\n", 3,
       "the class \"CON\" is the name of a device on Windows"},
      {"a device's name with an extension", header + "3C,A,1,,,,,,,\r\ncom1.txt,B,2,,,,,,,\r\n", 3,
       "the class \"com1.txt\" is the name of a device on Windows"},
      {"a dot at the end", header + "3C,A,1,,,,,,,\r\nx.,B,2,,,,,,,\r\n", 3,
       "the class \"x.\" ends with a dot or a space, which Windows takes off a file name"},
      {"a space at the end", header + "3C,A,1,,,,,,,\r\n3D ,B,2,,,,,,,\r\n", 3,
       "ends with a dot or a space"},
      {"a colon", header + "3C,A,1,,,,,,,\r\na:b,B,2,,,,,,,\r\n", 3,
       "the class \"a:b\" holds ':', which Windows does not allow in a file name"},
      {"a question mark", header + "3C,A,1,,,,,,,\r\na?b,B,2,,,,,,,\r\n", 3, "holds '?'"},
      {"an escape character", header + "3C,A,1,,,,,,,\r\n\x1b[2J,B,2,,,,,,,\r\n", 3,
       "holds U+001B"},
      {"two classes but for case", header + "3C,A,1,,,,,,,\r\n3c,B,2,,,,,,,\r\n3C,C,3,,,,,,,\r\n",
       3, "the class \"3c\" and the class \"3C\" of line 2 differ only in case"},
      {"Greek but for case", header + "Ω,A,1,,,,,,,\r\nω,B,2,,,,,,,\r\n", 3,
       "the class \"ω\" and the class \"Ω\" of line 2 differ only in case"},
      {"full-width but for case", header + "Ａ,A,1,,,,,,,\r\nａ,B,2,,,,,,,\r\n", 3,
       "the class \"ａ\" and the class \"Ａ\" of line 2 differ only in case"},
      {"a bad grade in the last class", header + "3C,A,1,,,,,,,\r\n3D,B,2,101,,,,,,\r\n", 3,
       "grade 1"},
      {"one name twice in a class", header + "3C,A,1,,,,,,,\r\n3C,A,2,,,,,,,\r\n", 3,
       "already used by the record on line 2"},
      {"no class column", kHeader + "A,1,,,,,,,\r\n", 1,
       "is not the header 班級,姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績 (the"},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(folder.file("bad.csv"), c.csv);
    // The option and its folder as two words; the folder does not exist yet, so a refusal must
    // come before it is made.
    ToolResult result = runTool({"import", "--into", "new", "bad.csv"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    std::string start = "gradebook-tool: bad.csv:" + std::to_string(c.line) + ": ";
    // Pins down the first message only; more lines may follow it.
    EXPECT_EQ(result.err.rfind(start, 0), 0U) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("new")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("3C.db")));
    // Where class ../x would land if its name were joined to the folder without a check.
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.db")));
  }
  // The same in a folder that exists: nothing in it either.
  std::filesystem::create_directory(folder.file("new"));
  // bad.csv still holds the text of the last row, the one without a class column.
  EXPECT_EQ(runTool({"import", "--into=new", "bad.csv"}, folder.path()).exitStatus, 1);
  EXPECT_TRUE(std::filesystem::is_empty(folder.file("new")));

  // A class's file that exists is replaced only with --force, and until
  // then no other class is written either.
  writeFile(folder.file("school/=3B.db"), "old");
  // Takes away the class that could be written without force, so that its absence after the
  // refusal proves that nothing was written.
  std::filesystem::remove(folder.file("school/3A.db"));
  ToolResult refused = runTool({"import", "--into=school", "in.csv"}, folder.path());
  EXPECT_EQ(refused.exitStatus, 1);
  // The message names the file that stands in the way, with its folder as given on the command
  // line.
  EXPECT_EQ(refused.err.rfind("gradebook-tool: school/=3B.db exists; --force replaces it\n", 0), 0U)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(folder.file("school/3A.db")));
  EXPECT_EQ(readFile(folder.file("school/=3B.db")), "old");
  // --force applies to the whole run: the existing class is replaced and the missing one is added.
  ToolResult forced = runTool({"import", "--force", "--into=school", "in.csv"}, folder.path());
  EXPECT_EQ(forced.exitStatus, 0);
  EXPECT_EQ(readFile(folder.file("school/3A.db")), kExampleImage);
  EXPECT_NE(readFile(folder.file("school/=3B.db")), "old");
}

// A class's file with another hard link could only be written in place,
// which no import into a folder does: nothing changes, and the message says
// which file and that no class was replaced.
TEST(ToolImport, IntoAFolderWritesNoClassInPlace) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("school"));
  writeFile(folder.file("in.csv"),
            "班級," + kHeader + "3A,林,A01,90,75,,,,,\r\n3B,X,B1,50,,,,,,\r\n");
  // 3B comes second in the CSV, after 3A which has no file yet, so a tool that finished class by
  // class would already have added 3A.
  writeFile(folder.file("school/3B.db"), "old");
  // The second name lies outside school/, so the folder listing at the end shows only what the
  // import did.
  std::filesystem::create_hard_link(folder.file("school/3B.db"), folder.file("other.db"));
  ToolResult result = runTool({"import", "--force", "--into=school", "in.csv"}, folder.path());
  // Status 2, not 1: the CSV is good and replacing is allowed, but the file cannot be written in
  // the way required.
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err,
            "gradebook-tool: school/3B.db can only be written in place (it has other hard links, "
            "belongs to another user, is not a regular file, or its folder refuses a new file), "
            "and import --into writes no class in place\n"
            "gradebook-tool: no class in school was replaced or added; the new files made so far "
            "were removed\n");
  // Comparing the whole folder also catches a temporary file left behind, and a 3A.db that was
  // added and not taken back.
  EXPECT_EQ(filesIn(folder.file("school")), (std::map<std::string, std::string>{{"3B.db", "old"}}));
}

// A class's name as long as a file name allows is taken; one that is not
// the encoding the CSV is read in is not.
TEST(ToolImport, IntoAFolderTakesAClassUpToTheFileNameLimitInTheCsvEncoding) {
  const std::string header = "班級," + kHeader;
  ScratchFolder folder;
  // The limit counts the extension as well: 252 + 3 = 255. One letter more is the "too long" case
  // of the class table above.
  std::string longest(252, 'x');  // with ".db", 255 bytes
  writeFile(folder.file("in.csv"), header + longest + ",A,1,,,,,,,\r\n");
  // A dot as folder puts the class files next to the CSV itself.
  ToolResult taken = runTool({"import", "--into=.", "in.csv"}, folder.path());
  EXPECT_EQ(taken.exitStatus, 0) << taken.err;
  EXPECT_EQ(readFile(folder.file(longest + ".db")), database({studentRecord("A", "1", {})}));

  // 林 in Big5 is no UTF-8: with --encoding=utf-8 the class is refused, its
  // first byte shown as an escape.
  writeFile(folder.file("big5.csv"), header + kLin + ",A,1,,,,,,,\r\n");
  // The output folder is a new one, so that its absence below shows the refusal came before
  // anything was made.
  ToolResult refused =
      runTool({"import", "--encoding=utf-8", "--into=new", "big5.csv"}, folder.path());
  EXPECT_EQ(refused.exitStatus, 1);
  // 林 is the bytes AA 4C. AA is printed as its octal value, \252, and 4C is the letter L, which
  // needs no escape.
  EXPECT_EQ(refused.err.rfind("gradebook-tool: big5.csv:2: the class \"\\252L\"", 0), 0U)
      << refused.err;
  EXPECT_NE(refused.err.find("is not valid UTF-8"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(folder.file("new")));
}

#ifndef _WIN32  // a file-size limit, fork and a non-blocking pipe: Linux only
// A file-size limit (ulimit -f 4) smaller than the database: the import
// reports a failed write and exits 2, rather than being killed by SIGXFSZ,
// and leaves no file behind.
TEST(ToolImport, AFileSizeLimitIsAFailedWriteAndWritesNothing) {
  ScratchFolder folder;
  std::string csv = kHeader;
  // A hundred students, the most one import accepts, so the size limit is the only reason for it
  // to fail.
  for (int i = 0; i < 100; ++i) {
    csv += "a_student_with_a_long_name_" + std::to_string(i) + ",ID" + std::to_string(i) +
           ",90,80,70,60,50,40,\r\n";
  }
  writeFile(folder.file("in.csv"), csv);
  // Forks by hand so that the limit is set in the child alone; the test process must still be able
  // to write its own files.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Soft and hard limit are the same, so a process without privileges cannot raise it again.
    rlimit limit{4096, 4096};
    // Takes the error message, which this test does not compare. The copy made by dup2 on
    // descriptor 2 stays open across exec, while this descriptor is closed by O_CLOEXEC.
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // 127 is none of the statuses the tool is expected to give here, so a failed setup is not
    // mistaken for the failed write. _exit ends the child without running the exit handlers it
    // shares with the test process.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::dup2(null, 2) < 0 ||
        ::chdir(folder.path().c_str()) != 0) {
      ::_exit(127);
    }
    ::execl(GRADEBOOK_TOOL_BINARY, "gradebook-tool", "import", "in.csv", "class.db",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Must come before WEXITSTATUS, which means something only for a process that ended by itself.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // Together with the count below this says that in.csv is the only file left: no cut-off class.db
  // and no temporary file.
  EXPECT_EQ(std::filesystem::directory_iterator(folder.path())->path().filename(), "in.csv");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A tmpfs of `size` mounted on the folder `path` while the object lives,
// and unmounted with it; mounting needs root.
class SmallFileSystem {
 public:
  // Makes the folder and mounts on it. A failed mount does not throw; it is kept for mounted() and
  // error(), so that the test can skip itself where it lacks the rights.
  SmallFileSystem(const std::string& path, const std::string& size) : path_(path) {
    std::filesystem::create_directory(path);
    std::string options = "size=" + size + ",mode=0755";
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    // errno is saved straight after the mount, before another call can change it.
    error_ = mounted_ ? 0 : errno;
  }
  // Undoes only a mount that succeeded. MNT_DETACH takes it out of the tree even while something
  // still uses it. The object is declared after its ScratchFolder and so destroyed first, which
  // unmounts before the folder goes.
  ~SmallFileSystem() {
    if (mounted_) {
      ::umount2(path_.c_str(), MNT_DETACH);
    }
  }
  // A copy would unmount the same path a second time.
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  // The errno of the failed mount, or 0 when it is mounted.
  int error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  int error_ = 0;
};

// A CSV of 20 classes, C01 to C20, of `students` students each.
std::string twentyClasses(int students) {
  std::string csv = "班級," + kHeader;
  for (int c = 1; c <= 20; ++c) {
    // Pads to two digits, so the names sort in the order of their numbers: C09 before C10.
    std::string name = std::string(c < 10 ? "C0" : "C") + std::to_string(c);
    // The same names and IDs come back in each class, which is allowed because the classes are
    // separate databases.
    for (int i = 0; i < students; ++i) {
      csv += name + ",a_student_with_a_long_name_" + std::to_string(i) + ",ID" + std::to_string(i) +
             ",90,80,70,60,50,40,\r\n";
    }
  }
  return csv;
}

// A file system that fills half-way through import --into: no class is
// added or replaced, each file is byte for byte what it was, and no new
// file is left; with and without --force over classes that were there.
TEST(ToolImport, IntoAFolderThatFillsHalfWayChangesNoClass) {
  ScratchFolder folder;
  // 32 pages: room for the 20 small classes, and for 6 to 16 of the large.
  SmallFileSystem small(folder.file("small"), "128k");
  // Tested before any file is written to "small", which would otherwise be a plain folder without
  // a size limit and never fill up.
  if (!small.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(small.error());
  }
  // One student per class makes the classes to be replaced; the hundred per class in large.csv are
  // what fills the file system.
  writeFile(folder.file("small.csv"), twentyClasses(1));
  writeFile(folder.file("large.csv"), twentyClasses(100));
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over existing classes, with --force" : "into an empty folder");
    // Empties the mounted folder at the start of a round, so that the second round has the full
    // room again.
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("small"))) {
      std::filesystem::remove(entry.path());
    }
    // The old classes are made by the tool itself from the small CSV, one student in each.
    if (existing) {
      ToolResult old = runTool({"import", "--into=small", "small.csv"}, folder.path());
      ASSERT_EQ(old.exitStatus, 0) << old.err;
    }
    // Taken after the setup and compared at the end, byte for byte. The count next to it makes
    // sure that the round starts with the 20 classes, or the none, that it claims.
    std::map<std::string, std::string> before = filesIn(folder.file("small"));
    ASSERT_EQ(before.size(), existing ? 20U : 0U);
    // --force is given in both rounds; in the empty folder it has nothing to replace.
    ToolResult full = runTool({"import", "--force", "--into=small", "large.csv"}, folder.path());
    EXPECT_EQ(full.exitStatus, 2);
    EXPECT_NE(full.err.find("gradebook-tool: no class in small was replaced or added; the new "
                            "files made so far were removed\n"),
              std::string::npos)
        << full.err;
    // The error names the file that could not be written. If that were already the first class,
    // the test would say nothing about undoing classes that had fitted.
    EXPECT_EQ(full.err.find("small/C01.db"), std::string::npos)
        << "the room ran out on the first class, not half-way: " << full.err;
    EXPECT_EQ(filesIn(folder.file("small")), before);
  }
}

// Standard input left non-blocking by another program, the CSV arriving in
// two parts: the import waits for each instead of failing.
TEST(ToolImport, WaitsOnANonBlockingStandardInput) {
  ScratchFolder folder;
  const std::string csv = kHeader + "林,A01,90,75,,,,,\r\n";
  int ends[2];
  // O_CLOEXEC closes the child's copy of the write end when the tool starts. Otherwise the tool
  // would itself keep the pipe open and wait for ever for the end of its input.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // The flag belongs to the open pipe and not to the descriptor number, so the copy that becomes
  // the child's standard input is non-blocking too.
  ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(ends[0], 0);
    if (::chdir(folder.path().c_str()) != 0) {
      ::_exit(127);
    }
    ::execl(GRADEBOOK_TOOL_BINARY, "gradebook-tool", "import", "-", "class.db",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The read end stays open here too, so that a reader that gave up early
  // costs the writes no SIGPIPE.
  std::size_t half = csv.size() / 2;
  // Cuts by bytes, with no regard for lines or characters, and after each part the tool has to
  // keep waiting for more.
  for (std::string_view part :
       {std::string_view(csv).substr(0, half), std::string_view(csv).substr(half)}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the reader finds it empty
    // Such a small part fits into the empty pipe, so a single write must take it whole.
    ASSERT_EQ(::write(ends[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
  }
  ::close(ends[1]);
  ::close(ends[0]);
  int status = 0;
  // The write end has been closed above; only then does the tool see the end of its input and
  // finish, so waiting earlier would hang.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(folder.file("class.db")), kExampleImage);
}

#endif

TEST(ToolExport, WritesTheHeaderAndARecordPerStudent) {
  ScratchFolder folder;
  writeFile(folder.file("class.db"),
            database({studentRecord(kLin, "A01", {90, 75}),  // average 82.5, printed 83
                      studentRecord("=HYPERLINK(x)", "\tB,2", {}),
                      studentRecord("Say \"hi\"", "'7", {100, 0, 1, 2, 3, 4}),
                      studentRecord(kXu, "@x", {-5})}));
  // The guard comes before a leading =, TAB, @ or apostrophe, and so '7 turns into ''7, from which
  // import takes one off again. Guarding and quoting are separate: a cell with a comma or a double
  // quote is put in quotes, and its inner quotes are doubled. Six grades adding up to 110 give
  // 18.3, written 18.
  const std::string expected = kHeader +
                               "林,A01,90,75,,,,,83\r\n"
                               "'=HYPERLINK(x),\"'\tB,2\",,,,,,,\r\n"
                               "\"Say \"\"hi\"\"\",''7,100,0,1,2,3,4,18\r\n"
                               "許功蓋,'@x,-5,,,,,,-4\r\n";  // as gradebook prints it
  ToolResult result = runTool({"export", "class.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expected);

  ToolResult marked = runTool({"export", "--bom", "class.db"}, folder.path());
  // The mark is three bytes put in front; nothing after it changes.
  EXPECT_EQ(marked.out, "\xef\xbb\xbf" + expected);

  ToolResult big5 = runTool({"export", "--encoding=big5", "class.db"}, folder.path());
  // Only the header and the first record are compared in Big5; the rest is covered by the round
  // trip further down.
  EXPECT_EQ(big5.out.substr(0, kBig5Header.size()), kBig5Header);
  const std::string linRecord = kLin + ",A01,90,75,,,,,83\r\n";
  EXPECT_EQ(big5.out.substr(kBig5Header.size(), linRecord.size()), linRecord);

  ToolResult toFile = runTool({"export", "--output=out.csv", "class.db"}, folder.path());
  EXPECT_EQ(toFile.exitStatus, 0);
  // With --output nothing goes to standard output, and the file holds the same bytes that were
  // printed before.
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(readFile(folder.file("out.csv")), expected);
}

// Several databases make one CSV, the class's name (the file's name without
// the extension, formula-guarded) first on every record.
TEST(ToolExport, SeveralClassesMakeOneCsvWithTheClassFirst) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("school"));
  writeFile(folder.file("3A.db"),
            database({studentRecord(kLin, "A01", {90, 75}), studentRecord(kXu, "A02", {})}));
  // The name of the class loses the folder and the last extension only, so this file gives =3B.v2
  // with its inner dot.
  writeFile(folder.file("school/=3B.v2.db"), database({studentRecord("X", "B1", {50})}));
  writeFile(folder.file("empty.db"), database({}));
  const std::string expected = "班級," + kHeader +
                               "3A,林,A01,90,75,,,,,83\r\n"
                               "3A,許功蓋,A02,,,,,,,\r\n"
                               "'=3B.v2,X,B1,50,,,,,,50\r\n";
  // The empty class comes first and adds no record; the others follow in the order given.
  ToolResult result = runTool({"export", "empty.db", "3A.db", "school/=3B.v2.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expected);

  // The number of databases named decides on the class column: only one of these two holds a
  // student, and the column is still there.
  ToolResult big5 = runTool({"export", "--encoding=big5", "3A.db", "empty.db"}, folder.path());
  EXPECT_EQ(big5.exitStatus, 0);
  const std::string classHeader = "\xaf\x5a\xaf\xc5,";  // 班級
  EXPECT_EQ(big5.out.substr(0, classHeader.size() + kBig5Header.size()), classHeader + kBig5Header);
  EXPECT_NE(big5.out.find("3A," + kLin + ",A01,90,75,,,,,83\r\n"), std::string::npos);

  // Every file is reported, the worst status given, and nothing written.
  writeFile(folder.file("damaged.db"), le32(1));
  // 0xFF starts no Big5 character, so this database loads but its name cannot be written.
  // damaged.db, by contrast, announces one record and holds none.
  writeFile(folder.file("bad.db"), database({studentRecord("\xff", "1", {})}));
  struct WorstCase {
    std::vector<std::string> files;
    int status;
  };
  // Without an unreadable file the worst status is 1; the missing one raises it to 2. The damaged
  // and the bad database change places between the rows, so neither may end the run before the
  // other is reported.
  const WorstCase cases[] = {{{"bad.db", "3A.db", "damaged.db"}, 1},
                             {{"damaged.db", "missing.db", "bad.db"}, 2}};
  for (const WorstCase& c : cases) {
    std::vector<std::string> args = {"export", "--output=out.csv"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    ToolResult worst = runTool(args, folder.path());
    EXPECT_EQ(worst.exitStatus, c.status) << worst.err;
    EXPECT_NE(worst.err.find("damaged.db: damaged at byte"), std::string::npos) << worst.err;
    EXPECT_NE(worst.err.find("bad.db: student 1: the name is not valid Big5"), std::string::npos)
        << worst.err;
    // 3A.db in the first row is good, but its records are not exported alone.
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.csv")));
  }
}

// A spreadsheet that splits on ; or TAB sees a cell start after each: such
// cells are quoted, and each piece that would start a formula is guarded.
TEST(ToolExport, GuardsEachPieceASemicolonOrTabSpreadsheetWouldSplitOff) {
  ScratchFolder folder;
  writeFile(folder.file("class.db"),
            database({studentRecord("X;=1+1", "A01", {90}), studentRecord("Y", "a;@b", {}),
                      studentRecord("T\t-1", "\t=2", {}), studentRecord("-1;+1", "'q;'", {}),
                      studentRecord(kLin + ";=3", "b;\"=4", {})}));
  // The start of a cell and the start of each piece after ; or TAB are treated alike: -1;+1 gets
  // two guards. Pieces that begin with an apostrophe get another one, so 'q;' becomes ''q;'' and
  // can be read back. In b;"=4 the guard goes before the double quote, since a splitting
  // spreadsheet might take that quote for the opening of a cell.
  const std::string expected = kHeader +
                               "\"X;'=1+1\",A01,90,,,,,,90\r\n"
                               "Y,\"a;'@b\",,,,,,,\r\n"
                               "\"T\t'-1\",\"'\t'=2\",,,,,,,\r\n"
                               "\"'-1;'+1\",\"''q;''\",,,,,,,\r\n"
                               "\"林;'=3\",\"b;'\"\"=4\",,,,,,,\r\n";
  ToolResult result = runTool({"export", "class.db"}, folder.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expected);
}

TEST(ToolExport, RefusesANameOrAnIdThatIsNotBig5AndWritesNothing) {
  ScratchFolder folder;
  // Students are counted from 1, so the two bad records are 2 and 3, and the good first one must
  // not be printed.
  writeFile(folder.file("class.db"),
            database({studentRecord("A", "1", {}), studentRecord("\xff\xfe", "2", {}),
                      studentRecord("C", "\xff", {})}));
  // The names are checked as Big5 for a UTF-8 export as well, because that is the encoding they
  // are read from.
  for (const char* encoding : {"--encoding=utf-8", "--encoding=big5"}) {
    SCOPED_TRACE(encoding);
    ToolResult result = runTool({"export", encoding, "class.db"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    // Both problems are listed: the export goes on checking after the first bad record.
    EXPECT_EQ(result.err,
              "gradebook-tool: class.db: student 2: the name is not valid Big5\n"
              "gradebook-tool: class.db: student 3: the ID is not valid Big5\n");
    // The same refusal with a file as target, which must not be created, not even empty.
    result = runTool({"export", encoding, "--output", "out.csv", "class.db"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.csv")));
  }
  // The first 20 bytes of a good image, so the database ends too early. This counts as bad input
  // with status 1, while a file that is not there gives 2.
  writeFile(folder.file("cut.db"), kExampleImage.substr(0, 20));
  ToolResult damaged = runTool({"export", "cut.db"}, folder.path());
  EXPECT_EQ(damaged.exitStatus, 1);
  EXPECT_EQ(damaged.out, "");
  EXPECT_EQ(runTool({"export", "missing.db"}, folder.path()).exitStatus, 2);
}

// --output never turns a database into CSV without --force: neither another
// database nor the one being exported, by whatever name; a CSV is replaced.
TEST(ToolExport, ReplacesADatabaseOnlyWhenForced) {
  const std::string csv = kHeader + "林,A01,90,75,,,,,83\r\n";
  struct Case {
    const char* what;
    const char* output;
    // An empty string marks the rows in which the output is a.db itself under some name; those
    // need no other file.
    std::string before;  // what the output holds first, when it is not a.db
    const char* message;
  };
  // A count of 0 is enough to be taken for a database, so an empty class is protected too. The
  // input is recognised by being the same file, not by its spelling: a detour through sub/.. and a
  // hard link are both caught.
  const Case cases[] = {
      {"another database", "b.db", database({studentRecord("B", "2", {})}), "b.db is a database"},
      {"an empty database", "empty.db", le32(0), "empty.db is a database"},
      {"the input by its own name", "a.db", "", "a.db is the database being exported"},
      {"the input by another path", "sub/../a.db", "",
       "sub/../a.db is the database being exported"},
      {"the input by a hard link", "link.db", "", "link.db is the database being exported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    writeFile(folder.file("a.db"), kExampleImage);
    // Has to exist, as the path sub/../a.db is looked up one part at a time.
    std::filesystem::create_directory(folder.file("sub"));
    // The overload with an error code lets a failed link show up as a readable assertion instead
    // of an exception.
    std::error_code linkError;
    std::filesystem::create_hard_link(folder.file("a.db"), folder.file("link.db"), linkError);
    ASSERT_FALSE(linkError) << linkError.message();
    if (!c.before.empty()) {
      writeFile(folder.file(c.output), c.before);
    }
    // Read back from disk, so for the rows without `before` it is the image of a.db under its
    // other name.
    const std::string before = readFile(folder.file(c.output));
    ToolResult refused = runTool({"export", "--output", c.output, "a.db"}, folder.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, std::string("gradebook-tool: ") + c.message + "; --force replaces it\n");
    EXPECT_EQ(readFile(folder.file(c.output)), before);
    EXPECT_EQ(readFile(folder.file("a.db")), kExampleImage);

    // In the rows where output and input are the same file, the complete CSV below also shows that
    // the database was read before its file was overwritten.
    ToolResult forced = runTool({"export", "--force", "--output", c.output, "a.db"}, folder.path());
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_EQ(readFile(folder.file(c.output)), csv);
  }
  ScratchFolder folder;
  writeFile(folder.file("a.db"), kExampleImage);
  writeFile(folder.file("old.csv"), kHeader);
  writeFile(folder.file("cut.db"), kExampleImage.substr(0, 20));  // loads as nothing
  // Neither target counts as a database, one being text and the other an image cut short, so both
  // are replaced without --force.
  for (const char* output : {"old.csv", "cut.db"}) {
    SCOPED_TRACE(output);
    EXPECT_EQ(runTool({"export", "--output", output, "a.db"}, folder.path()).exitStatus, 0);
    EXPECT_EQ(readFile(folder.file(output)), csv);
  }
}

#ifndef _WIN32  // strace: Linux only
// Over a hard-linked CSV the export writes in place. Killed at each step,
// it leaves the old CSV or the new one (perhaps with the old tail after
// it), never a file marked FF FF FF FF as a database being written is.
TEST(ToolExport, AKilledExportInPlaceNeverLeavesTheDatabaseMark) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchFolder folder;
  writeFile(folder.file("class.db"), kExampleImage);
  // The old text after the header is 102 bytes and the new record 22, so writing in place leaves
  // 80 old bytes behind until the file is truncated. That gives the truncating step something to
  // do.
  const std::string oldCsv = kHeader + std::string(100, 'x') + "\r\n";  // cut short by the export
  const std::string newCsv = kHeader + "林,A01,90,75,,,,,83\r\n";
  const std::vector<std::string> command = {GRADEBOOK_TOOL_BINARY, "export", "--output=out.csv",
                                            "class.db"};
  // Puts back the old CSV and its second link. The link is what makes the export write in place,
  // and other.csv is removed first because link() fails when the name exists.
  auto prepare = [&] {
    writeFile(folder.file("out.csv"), oldCsv);
    std::filesystem::remove(folder.file("other.csv"));
    ASSERT_EQ(::link(folder.file("out.csv").c_str(), folder.file("other.csv").c_str()), 0);
  };
  for (CallRole role : {CallRole::kInPlaceReserve, CallRole::kInPlaceTextWrite,
                        CallRole::kInPlaceTruncate, CallRole::kInPlaceFileSync}) {
    SCOPED_TRACE(static_cast<int>(role));
    prepare();
    TracedRunOptions options;
    // Set before faultsAt is called, which is given these options along with the step to look for.
    options.command = command;
    options.faults = faultsAt(role, "signal=KILL", "", folder.path(), options);
    // Without a fault to inject, the export would simply finish and the checks below would prove
    // nothing about a kill.
    ASSERT_EQ(options.faults.size(), 1U) << "the export never reached this step";
    // Repeated so that the traced run starts from the old CSV, whatever happened to the file since
    // the first call.
    prepare();
    auto run = runTraced("", folder.path(), options);
    ASSERT_TRUE(run && !run->timedOut);
    // Confirms that the kill took place, and that the export did not end by itself first.
    EXPECT_TRUE(WIFSIGNALED(run->waitStatus) && WTERMSIG(run->waitStatus) == SIGKILL);
    std::string bytes = readFile(folder.file("out.csv"));
    EXPECT_FALSE(bytes.starts_with("\xff\xff\xff\xff"));
    // Comparing only the start of the new text allows for the old tail; a mixture inside the new
    // part would fail.
    EXPECT_TRUE(bytes == oldCsv || bytes.starts_with(newCsv)) << bytes;
  }
}

#endif

TEST(ToolRoundTrip, ExportThenImportGivesTheSameBytesAndTheSameCsv) {
  // Values that need guards, quotes or both, in names and in IDs, next to Big5 text and records
  // with none, one, two or six grades. A rule that export applies and import does not undo would
  // change these bytes.
  const std::string image = database(
      {studentRecord(kLin, "A01", {90, 75}), studentRecord("=1+1", "-x", {}),
       studentRecord("'q", "@a", {1, 2, 3, 4, 5, 6}), studentRecord("\"Lee\",Ann", "'", {100}),
       studentRecord(kXu, kWangMing, {0}), studentRecord("+", "\"", {59, 60}),
       studentRecord("X;=1+1", "a;'b", {}), studentRecord("-;;'", "\";@", {7})});
  // The options are given to the exports only. The import gets no hint, so it has to recognise the
  // byte-order mark and the Big5 text by itself.
  for (std::vector<std::string> options :
       {std::vector<std::string>{}, {"--bom"}, {"--encoding=big5"}}) {
    SCOPED_TRACE(options.empty() ? "UTF-8" : options[0]);
    ScratchFolder folder;
    writeFile(folder.file("a.db"), image);
    std::vector<std::string> exportA = {"export", "--output=a.csv", "a.db"};
    // Inserts after the first word, since the command has to stay in front of its options.
    exportA.insert(exportA.begin() + 1, options.begin(), options.end());
    ASSERT_EQ(runTool(exportA, folder.path()).exitStatus, 0);
    ToolResult imported = runTool({"import", "a.csv", "b.db"}, folder.path());
    ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    EXPECT_EQ(readFile(folder.file("b.db")), image);
    std::vector<std::string> exportB = {"export", "--output=b.csv", "b.db"};
    exportB.insert(exportB.begin() + 1, options.begin(), options.end());
    ASSERT_EQ(runTool(exportB, folder.path()).exitStatus, 0);
    // The second CSV comes from the imported database, so this compares the averages too, which
    // the import had ignored.
    EXPECT_EQ(readFile(folder.file("b.csv")), readFile(folder.file("a.csv")));
  }
}

#ifndef _WIN32  // a file-size limit, fork and a non-blocking pipe: Linux only
// Under a file-size limit smaller than the CSV, the write fails and the
// export says so; the limit's signal does not kill it part-way.
TEST(ToolExport, AFileSizeLimitIsAWriteError) {
  ScratchFolder folder;
  // The count is written first and must match the loop below, which adds 100 records.
  std::string image = le32(100);
  for (int i = 0; i < 100; ++i) {
    image += studentRecord("student_" + std::to_string(i), "ID" + std::to_string(i), {90, 80});
  }
  writeFile(folder.file("class.db"), image);
  // Each line of the CSV has at least 28 bytes, so the whole is over 2800 and cannot fit into
  // 1024.
  ToolResult result =
      runTool({"export", "--output=out.csv", "class.db"}, folder.path(), "", {.fileSize = 1024});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err,
            "gradebook-tool: writing out.csv failed; what it held before is unchanged\n");
  // No part of the CSV stays under the final name, and as there was no such file before, there is
  // none now.
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.csv")));
}

// Standard output left non-blocking by another program, in a pipe smaller
// than the CSV: the export waits for the reader instead of failing.
TEST(ToolExport, WaitsOnANonBlockingOutput) {
  ScratchFolder folder;
  std::string image = le32(100);
  std::string expected = kHeader;
  for (int i = 0; i < 100; ++i) {
    std::string name = "a_student_with_a_long_name_" + std::to_string(i);
    image += studentRecord(name, "ID" + std::to_string(i), {90, 80, 70, 60, 50, 40});
    // The six grades add up to 390, which gives an average of 65 without rounding.
    expected += name + ",ID" + std::to_string(i) + ",90,80,70,60,50,40,65\r\n";
  }
  writeFile(folder.file("class.db"), image);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // The kernel may round the size up and returns what it really set, hence the comparison with at
  // least 4096.
  ASSERT_GE(::fcntl(ends[1], F_SETPIPE_SZ, 4096), 4096);
  // Guards the premise of the test: a CSV that fits into the pipe would be written in one go, with
  // nothing to wait for.
  ASSERT_GT(expected.size(), 4096U);
  // Set on the write end before the fork; the child's standard output is a copy of it and shares
  // the flag.
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(ends[1], 1);
    if (::chdir(folder.path().c_str()) != 0) {
      ::_exit(127);
    }
    ::execl(GRADEBOOK_TOOL_BINARY, "gradebook-tool", "export", "class.db",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the pipe fill
  std::string got;
  char chunk[1024];
  ssize_t size = 0;
  // Ends when no write end is open any more. That is why the parent closed its own copy after the
  // fork; with it open, read would wait for ever.
  while ((size = ::read(ends[0], chunk, sizeof chunk)) > 0) {
    got.append(chunk, static_cast<std::size_t>(size));
  }
  ::close(ends[0]);
  int status = 0;
  // Comes after the pipe is drained. Waiting first would block both sides, the tool on a full pipe
  // and the test on the tool.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The whole text has to arrive in order: a write that was only partly taken must go on where it
  // stopped, without a gap or a repeat.
  EXPECT_EQ(got, expected);
}

#endif

}  // namespace
