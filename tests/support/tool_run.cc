/*
 * Forks a child whose three standard streams are files in a scratch folder, so the parent has no
 * pipes to keep drained and can simply poll for the exit. The child sets up its streams, working
 * folder and limits before the exec, and a failure in one of these steps ends it with status 127.
 * The parent reads the files back before the scratch folder goes.
 */
#include "tests/support/tool_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

#ifndef GRADEBOOK_TOOL_BINARY
#error "GRADEBOOK_TOOL_BINARY must name the built gradebook-tool"
#endif

namespace {

void redirect(const std::string& path, int fd, int flags) {
  int opened = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (opened < 0 || ::dup2(opened, fd) < 0) {
    _exit(127);
  }
}

void limit(int resource, long long bytes) {
  rlimit value{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (bytes >= 0 && ::setrlimit(resource, &value) != 0) {
    _exit(127);
  }
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& input, const ToolLimits& limits) {
  ScratchFolder streams;  // standard streams go to files outside `folder`
  const std::string in = streams.file("in");
  const std::string out = streams.file("out");
  const std::string err = streams.file("err");
  writeFile(in, input);
  // argv points into name and copies, so both must live until the exec and copies must not change
  // size after this.
  std::vector<char*> argv;
  std::string name = "gradebook-tool";
  argv.push_back(name.data());
  std::vector<std::string> copies(args);
  for (std::string& arg : copies) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    std::abort();
  }
  if (pid == 0) {
    redirect(in, 0, O_RDONLY);
    redirect(out, 1, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(err, 2, O_WRONLY | O_CREAT | O_TRUNC);
    if (::chdir(folder.c_str()) != 0) {
      _exit(127);
    }
    limit(RLIMIT_AS, limits.addressSpace);
    limit(RLIMIT_FSIZE, limits.fileSize);
    ::execv(GRADEBOOK_TOOL_BINARY, argv.data());
    _exit(127);
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  // WNOHANG makes waitpid return 0 while the tool runs, so the loop can check the clock about
  // every 2 ms.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ToolResult result;
  result.out = readFile(out);
  result.err = readFile(err);
  // A tool that exits with 3 gives 3; one ended by a signal, as after the kill, gives -1.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
