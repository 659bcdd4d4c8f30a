// gradebook-utf8 at a terminal: a pseudo-terminal in canonical mode with
// echo, typed at as a user would, so that the terminal's own line editing
// (Backspace) works on what the user sees.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <poll.h>
#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/big5.h"
#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// gradebook-utf8 with a pseudo-terminal as its controlling terminal, its
// standard input and its standard output.
class TerminalRun {
 public:
  TerminalRun(const std::string& folder, bool iutf8) {
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    termios settings{};
    ::tcgetattr(slave, &settings);
    settings.c_lflag |= ICANON | ECHO | ECHOE;
    settings.c_iflag =
        iutf8 ? (settings.c_iflag | IUTF8) : (settings.c_iflag & ~static_cast<tcflag_t>(IUTF8));
    ::tcsetattr(slave, TCSANOW, &settings);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      if (::chdir(folder.c_str()) != 0) {
        ::_exit(127);
      }
      ::execl(programPath(Program::kGradebookUtf8), "gradebook-utf8", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    slave_ = slave;
  }

  ~TerminalRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Reads the screen until `text` shows after what was already seen.
  bool waitFor(std::string_view text) {
    auto end = Clock::now() + 10s;
    for (;;) {
      std::size_t found = screen_.find(text, seen_);
      if (found != std::string::npos) {
        seen_ = found + text.size();
        return true;
      }
      if (!readScreen(end, text)) {
        return false;
      }
    }
  }

  // Reads the screen until `text` could show, and checks that it is
  // exactly what shows next.
  bool showsNext(std::string_view text) {
    auto end = Clock::now() + 10s;
    while (screen_.size() < seen_ + text.size()) {
      if (!readScreen(end, text)) {
        return false;
      }
    }
    if (screen_.compare(seen_, text.size(), text) != 0) {
      ADD_FAILURE() << "shown next instead of " << text << ":\n" << screen_.substr(seen_);
      return false;
    }
    seen_ += text.size();
    return true;
  }

  void type(std::string_view keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Waits for the program to end by itself; true when it did.
  bool ended() {
    auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
      char chunk[4096];
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, 20) > 0 && ::read(master_, chunk, sizeof chunk) > 0) {
        continue;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
    }
    return false;
  }

  bool iutf8() const {
    termios settings{};
    ::tcgetattr(slave_, &settings);
    return (settings.c_iflag & IUTF8) != 0;
  }
  // As another program sharing the terminal might, behind the program's back.
  void turnIutf8Off() const {
    termios settings{};
    ::tcgetattr(slave_, &settings);
    settings.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
    ::tcsetattr(slave_, TCSANOW, &settings);
  }

 private:
  // Reads what the terminal shows next, waiting until `end` at most.
  bool readScreen(Clock::time_point end, std::string_view awaited) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pollfd fd{master_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      ADD_FAILURE() << "never shown: " << awaited << "\nscreen:\n" << screen_;
      return false;
    }
    char chunk[4096];
    ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got <= 0) {
      ADD_FAILURE() << "the terminal closed before showing: " << awaited;
      return false;
    }
    screen_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

constexpr std::string_view kBackspace = "\x7f";

// Waits for each prompt, then types its answer, as a user does.
bool converse(TerminalRun& run,
              std::initializer_list<std::pair<std::string_view, std::string_view>> steps) {
  for (const auto& [prompt, keys] : steps) {
    if (!run.waitFor(prompt)) {
      return false;
    }
    run.type(keys);
  }
  return true;
}

// Opens the file "db" and chooses to add a student: the name is asked next.
bool openAndAdd(TerminalRun& run) {
  return converse(run,
                  {{"2：結束操作", "1\n"}, {"請輸入檔案名稱：", "db\n"}, {"8：結束操作", "1\n"}});
}

// The ID, a save, and quitting.
bool finishAdding(TerminalRun& run) {
  return converse(
             run,
             {{"請輸入學生學號：", "A01\n"}, {"8：結束操作", "7\n"}, {"2：結束操作", "2\n"}}) &&
         run.ended();
}

// The name typed with a Backspace over its last character is stored as the
// characters left, whole, whether the terminal had UTF-8 erase on or not;
// and the terminal gets its own settings back.
TEST(Utf8Terminal, BackspaceErasesAWholeCharacter) {
  for (bool iutf8 : {true, false}) {
    SCOPED_TRACE(iutf8 ? "IUTF8 on" : "IUTF8 off");
    ScratchFolder folder;
    TerminalRun run(folder.path(), iutf8);
    ASSERT_TRUE(openAndAdd(run));
    ASSERT_TRUE(converse(run, {{"請輸入學生姓名：", "許功蓋陳"}}));
    run.type(kBackspace);
    run.type("\n");
    EXPECT_TRUE(finishAdding(run));
    EXPECT_EQ(readFile(folder.file("db")), le32(1) + studentRecord(big5("許功蓋"), "A01", {}));
    EXPECT_EQ(run.iutf8(), iutf8) << "the terminal's settings were not put back";
  }
}

// With the erase mode turned off under it, Backspace takes one byte of 陳
// and leaves two: the line holds half a character, is refused, and what
// the user types again is stored; half a character never is.
TEST(Utf8Terminal, HalfACharacterIsNeverStored) {
  ScratchFolder folder;
  TerminalRun run(folder.path(), true);
  ASSERT_TRUE(openAndAdd(run));
  ASSERT_TRUE(run.waitFor("請輸入學生姓名："));
  run.turnIutf8Off();
  run.type("許功蓋陳");
  run.type(kBackspace);
  ASSERT_TRUE(converse(run, {{"", "\n"},
                             {">>無法轉成 Big5 的字元「\xef\xbf\xbd」，請重新輸入這一行", ""},
                             {"請輸入學生姓名：", "許功蓋\n"}}));
  EXPECT_TRUE(finishAdding(run));
  EXPECT_EQ(readFile(folder.file("db")), le32(1) + studentRecord(big5("許功蓋"), "A01", {}));
}

// At a terminal the user can type the line again: the message, the prompt
// again, and the next line is the answer. A line longer than one read is
// refused whole too, wherever the character falls in it.
TEST(Utf8Terminal, LineBig5CannotHoldIsAskedForAgain) {
  std::string longName;
  for (int i = 0; i < 200; ++i) {
    longName += "許";
  }
  for (const std::string& line :
       {std::string("刘德华\n"), longName + "刘 A1\n", "刘" + longName + " A1\n"}) {
    SCOPED_TRACE(line.size());
    ScratchFolder folder;
    TerminalRun run(folder.path(), true);
    ASSERT_TRUE(openAndAdd(run));
    ASSERT_TRUE(converse(run, {{"請輸入學生姓名：", line},
                               {">>無法轉成 Big5 的字元「刘」，請重新輸入這一行", ""},
                               {"請輸入學生姓名：", "劉德華\n"}}));
    EXPECT_TRUE(finishAdding(run));
    EXPECT_EQ(readFile(folder.file("db")), le32(1) + studentRecord(big5("劉德華"), "A01", {}));
  }
}

// A refused line is asked again with its own question alone: what the
// program wrote since it last took an answer, not the questions before it
// on the same line of the screen.
TEST(Utf8Terminal, RefusedLineAsksOnlyItsOwnQuestionAgain) {
  struct Case {
    const char* name;
    // Prompts and what is typed at them, from the first file menu on.
    std::vector<std::pair<std::string_view, std::string_view>> before;
    std::string_view question;
    std::string_view refused;  // typed at the question
    std::string_view answer;   // typed again
    std::string student;       // the file's one record afterwards
  };
  const Case cases[] = {
      {"the ID",
       {{"8：結束操作", "1\n"}, {"請輸入學生姓名：", "王小明\n"}},
       "請輸入學生學號：",
       "A0😀\n",
       "A01",
       studentRecord(big5("王小明"), "A01", {})},
      {"the ID, the name typed on the choice's line",
       {{"8：結束操作", "1 王小明\n"}},
       "請輸入學生學號：",
       "A0😀\n",
       "A01",
       studentRecord(big5("王小明"), "A01", {})},
      {"the grade",
       {{"8：結束操作", "1 王小明 A01\n"},
        {"8：結束操作", "2\n"},
        {"請輸入學生姓名：", "王小明\n"}},
       "請輸入一成績：",
       "7😀\n",
       "7",
       studentRecord(big5("王小明"), "A01", {7})},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ScratchFolder folder;
    TerminalRun run(folder.path(), true);
    ASSERT_TRUE(converse(run, {{"2：結束操作", "1\n"}, {"請輸入檔案名稱：", "db\n"}}));
    for (const auto& [prompt, keys] : row.before) {
      ASSERT_TRUE(run.waitFor(prompt));
      run.type(keys);
    }
    ASSERT_TRUE(converse(run, {{row.question, row.refused},
                               {">>無法轉成 Big5 的字元「😀」，請重新輸入這一行", ""},
                               {"\n", ""}}));
    EXPECT_TRUE(run.showsNext(row.question));
    run.type(row.answer);
    run.type("\n");
    EXPECT_TRUE(run.showsNext(row.answer)) << "more than the question was asked again";
    EXPECT_TRUE(converse(run, {{"8：結束操作", "7\n"}, {"2：結束操作", "2\n"}}) && run.ended());
    EXPECT_EQ(readFile(folder.file("db")), le32(1) + row.student);
  }
}

}  // namespace
