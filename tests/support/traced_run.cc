#include "tests/support/traced_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "tests/support/child_process.h"
#include "tests/support/program_run.h"

#ifndef GRADEBOOK_BINARY
#error "GRADEBOOK_BINARY must name the built program"
#endif

namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

[[noreturn]] void startInChild(int input, int output, const std::string& folder,
                               const TracedRunOptions& options) {
  if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || chdir(folder.c_str()) != 0) {
    _exit(127);
  }
  umask(options.umask);
  if (options.limitFileSize >= 0) {
    rlimit limit{static_cast<rlim_t>(options.limitFileSize),
                 static_cast<rlim_t>(options.limitFileSize)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.asNobody && !dropRootPrivileges()) {
    _exit(kCouldNotDropPrivileges);
  }
  std::vector<std::string> words = {"strace", "-qq", "-o"};
  if (options.traceFile.empty()) {
    words.emplace_back("/dev/null");
  } else {
    words.insert(words.end(), {options.traceFile, "-y"});
  }
  // LeakSanitizer cannot work under ptrace, and its fatal error would
  // change the exit status: the traced program runs without it (its
  // untraced runs still look for leaks).
  const char* asan = std::getenv("ASAN_OPTIONS");
  words.push_back("-E");
  words.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                  (asan != nullptr && *asan != '\0' ? ":" : "") + "detect_leaks=0");
  for (const std::string& path : options.paths) {
    words.push_back("-P");
    words.push_back(path);
  }
  for (const std::string& fault : options.faults) {
    words.push_back("-e");
    words.push_back(fault);
  }
  if (options.command.empty()) {
    words.emplace_back(GRADEBOOK_BINARY);
  }
  words.insert(words.end(), options.command.begin(), options.command.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  execvp("strace", argv.data());
  _exit(127);
}

// Appends what the pipe holds now; false once the pipe is at its end.
bool drain(int fd, std::string& bytes) {
  char chunk[4096];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    return got < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

// How a role's call is found in a trace: the calls traced, a line that
// must come first (none: any), and the role's call, in which "F" stands
// for the folder.
struct RoleRule {
  const char* traced;
  const char* after;
  const char* call;
  bool every;  // every such call, not only the first
};

// A descriptor on a file in the folder, and on the new file (unnamed, or
// named while O_TMPFILE is missing).
#define IN_FOLDER R"(\(\d+<F/)"
#define NEW_FILE R"(\(\d+<F/(#\d+>\(deleted\)|\.gradebook-[0-9a-f]{16}\.tmp>))"
#define BODY_WRITE R"(^pwrite64\(\d+<F/.*, 4\) = )"

RoleRule ruleFor(CallRole role) {
  switch (role) {
    case CallRole::kDatabaseRead:
      return {"read", "", "^read" IN_FOLDER, true};
    case CallRole::kNewFileOpen:
      return {"openat", "", R"(^openat\(.*O_TMPFILE)", false};
    case CallRole::kNewFileOwner:
      return {"fchown", "", "^fchown" NEW_FILE, false};
    case CallRole::kNewFileMode:
      return {"fchmod", "", "^fchmod" NEW_FILE, false};
    case CallRole::kNewFileSync:
      return {"fsync", "", "^fsync" NEW_FILE, false};
    case CallRole::kNewFileLink:
      return {"linkat", "", R"(^linkat\(.*"\.gradebook-[0-9a-f]{16}\.tmp")", false};
    case CallRole::kReplacingRename:
      return {"renameat,renameat2", "", R"(^renameat2?\(.*"\.gradebook-)", false};
    case CallRole::kInPlaceReserve:
      return {"fallocate", "", "^fallocate" IN_FOLDER, false};
    case CallRole::kInPlaceMarkWrite:
      return {"pwrite64", "", R"(^pwrite64\(\d+<F/[^>]*>, "\\377\\377\\377\\377", 4, 0\))", false};
    case CallRole::kInPlaceMarkSync:
      return {"pwrite64,fdatasync", R"(^pwrite64\(.*"\\377\\377\\377\\377", 4, 0\))",
              "^fdatasync" IN_FOLDER, false};
    case CallRole::kInPlaceBodyWrite:
      return {"pwrite64", "", BODY_WRITE, false};
    case CallRole::kInPlaceBodySync:
      return {"pwrite64,fdatasync", BODY_WRITE, "^fdatasync" IN_FOLDER, false};
    case CallRole::kInPlaceTruncate:
      return {"ftruncate", "", "^ftruncate" IN_FOLDER, false};
    case CallRole::kInPlaceCountWrite:
      return {"pwrite64", BODY_WRITE, R"(^pwrite64\(\d+<F/.*, 0\) = )", false};
    case CallRole::kInPlaceFileSync:
      return {"fsync", "", R"(^fsync\(\d+<F/[^#>][^>]*>\))", false};
    case CallRole::kInPlaceTextWrite:
      return {"pwrite64", "", R"(^pwrite64\(\d+<F/[^>]*>, "(?!\\377\\377\\377\\377").*, 0\) = )",
              false};
    case CallRole::kLookAfterLoad:
      return {"read,newfstatat,fstat,stat,lstat,statx", "^read" IN_FOLDER,
              R"(^(newfstatat|fstat|stat|lstat|statx)\()", true};
  }
  std::abort();
}

#undef IN_FOLDER
#undef NEW_FILE
#undef BODY_WRITE

// The rule's pattern with "F" standing for the folder as strace shows it.
std::regex patternFor(const std::string& rule, const std::string& folder) {
  std::string escaped;
  for (char c : std::filesystem::weakly_canonical(folder).string()) {
    if (std::string_view(R"(.^$|()[]{}*+?\)").find(c) != std::string_view::npos) {
      escaped += '\\';
    }
    escaped += c;
  }
  std::string pattern;
  for (std::size_t i = 0; i < rule.size(); ++i) {
    if (rule.compare(i, 3, "<F/") == 0 || rule.compare(i, 3, "<F>") == 0) {
      pattern += "<" + escaped;
      i += 1;
    } else {
      pattern += rule[i];
    }
  }
  return std::regex(pattern);
}

}  // namespace

std::vector<std::string> faultsAt(CallRole role, std::string_view action, std::string_view input,
                                  const std::string& folder, const TracedRunOptions& options) {
  RoleRule rule = ruleFor(role);
  ScratchFolder traceFolder;
  TracedRunOptions traced = options;
  traced.traceFile = traceFolder.file("trace");
  traced.faults = {std::string("trace=") + rule.traced};
  if (options.asNobody) {
    // Written by strace as the user the program runs as.
    std::ofstream(traced.traceFile).close();
    chmod(traceFolder.path().c_str(), 0711);
    chmod(traced.traceFile.c_str(), 0666);
  }
  std::vector<std::string> faults;
  if (!runTraced(input, folder, traced)) {
    return faults;
  }
  const std::regex after = patternFor(rule.after, folder);
  const std::regex call = patternFor(rule.call, folder);
  bool seenAfter = *rule.after == '\0';
  std::map<std::string, int> counts;  // strace counts each syscall apart
  std::ifstream trace(traced.traceFile);
  for (std::string line; std::getline(trace, line);) {
    std::string name = line.substr(0, line.find('('));
    int when = ++counts[name];
    if (seenAfter && std::regex_search(line, call)) {
      faults.push_back("inject=" + name + ":" + std::string(action) +
                       ":when=" + std::to_string(when));
      if (!rule.every) {
        break;
      }
    }
    seenAfter = seenAfter || std::regex_search(line, after);
  }
  return faults;
}

bool straceWorks() {
  auto status = runInChild([] {
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(null, 1);
    dup2(null, 2);
    execlp("strace", "strace", "-qq", "-o", "/dev/null", "true", static_cast<char*>(nullptr));
    return 127;
  });
  return status && *status == 0;
}

std::optional<TracedRunResult> runTraced(std::string_view input, const std::string& folder,
                                         const TracedRunOptions& options) {
  // The input fits a pipe's buffer, so it is written before the start.
  int in[2];
  if (input.size() > 60000 || pipe2(in, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    close(in[0]);
    close(in[1]);
    return std::nullopt;
  }
  close(in[1]);
  // The output goes to a pipe, not a file, so that a file-size limit binds
  // the program's files only.
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    return std::nullopt;
  }
  fcntl(out[0], F_SETFL, O_NONBLOCK);  // the program's end stays blocking
  pid_t pid = fork();
  if (pid < 0) {
    std::abort();
  }
  if (pid == 0) {
    startInChild(in[0], out[1], folder, options);
  }
  close(in[0]);
  close(out[1]);
  TracedRunResult result;
  auto end = std::chrono::steady_clock::now() + kDeadline;
  bool ended = false;
  while (!ended) {
    pollfd ready{out[0], POLLIN, 0};
    poll(&ready, 1, 5);
    if (!drain(out[0], result.output)) {
      ended = waitpid(pid, &result.waitStatus, WNOHANG) != 0;
    }
    if (!ended && std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &result.waitStatus, 0);
      result.timedOut = true;
      ended = true;
    }
  }
  close(out[0]);
  return result;
}
