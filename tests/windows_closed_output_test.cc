// A reader that goes away on Windows, where no signal ends a writer: the
// programs end as they do on POSIX. gradebook and gradebook-utf8 go on
// reading and carrying out what was typed (closed_output_test.cc);
// gradebook-tool, a filter, ends at once and says nothing, as SIGPIPE ends
// it on POSIX.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/database_image.h"
#include "tests/support/dialogue.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/windows_process.h"

namespace {

struct ClosedOutputRun {
  int exitStatus = -1;  // -1: still running at the deadline
  std::string errors;   // what it wrote to standard error
};

// Runs `command` in `folder` with `input` as standard input and a pipe whose
// reader is gone before the first byte as standard output.
ClosedOutputRun runWithClosedOutput(const std::vector<std::string>& command,
                                    const std::string& folder, const std::string& input) {
  ScratchFolder streams;
  writeFile(streams.file("in"), input);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in = ::CreateFileW(wide(streams.file("in")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                            &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE err = ::CreateFileW(wide(streams.file("err")).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ChildPipes pipes = ChildPipes::make();
  ::CloseHandle(pipes.fromChild);  // the reader is gone
  pipes.fromChild = nullptr;
  ClosedOutputRun run;
  {
    ChildProcess child = ChildProcess::start(command, folder, in, pipes.childOutput, err);
    pipes.closeChildEnds();
    ::CloseHandle(in);
    ::CloseHandle(err);
    if (child.wait(std::chrono::seconds(20))) {
      run.exitStatus = WEXITSTATUS(child.waitStatus());
    } else {
      child.kill();
    }
  }
  run.errors = readFile(streams.file("err"));
  return run;
}

constexpr Program kBothPrograms[] = {Program::kGradebook, Program::kGradebookUtf8};

TEST(ClosedOutputOnWindows, GradebookGoesOnReadingAndTheTypedSaveHappens) {
  const Dialogue typedAhead = Dialogue()
                                  .open("db", "無法開啟 db 讀取資料!!\n")
                                  .command("1 abc A01\n", kAskName + kAskId)
                                  .close()
                                  .quit();
  for (Program program : kBothPrograms) {
    ScratchFolder folder;
    ClosedOutputRun run =
        runWithClosedOutput({programPath(program)}, folder.path(), typedAhead.input());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(readFile(folder.file("db")), le32(1) + studentRecord("abc", "A01", {}));
  }
}

// Each command that writes to standard output, and the help.
TEST(ClosedOutputOnWindows, ToolEndsQuietlyAsSigpipeEndsItOnPosix) {
  ScratchFolder folder;
  writeFile(folder.file("class.db"), kExampleImage);
  const std::vector<std::string> commands[] = {
      {"export", "class.db"}, {"stats", "class.db"}, {"report", "class.db"}, {"--help"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> command{GRADEBOOK_TOOL_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    ClosedOutputRun run = runWithClosedOutput(command, folder.path(), "");
    EXPECT_EQ(run.exitStatus, 141) << "not the status a shell gives a program SIGPIPE ended";
    EXPECT_EQ(run.errors, "");
  }
}

}  // namespace
