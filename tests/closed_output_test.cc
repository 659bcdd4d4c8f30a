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

#include "tests/support/database_image.h"
#include "tests/support/dialogue.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

namespace {

// Runs the program with `inputFile` as standard input and a pipe nobody reads
// as standard output; the wait status, or -1 when it was still running at the
// deadline (it is then killed).
int runWithClosedOutput(const std::string& folder, const std::string& inputFile) {
  int out[2];
  if (::pipe(out) != 0) {
    return -1;
  }
  ::close(out[0]);  // the reader is gone before the first byte
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // the program must ignore it by itself
    int in = ::open(inputFile.c_str(), O_RDONLY);
    if (in < 0 || ::chdir(folder.c_str()) != 0) {
      ::_exit(127);
    }
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::execl(GRADEBOOK_BINARY, "gradebook", static_cast<char*>(nullptr));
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

}  // namespace
