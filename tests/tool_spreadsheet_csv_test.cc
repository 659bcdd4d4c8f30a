// gradebook-tool import of CSV as spreadsheets leave it, run as a program:
// IDs that lost their leading zeros against the database being replaced,
// and headers or names that the spreadsheet's character set mangled, each
// with its hint, while a clean CSV gets none.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/tool_run.h"

namespace {

// Runs the import command of the tool once for each row of a table and checks what a user would
// see: exit status, standard error line by line, and the bytes of the database file afterwards.
// The CSV and the expected database are built from shared pieces, the CSV mostly in UTF-8 and the
// database names in Big5. A row gets its own scratch folder, into which the database to be
// replaced, if the row has one, is written before the tool runs. Lines of standard error are
// matched by position, so a row must list them in the order the tool prints them.
const std::string kHeader = "姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績\r\n";
// The form that import --into takes: the class stands in front of the nine columns of a single
// class.
const std::string kClassHeader = "班級," + kHeader;
// The header in Big5: 姓名,學號,成績1,...,成績6,平均成績
const std::string kBig5Header =
    "\xa9\x6d\xa6\x57,\xbe\xc7\xb8\xb9,\xa6\xa8\xc1\x5a"
    "1,\xa6\xa8\xc1\x5a"
    "2,\xa6\xa8\xc1\x5a"
    "3,\xa6\xa8\xc1\x5a"
    "4,\xa6\xa8\xc1\x5a"
    "5,\xa6\xa8\xc1\x5a"
    "6,\xa5\xad\xa7\xa1\xa6\xa8\xc1\x5a\r\n";
// What LibreOffice's default export (Western Europe) makes of kHeader.
const std::string kQuestionHeader = "??,??,??1,??2,??3,??4,??5,??6,????\r\n";

// Names as the database holds them, two Big5 bytes; the UTF-8 CSV rows spell the same names as
// literal characters.
const std::string kLin = "\xaa\x4c";   // 林
const std::string kWang = "\xa4\xfd";  // 王

// Each byte of `bytes` read as a Latin-1 character, written as UTF-8: what
// a spreadsheet that reads a file in a Western character set saves.
std::string asLatin1InUtf8(std::string_view bytes) {
  // Bytes from 0x80 up become two. 0xFD, for example, gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x3D =
  // 0xBD, while the comma and the digits stay one byte, so the cells still split where they did.
  std::string utf8;
  for (char c : bytes) {
    // A plain char may be signed, and 0xA9 would then compare as a negative number, pass the test
    // below 0x80 and be copied unchanged.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xc0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return utf8;
}

// The count is taken from the list itself, so the image cannot announce a different number of
// records than follow it.
std::string database(std::initializer_list<std::string> records) {
  std::string image = le32(static_cast<uint32_t>(records.size()));
  for (const std::string& record : records) {
    image += record;
  }
  return image;
}

// The lines of standard error.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  // Blank lines come out as empty strings, and text after the last line feed still makes a line,
  // so stray output changes the number of lines compared later.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    // Without a line feed the rest is dropped at once; npos + 1 would wrap to 0, remove nothing
    // and loop for ever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// A row gives the folder's state before the run, the options, and what must be found afterwards.
// Two empty strings carry meaning: an empty `replaced` means no file beforehand, and an empty
// `written` means that the run must leave things as they were.
struct SpreadsheetCase {
  const char* what;
  std::string csv;
  std::vector<std::string> options;  // before the CSV's name
  // Passed to the tool only when a single database is written; with --into it just tells the test
  // which file in school/ to look at.
  std::string target;                // the database, or the class's file in school/
  std::string replaced;              // what the target holds before; "" for nothing
  // The rows use 0 for a silent import, 1 for a refusal that writes nothing, and 3 for a database
  // that was written although IDs look shortened.
  int status;
  // Each line of standard error: how it starts and a few words of it.
  std::vector<std::pair<std::string, std::string>> lines;
  // The initializer lets the rows of refused imports end after their error lines.
  std::string written = "";  // the target's bytes after; "" for unchanged
};

TEST(ToolImportFromSpreadsheet, WarnsOfLostZerosAndHintsAtTheCharacterSet) {
  // Seven cells to follow a name and an ID: grade 1 is 90, grades 2 to 6 are empty, and so is the
  // average.
  const std::string grades = ",90,,,,,,\r\n";
  // The old database for the lost-zero rows. "0301" loses one zero and "007" two, while the zero
  // in "A01" stands behind a letter, so "A1" for the same name brings no warning.
  const std::string zeros =
      database({studentRecord(kLin, "0301", {90}), studentRecord(kWang, "0302", {90}),
                studentRecord("C", "007", {90}), studentRecord("D", "A01", {90})});
  // Used twice: accepted when the encoding is left to the tool, refused when the same bytes are
  // forced through Big5.
  const std::string clean = kHeader + "林,0301" + grades + "王,0302" + grades;
  const std::string stepsToUtf8 = "save the CSV from the spreadsheet as UTF-8";
  const std::string notHeader = "the first record is not the header";
  const SpreadsheetCase cases[] = {
      {"IDs that lost their zeros, each matched by the name: warned by line, written as given",
       kHeader + "林,301" + grades + "王,0302" + grades + "C,7" + grades,
       {"--force"},
       "out.db",
       zeros,
       3,
       {{"in.csv:2: ",
         "the ID \"301\" is \"0301\" in out.db without its leading zeros; it was "
         "written as \"301\""},
        {"in.csv:4: ", "the ID \"7\" is \"007\""},
        {"in.csv: ", "keep IDs as text in the spreadsheet"}},
       database({studentRecord(kLin, "301", {90}), studentRecord(kWang, "0302", {90}),
                 studentRecord("C", "7", {90})})},
      {"the same IDs under other names, zeros added, letters before the zeros: no warning",
       kHeader + "王,301" + grades + "林,302" + grades + "C,0007" + grades + "D,A1" + grades,
       {"--force"},
       "out.db",
       zeros,
       0,
       {},
       database({studentRecord(kWang, "301", {90}), studentRecord(kLin, "302", {90}),
                 studentRecord("C", "0007", {90}), studentRecord("D", "A1", {90})})},
      {"no database replaced: nothing to compare with",
       kHeader + "林,301" + grades,
       {},
       "out.db",
       "",
       0,
       {},
       database({studentRecord(kLin, "301", {90})})},
      {"into a folder: the line among the records of other classes",
       kClassHeader + "3B,林,301" + grades + "3A,王,0302" + grades + "3A,林,301" + grades,
       {"--force", "--into=school"},
       "3A.db",
       zeros,
       3,
       {{"in.csv:4: ", "the ID \"301\" is \"0301\" in school/3A.db without"},
        {"in.csv: ", "keep IDs as text"}},
       database({studentRecord(kWang, "0302", {90}), studentRecord(kLin, "301", {90})})},
      {"a name of question marks: refused, with the steps once",
       kHeader + "??,0301" + grades + "林,0302" + grades + "???,0303" + grades,
       {},
       "out.db",
       "",
       1,
       {{"in.csv:2: ", "the name \"??\" is only question marks"},
        {"in.csv:4: ", "the name \"???\" is only question marks"},
        {"in.csv:2: ", stepsToUtf8},
        {"", "out.db was not written"}}},
      {"the header's Chinese saved as question marks",
       kQuestionHeader + "??,0301" + grades,
       {},
       "out.db",
       "",
       1,
       {{"in.csv:1: ", notHeader},
        {"in.csv:1: ", "the header holds \"?\" where its Chinese was"},
        {"in.csv:1: ", stepsToUtf8},
        {"", "out.db was not written"}}},
      {"the same into a folder",
       "??," + kQuestionHeader + "3A,??,0301" + grades,
       {"--into=school"},
       "3A.db",
       "",
       1,
       {{"in.csv:1: ", notHeader},
        {"in.csv:1: ", "the header holds \"?\""},
        {"in.csv:1: ", stepsToUtf8},
        {"", "nothing was written in school"}}},
      {"a Big5 CSV read as UTF-8",
       kBig5Header + kLin + ",0301" + grades,
       {"--encoding=utf-8"},
       "out.db",
       "",
       1,
       {{"in.csv:1: ", notHeader},
        {"in.csv:1: ", "the header is not valid UTF-8"},
        {"in.csv:1: ", stepsToUtf8},
        {"", "out.db was not written"}}},
      {"a UTF-8 CSV read as Big5",
       clean,
       {"--encoding=big5"},
       "out.db",
       "",
       1,
       {{"in.csv:1: ", notHeader},
        {"in.csv:1: ", "the header is UTF-8, read as Big5 (leave out --encoding=big5)"},
        {"in.csv:1: ", stepsToUtf8},
        {"", "out.db was not written"}}},
      {"a Big5 CSV opened in a Western character set and saved as UTF-8",
       asLatin1InUtf8(kBig5Header + kLin + ",0301" + grades),
       {},
       "out.db",
       "",
       1,
       {{"in.csv:1: ", notHeader},
        {"in.csv:1: ", "the header's Chinese is garbled (\"©m¦W\")"},
        {"in.csv:1: ", stepsToUtf8},
        {"", "out.db was not written"}}},
      {"the same with a stray byte further on, so found to be Big5",
       asLatin1InUtf8(kBig5Header) + "A\xff,1" + grades,
       {},
       "out.db",
       "",
       1,
       {{"in.csv:1: ", notHeader},
        {"in.csv:1: ", "the header's Chinese is garbled"},
        {"in.csv:1: ", stepsToUtf8},
        {"", "out.db was not written"}}},
      {"a header of other words: no hint",
       "name,id\r\nA,1\r\n",
       {},
       "out.db",
       "",
       1,
       {{"in.csv:1: ", notHeader}, {"", "out.db was not written"}}},
      {"a clean CSV",
       clean,
       {},
       "out.db",
       "",
       0,
       {},
       database({studentRecord(kLin, "0301", {90}), studentRecord(kWang, "0302", {90})})},
  };
  for (const SpreadsheetCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    // Made for all rows, so that a row's old class file can be written below before the tool runs.
    std::filesystem::create_directory(folder.file("school"));
    // Only the last option is looked at, so a row that uses --into has to put it last. The size
    // test comes first because back() on an empty vector is undefined.
    bool into = c.options.size() > 0 && c.options.back().starts_with("--into");
    std::string target = folder.file(into ? "school/" + c.target : c.target);
    if (!c.replaced.empty()) {
      writeFile(target, c.replaced);
    }
    writeFile(folder.file("in.csv"), c.csv);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.emplace_back("in.csv");
    // With --into the folder takes the place of the database argument, and the CSV is the last
    // word of the command.
    if (!into) {
      args.push_back(c.target);
    }
    // Running inside the scratch folder lets the arguments be relative, so the messages say
    // "in.csv" and "out.db" and not a path that changes from run to run.
    ToolResult result = runTool(args, folder.path());
    EXPECT_EQ(result.exitStatus, c.status) << result.err;
    EXPECT_EQ(result.out, "");
    std::vector<std::string> lines = linesOf(result.err);
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(lines.size(), c.lines.size()) << result.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // A row with an empty first part asks only for the program's name at the start, as for
      // "out.db was not written".
      std::string start = "gradebook-tool: " + c.lines[i].first;
      // Searching backwards from position 0 can match only at the very start, so a result of 0
      // means that the line begins with this text.
      EXPECT_EQ(lines[i].rfind(start, 0), 0U) << lines[i];
      EXPECT_NE(lines[i].find(c.lines[i].second), std::string::npos) << lines[i];
    }
    // Three outcomes: new bytes when the row names them, no file when there was none before,
    // otherwise the old bytes untouched.
    if (!c.written.empty()) {
      EXPECT_EQ(readFile(target), c.written);
    } else if (c.replaced.empty()) {
      EXPECT_FALSE(std::filesystem::exists(target));
    } else {
      EXPECT_EQ(readFile(target), c.replaced);
    }
  }
}

}  // namespace
