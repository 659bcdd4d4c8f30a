// Whole-program dialogues: the built programs are fed a typed session and
// their whole output is compared byte for byte. Both sides are written here
// as readable UTF-8; gradebook gets and gives them in Big5, gradebook-utf8
// as they are, both with CR LF line ends.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>

#include "tests/support/big5.h"
#include "tests/support/dialogue.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

namespace {

// ---- what the program writes, in UTF-8 ------------------------------------

const std::string kAskPosition = "請問要修改第幾筆成績 (1..N)：";
// Prompts have no line end, so whatever the program writes next follows on the same line; the
// messages that begin with >> end their line.
const std::string kAskNewGrade = "請輸入成績：";
// Stands alone after a grade out of range or a word that is no number, and follows a message of
// its own after a position that does not exist.
const std::string kRetry = "輸入資料錯誤,請重新輸入：";
const std::string kInvalidChoice = ">>輸入錯誤選項請重新輸入\n";
const std::string kNotFound = ">>資料庫內找不到此學生\n";
// Goes by the name alone: an ID that another student already holds draws no message.
const std::string kAlreadyThere = ">>資料庫內已經有此一學生\n";
const std::string kTableEmpty = ">>資料庫內沒有任何資料\n";
// DialogueFullTable reaches this with 100 students; a duplicate name typed then still gets
// kAlreadyThere, so duplicates are looked for first.
const std::string kTableFull = ">>本資料庫只能容納100名學生目前人數已滿\n";
// Six grades are the limit, and it is checked before the range: a seventh grade of 150 gets this
// line and not kRetry.
const std::string kTooManyGrades = ">>超過個人最多成績筆數無法加入資料庫內\n";

std::string cannotOpen(const std::string& fileName) {
  return "無法開啟 " + fileName + " 讀取資料!!\n";
}

// A student without grades.
std::string printout(const std::string& name, const std::string& id) {
  return ">>姓名：" + name + "\n>>學號：" + id + "\n>>目前沒有記錄任何資料\n";
}

// The average is given by the case and not worked out here, so the rounding is pinned by hand: 85
// and 90 make 87.5 and are expected as 88, 59 and 60 make 59.5 and are expected as 60.
std::string printout(const std::string& name, const std::string& id,
                     std::initializer_list<int> grades, int average) {
  std::string text = ">>姓名：" + name + "\n>>學號：" + id + "\n>>成績：";
  for (int grade : grades) {
    // Every grade is followed by a space, the last one too, and the comparison is exact.
    text += std::to_string(grade) + " ";
  }
  return text + "\n>>平均成績是：" + std::to_string(average) + "\n";
}

// From the start: name a file that does not exist yet, which opens it.
Dialogue openNewFile(const std::string& fileName = "db") {
  // Holds only in a folder without that file: if it were there, the program would load it and the
  // expected message would not come.
  return Dialogue().open(fileName, cannotOpen(fileName));
}

// ---- running them ------------------------------------------------------------

struct DialogueCase {
  // Becomes the end of the test's name, so it must be letters, digits or underscores and must not
  // repeat within one suite.
  const char* name;
  Dialogue dialogue;
};

std::string caseName(const testing::TestParamInfo<DialogueCase>& info) { return info.param.name; }

// GoogleTest finds this by its name and argument type; without it a failure would print the case
// as raw bytes.
void PrintTo(const DialogueCase& dialogueCase, std::ostream* out) { *out << dialogueCase.name; }

constexpr Program kBothPrograms[] = {Program::kGradebook, Program::kGradebookUtf8};

class MenuDialogue : public testing::TestWithParam<DialogueCase> {};

TEST_P(MenuDialogue, WritesExactlyTheExpectedBytes) {
  for (Program program : kBothPrograms) {
    // A new folder for each program: a case that saves leaves `db` behind, and the second program
    // would then load it instead of reporting it missing.
    ScratchFolder folder;
    GetParam().dialogue.check(folder.path(), program);
  }
}

// The same key means different things in the two menus: 2 quits at the top menu but asks for a
// student's name in the file menu, where 8 quits. The last case shows that the table outlives a
// close: the student added under `db` is listed after `other`, a missing file, is named. These
// arrays are filled at program start in the order of this file, so the strings they use from above
// must stay above them.
const DialogueCase kMenus[] = {
    {"TopMenuTwoEndsRightAfterTheLineEndThatFollowsIt", Dialogue().quit()},
    {"TopMenuEightIsAnInvalidChoice", Dialogue().command("8\n", kInvalidChoice).quit()},
    {"FileMenuTwoAsksForANameAndDoesNotQuit",
     openNewFile().command("2\nnobody\n", kAskName + kNotFound).quit()},
    {"FileMenuNineAndZeroAreInvalidChoices",
     openNewFile().command("9\n", kInvalidChoice).command("0\n", kInvalidChoice).quit()},
    {"FileMenuEightQuitsWithNothingMore", openNewFile().quit()},
    {"SaveAndCloseReturnsToTheTopMenu", openNewFile().close().quit()},
    {"ClosingKeepsTheStudentsForTheNextFileNamed",  //
     openNewFile()
         .add("王小明", "A01")
         .close()
         .open("other", cannotOpen("other"))
         .list(printout("王小明", "A01"))
         .quit()},
};
// The first argument and the case name frame the full test name, as in
// Menus/MenuDialogue.WritesExactlyTheExpectedBytes/SaveAndCloseReturnsToTheTopMenu, which is what
// a test filter matches.
INSTANTIATE_TEST_SUITE_P(Menus, MenuDialogue, testing::ValuesIn(kMenus), caseName);

// Answers are read word by word, so spaces and line ends separate them alike: for a grade, `x9 八十
// 85` is two refusals and then 85. The longest case changes a grade among 70 and 80. Position 3
// does not exist and 0 cannot be used, and each is refused only after its grade 90 has been read;
// then 101 is refused for position 1; then 90 is taken there, leaving 90 and 80 with average 85. A
// student without any grades gets the refusal once, with no kRetry, and the command ends.
const DialogueCase kCommands[] = {
    {"AddedStudentIsShownWithoutGrades",
     openNewFile().add("王小明", "A01").show("王小明", printout("王小明", "A01")).quit()},
    {"DuplicateNameStillTakesTheIdThenIsRefused",
     openNewFile()
         .add("王小明", "A01")
         .command("1\n王小明\nB02\n", kAskName + kAskId + kAlreadyThere)
         .list(printout("王小明", "A01"))
         .quit()},
    {"NewNameWithAnIdAlreadyHeldIsAddedSilently",
     openNewFile()
         .add("王小明", "A01")
         .add("李大華", "A01")
         .list(printout("王小明", "A01") + printout("李大華", "A01"))
         .quit()},
    {"AddGradeRefusesOutOfRangeGradesAndAsksOnlyOnce",
     openNewFile()
         .add("王小明", "A01")
         .command("2\n王小明\n-1\n101\n100\n", kAskName + kAskGrade + kRetry + kRetry)
         .addGrade("王小明", 0)
         .show("王小明", printout("王小明", "A01", {100, 0}, 50))
         .quit()},
    {"ShowWritesGradesAndRoundedAverage",
     openNewFile()
         .add("王小明", "A01")
         .addGrade("王小明", 85)
         .addGrade("王小明", 90)
         .show("王小明", printout("王小明", "A01", {85, 90}, 88))
         .quit()},
    // clang-format off
    {"ChangeGradePrintsFirstAndAsksBothQuestionsAfterEachRefusal",
     openNewFile()
         .add("王小明", "A01")
         .addGrade("王小明", 70)
         .addGrade("王小明", 80)
         .command("4\n王小明\n3\n90\n0\n90\n1\n101\n1\n90\n",
                  kAskName + printout("王小明", "A01", {70, 80}, 75) +
                      kAskPosition + kAskNewGrade + ">>目前成績中無第3筆資料, 請重新輸入\n" + kRetry +
                      kAskPosition + kAskNewGrade + ">>無法更新第0筆資料, 請重新輸入\n" + kRetry +
                      kAskPosition + kAskNewGrade + kRetry +
                      kAskPosition + kAskNewGrade)
         .show("王小明", printout("王小明", "A01", {90, 80}, 85))
         .quit()},
    // clang-format on
    {"DeletingTheFirstOfThreeKeepsTheOrderOfTheOthers",
     openNewFile()
         .add("甲", "1")
         .add("乙", "2")
         .add("丙", "3")
         .command("5\n甲\n", kAskName)
         .list(printout("乙", "2") + printout("丙", "3"))
         .quit()},
    {"DeletingTheOnlyStudentLeavesAnEmptyTable",
     openNewFile().add("甲", "1").command("5\n甲\n", kAskName).list(kTableEmpty).quit()},
    {"ListPrintsEveryStudentInOrderWithNothingBetween",
     openNewFile()
         .add("陳", "C3")
         .add("林", "L1")
         .add("黃", "H2")
         .addGrade("林", 59)
         .addGrade("林", 60)
         .list(printout("陳", "C3") + printout("林", "L1", {59, 60}, 60) + printout("黃", "H2"))
         .quit()},
    {"UnknownNameIsReportedByCommandsTwoToFive", openNewFile()
                                                     .add("王小明", "A01")
                                                     .command("2\n王小\n", kAskName + kNotFound)
                                                     .command("3\n王小明明\n", kAskName + kNotFound)
                                                     .command("4\nnobody\n", kAskName + kNotFound)
                                                     .command("5\n王\n", kAskName + kNotFound)
                                                     .list(printout("王小明", "A01"))
                                                     .quit()},
    {"ChoiceTypedOnOneLineWithItsAnswers",
     openNewFile()
         .command("1 王小明 A01\n", kAskName + kAskId)
         .command("2 王小明 77\n", kAskName + kAskGrade)
         .command("3 王小明\n", kAskName + printout("王小明", "A01", {77}, 77))
         .quit()},
    {"NonNumberGradeIsDroppedWholeAndAskedForAgain",
     openNewFile()
         .add("王小明", "A01")
         .command("2\n王小明\nx9 八十 85\n", kAskName + kAskGrade + kRetry + kRetry)
         .show("王小明", printout("王小明", "A01", {85}, 85))
         .quit()},
    {"NonNumberPositionIsRefusedBeforeTheGradeIsAsked",
     openNewFile()
         .add("王小明", "A01")
         .addGrade("王小明", 70)
         .command("4\n王小明\nfirst\n1\n90\n", kAskName + printout("王小明", "A01", {70}, 70) +
                                                   kAskPosition + kRetry + kAskPosition +
                                                   kAskNewGrade)
         .show("王小明", printout("王小明", "A01", {90}, 90))
         .quit()},
    {"NonNumberNewGradeAsksForThePositionAgain",
     openNewFile()
         .add("王小明", "A01")
         .addGrade("王小明", 70)
         .command("4\n王小明\n1\nninety\n1\n90\n", kAskName + printout("王小明", "A01", {70}, 70) +
                                                       kAskPosition + kAskNewGrade + kRetry +
                                                       kAskPosition + kAskNewGrade)
         .show("王小明", printout("王小明", "A01", {90}, 90))
         .quit()},
    {"SeventhGradeIsRefusedOnceAndEndsTheCommand",
     openNewFile()
         .add("王小明", "A01")
         .addGrade("王小明", 10)
         .addGrade("王小明", 20)
         .addGrade("王小明", 30)
         .addGrade("王小明", 40)
         .addGrade("王小明", 50)
         .addGrade("王小明", 60)
         .command("2\n王小明\n150\n", kAskName + kAskGrade + kTooManyGrades)
         .show("王小明", printout("王小明", "A01", {10, 20, 30, 40, 50, 60}, 35))
         .quit()},
    {"ChangeGradeOnAStudentWithoutGradesIsRefusedOnce",
     openNewFile()
         .add("王小明", "A01")
         .command("4\n王小明\n1\n90\n", kAskName + printout("王小明", "A01") + kAskPosition +
                                            kAskNewGrade + ">>目前成績中無第1筆資料, 請重新輸入\n")
         .show("王小明", printout("王小明", "A01"))
         .quit()},
    {"LongNamesAndIdsAreHeldWhole",
     openNewFile()
         .add("歐陽司馬上官諸葛", "B1234567890")
         .add("abcdefghijk1", "X")
         .add("abcdefghijk2", "Y")
         .show("歐陽司馬上官諸葛", printout("歐陽司馬上官諸葛", "B1234567890"))
         .list(printout("歐陽司馬上官諸葛", "B1234567890") + printout("abcdefghijk1", "X") +
               printout("abcdefghijk2", "Y"))
         .quit()},
    // A zero byte ends a name or an ID as it would a C string: the rest of
    // the word is dropped, and the name is found by what came before it.
    {"ZeroByteEndsANameAndAnIdWhichAreFoundAndListedWithoutTheRest",
     openNewFile()
         .add(std::string("ab\0cd", 5), std::string("A01\0x", 5))
         .show("ab", printout("ab", "A01"))
         .list(printout("ab", "A01"))
         .quit()},
    {"CtrlZEndsTheInputInTheMiddleOfAWord",
     Dialogue().type("1\ndb\x1a"
                     "extra\n6\n8\n",
                     "\n" + kAskFileName + cannotOpen("db") + fileMenu("db"))},
};
// Two literals above depend on how they are written. The strings with a zero byte pass their
// length, 5, because building them from the bare literal would stop at the zero. The one with
// Ctrl-Z is split after `\x1a`, because the `e` of `extra` is a hex digit and would become part of
// the escape. In that case `db` is still used as the file name, while the 6 and the 8 after it get
// no answer.
INSTANTIATE_TEST_SUITE_P(Commands, MenuDialogue, testing::ValuesIn(kCommands), caseName);

// The input ends while the program waits for an answer: it stops there, as
// if the user had quit, with nothing written after the last prompt.
const DialogueCase kInputEnds[] = {
    {"AtTheTopMenuChoice", Dialogue()},
    {"AtTheFileMenuChoice", openNewFile()},
    {"AtTheFileName", Dialogue().type("1\n", "\n" + kAskFileName)},
    {"AtTheStudentName", openNewFile().type("3\n", "\n" + kAskName)},
    {"AtTheId", openNewFile().type("1\n王小明\n", "\n" + kAskName + kAskId)},
    {"AtTheGrade",
     openNewFile().add("王小明", "A01").type("2\n王小明\n", "\n" + kAskName + kAskGrade)},
    {"AfterARefusedGrade", openNewFile()
                               .add("王小明", "A01")
                               .type("2\n王小明\n101\n", "\n" + kAskName + kAskGrade + kRetry)},
    {"AfterANonNumberGrade", openNewFile()
                                 .add("王小明", "A01")
                                 .type("2\n王小明\nabc\n", "\n" + kAskName + kAskGrade + kRetry)},
    {"AtThePosition",
     openNewFile()
         .add("王小明", "A01")
         .type("4\n王小明\n", "\n" + kAskName + printout("王小明", "A01") + kAskPosition)},
    {"AtTheNewGrade", openNewFile()
                          .add("王小明", "A01")
                          .type("4\n王小明\n1\n", "\n" + kAskName + printout("王小明", "A01") +
                                                      kAskPosition + kAskNewGrade)},
    {"AfterAChoiceWithNoLineEndWhichIsStillUsed", Dialogue().command("8", kInvalidChoice)},
    {"AfterAFileNameWithNoLineEndWhichIsStillUsed",
     Dialogue().type("1\ndb", "\n" + kAskFileName + cannotOpen("db") + fileMenu("db"))},
    {"AfterAGradeWithNoLineEndWhichIsStillUsed",
     openNewFile().add("王小明", "A01").command("2\n王小明\n85", kAskName + kAskGrade)},
};
// These dialogues end without quit(), and the expected text stops at the last prompt.
// AtTheNewGrade uses a student without grades: position 1 does not exist, yet the grade is still
// asked for, since the position is checked against the list only once both answers are in. The
// last three cases end in a word without a line end, and the word still counts: `8` is refused,
// `db` is opened and 85 is accepted.
INSTANTIATE_TEST_SUITE_P(InputEnds, MenuDialogue, testing::ValuesIn(kInputEnds), caseName);

// Two runs of one dialogue that differ only in the line ends of the input; both are held to the
// same expected output.
TEST(DialogueLineEnds, LfOnlyInputGivesTheSameOutputAsCrLf) {
  Dialogue dialogue =
      openNewFile()
          .command("1 王小明\nA01\n", kAskName + kAskId)
          .addGrade("王小明", 90)
          .command("4\n王小明\n1\n80\n",
                   kAskName + printout("王小明", "A01", {90}, 90) + kAskPosition + kAskNewGrade)
          .show("王小明", printout("王小明", "A01", {80}, 80))
          .quit();
  ScratchFolder crLf;
  dialogue.check(crLf.path());
  ScratchFolder lfOnly;
  // Bypasses check() to send the typed text in Big5 with its line ends as written in the dialogue.
  ProgramResult result = runProgram(big5(dialogue.typed()), lfOnly.path());
  EXPECT_FALSE(result.timedOut) << "the program was still running at the deadline";
  EXPECT_TRUE(WIFEXITED(result.exitStatus)) << "the program did not exit by itself";
  EXPECT_EQ(result.output, dialogue.output());
}

// The file name shows in the heading and in item 7 as typed, and the save
// creates the file under that whole name.
TEST(DialogueFileName, IsShownAndSavedAsTyped) {
  // The second name has 57 bytes, 50 of them before the extension, so a name cut at 49 would show
  // in the heading and on disk.
  for (const std::string fileName :
       {"成績檔", "a_database_file_whose_name_is_longer_than_49_bytes.grades"}) {
    SCOPED_TRACE(fileName);
    ScratchFolder folder;
    openNewFile(fileName).close().quit().check(folder.path());
    // On Linux the bytes of a Chinese name on disk depend on the program that saved it, so
    // savedFile gives the path here and not folder.file.
    EXPECT_TRUE(std::filesystem::exists(savedFile(folder, fileName)));
  }
}

// The whole dialogue is compared, the 100 adds before the refusal included.
TEST(DialogueFullTable, RefusesANewNameButStillReportsADuplicate) {
  Dialogue dialogue = openNewFile();
  for (int i = 0; i < 100; ++i) {
    // add() changes the dialogue itself, so its result need not be kept. The names run from s0 to
    // s99, each with its number as the ID.
    dialogue.add("s" + std::to_string(i), std::to_string(i));
  }
  // Both answers are read before either refusal. The lookup of 新生 afterwards proves that the
  // refused add left nothing behind, and s99 that the hundredth student is still held.
  dialogue.command("1\n新生\nN1\n", kAskName + kAskId + kTableFull)
      .command("1\ns42\nZ\n", kAskName + kAskId + kAlreadyThere)
      .command("3\n新生\n", kAskName + kNotFound)
      .show("s99", printout("s99", "99"))
      .quit();
  ScratchFolder folder;
  dialogue.check(folder.path());
}

// ---- what only gradebook-utf8 does -------------------------------------------

// From a pipe nobody can type a refused line again: the output of the lines
// before it is complete, then the refusal, and the input ends there.
TEST(Utf8Program, LineThatBig5CannotHoldEndsPipedInput) {
  struct Case {
    const char* name;
    std::string line;
    // For bytes that are not UTF-8 there is no character to name, so the message shows U+FFFD, the
    // bytes EF BF BD.
    std::string shown;  // the character named in the message
  };
  // In the first line 王 exists in Big5 and 刘 does not, so the message must name the second
  // character and not the first. In the second, E7 8E begins a three-byte character (王 is E7 8E
  // 8B) and the line end comes where its last byte should be. In the third, C0 AF spells the
  // slash, 2F, in two bytes, which UTF-8 forbids.
  const Case cases[] = {
      {"a character Big5 lacks", "王刘德华\n", "刘"},
      {"bytes that are not UTF-8", "王\xe7\x8e\n", "\xef\xbf\xbd"},
      {"an overlong form of a slash", "a\xc0\xaf\n", "\xef\xbf\xbd"},
  };
  for (const auto& check : cases) {
    SCOPED_TRACE(check.name);
    ScratchFolder folder;
    // The refused line answers the name prompt, so neither the ID prompt nor a menu may follow it.
    // What is typed after it, an ID, 7 to save and 2 to quit, must have no effect.
    openNewFile()
        .add("王小明", "A01")
        .type("1\n" + check.line + "A02\n7\n2\n",
              "\n" + kAskName + "\n>>無法轉成 Big5 的字元「" + check.shown + "」，輸入到此為止\n")
        .check(folder.path(), Program::kGradebookUtf8);
    // The 7 after the refused line would have created `db`, so its absence shows that the input
    // really ended there.
    EXPECT_FALSE(std::filesystem::exists(folder.file("db"))) << "the input went on to the save";
  }
}

// The same dialogue through both programs: the file holds the same bytes,
// under the Big5 form of its name for gradebook and the UTF-8 form for
// gradebook-utf8, and each program finds its file again by that name. On
// Windows both name the file in UTF-16: there each program saves in a
// folder of its own, and each finds the other's file.
TEST(Utf8Program, ChineseFileNameIsUtf8OnDiskWithTheSameContents) {
  const std::string fileName = "三年甲班成績.db";
  // Each save expects the file to be missing at first, so it needs a folder where that program
  // cannot yet find the name.
  Dialogue save = openNewFile(fileName)
                      .command("1 王小明 A01\n", kAskName + kAskId)
                      .command("2 王小明 95\n", kAskName + kAskGrade)
                      .close()
                      .quit();
  Dialogue reopen = Dialogue().open(fileName).list(printout("王小明", "A01", {95}, 95)).quit();
  ScratchFolder folder;
#ifdef _WIN32
  ScratchFolder other;
  save.check(folder.path(), Program::kGradebook);
  save.check(other.path(), Program::kGradebookUtf8);
  // The folders are swapped on purpose: each program opens what the other one saved.
  reopen.check(folder.path(), Program::kGradebookUtf8);
  reopen.check(other.path(), Program::kGradebook);
  const ScratchFolder& utf8Folder = other;
#else
  // One folder serves both here: the name has different bytes in Big5 and in UTF-8, so the second
  // program does not find the first one's file and its save starts from a missing file too.
  for (Program program : kBothPrograms) {
    save.check(folder.path(), program);
    reopen.check(folder.path(), program);
  }
  const ScratchFolder& utf8Folder = folder;
#endif
  std::string asUtf8 = readFile(savedFile(utf8Folder, fileName, Program::kGradebookUtf8));
  // Without this, two empty strings would pass the comparison below.
  EXPECT_FALSE(asUtf8.empty());
  EXPECT_EQ(asUtf8, readFile(savedFile(folder, fileName, Program::kGradebook)));
}

// Many Chinese names make reads that cut UTF-8 characters in two, and names
// of 400 characters, at both parities, make the 512-byte output buffer cut a
// Big5 character: gradebook-utf8 still writes gradebook's output, converted.
TEST(Utf8Program, LongSessionWritesGradebooksOutputConverted) {
  const std::string common = "張王李趙陳林黃周吳劉許蔡鄭謝郭洪曾邱廖賴";
  // Each character takes 3 bytes in UTF-8 and there are 20 of them, so an index wraps at 20:
  // character(27) is the one at index 7, 周.
  auto character = [&](std::size_t i) { return common.substr((i % 20) * 3, 3); };
  Dialogue session = openNewFile();
  std::string listed;
  for (std::size_t i = 0; i < 90; ++i) {
    // The first two characters come from the remainder and the quotient of i by 20, so no two of
    // the 90 names are equal; a repeated one would be refused as a duplicate. For i = 27 the
    // indexes are 7, 1 and 189 % 20 = 9, which gives 周王劉.
    const std::string name = character(i) + character(i / 20) + character(i * 7);
    const std::string id = "N" + std::to_string(i);
    // Runs from 80 to 89. As the student's only grade it is also the average, which is why
    // printout gets it twice.
    const int grade = 80 + static_cast<int>(i % 10);
    session.command("1 " + name + " " + id + "\n", kAskName + kAskId)
        .command("2 " + name + " " + std::to_string(grade) + "\n", kAskName + kAskGrade);
    // Collected in the order of the adds, which is the order the list prints.
    listed += printout(name, id, {grade}, grade);
  }
  std::string longName;
  for (std::size_t i = 0; i < 400; ++i) {
    // Ends at 1,200 bytes in UTF-8 and 800 in Big5, more than the 512-byte buffer, so each time
    // the name is printed a buffer boundary falls within it.
    longName += character(i * 3);
  }
  // The leading x moves every character of the second name by one byte against the first. With the
  // 90 students before them these two make 92, still under the table's limit of 100.
  session.command("1 " + longName + " L1\n", kAskName + kAskId)
      .command("1 x" + longName + " L2\n", kAskName + kAskId)
      .command("3 " + longName + "\n", kAskName + printout(longName, "L1"))
      .command("3 x" + longName + "\n", kAskName + printout("x" + longName, "L2"))
      .list(listed + printout(longName, "L1") + printout("x" + longName, "L2"))
      .quit();
  // Keeps the session long enough to fill the buffers many times over; a shortened one would still
  // match but would test far fewer cuts.
  EXPECT_GT(session.output().size(), 50000U);
  for (Program program : kBothPrograms) {
    ScratchFolder folder;
    // Both programs are held to the same expected text, which is what makes their outputs equal
    // apart from the encoding.
    session.check(folder.path(), program);
  }
}

}  // namespace
