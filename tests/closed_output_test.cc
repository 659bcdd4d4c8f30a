// A reader that goes away (gradebook | head, a closed terminal) must not stop
// the program: it keeps reading and carrying out what was typed, so a save
// typed ahead still happens.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/database_image.h"
#include "tests/support/dialogue.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

namespace {

// Runs `command` (gradebook by default) with `inputFile` as standard input,
// a pipe nobody reads as standard output and `errorFile` (when given) as
// standard error; the wait status, or -1 when it was still running at the
// deadline (it is then killed).
int runWithClosedOutput(const std::string& folder, const std::string& inputFile,
                        std::vector<const char*> command = {GRADEBOOK_BINARY, "gradebook"},
                        const std::string& errorFile = "") {
  command.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) {
    return -1;
  }
  ::close(out[0]);  // the reader is gone before the first byte
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // as a shell leaves it: gradebook ignores it by itself
    int in = ::open(inputFile.c_str(), O_RDONLY);
    if (in < 0 || ::chdir(folder.c_str()) != 0) {
      ::_exit(127);
    }
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    if (!errorFile.empty()) {
      ::dup2(::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    }
    ::execv(command[0], const_cast<char* const*>(command.data() + 1));
    ::_exit(127);
  }
  ::close(out[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

TEST(ClosedOutput, ProgramGoesOnReadingAndTheTypedSaveHappens) {
  ScratchFolder folder;
  const Dialogue typedAhead = Dialogue()
                                  .open("db", "無法開啟 db 讀取資料!!\n")
                                  .command("1 abc A01\n", kAskName + kAskId)
                                  .close()
                                  .quit();
  writeFile(folder.file("input"), typedAhead.input());

  int status = runWithClosedOutput(folder.path(), folder.file("input"));
  ASSERT_NE(status, -1) << "the program was still running at the deadline";
  EXPECT_TRUE(WIFEXITED(status)) << "the program was ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(readFile(folder.file("db")), le32(1) + studentRecord("abc", "A01", {}));
}

// gradebook-tool is a filter: a reader that goes away ends it by SIGPIPE,
// saying nothing. (windows_closed_output_test.cc: the same end on Windows.)
TEST(ClosedOutput, ToolIsEndedBySigpipeSayingNothing) {
  ScratchFolder folder;
  writeFile(folder.file("class.db"), kExampleImage);
  writeFile(folder.file("input"), "");
  int status = runWithClosedOutput(folder.path(), folder.file("input"),
                                   {GRADEBOOK_TOOL_BINARY, "gradebook-tool", "export", "class.db"},
                                   folder.file("errors"));
  ASSERT_NE(status, -1) << "the program was still running at the deadline";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_EQ(readFile(folder.file("errors")), "");
}

}  // namespace
