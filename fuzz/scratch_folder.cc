/*
 * Moves the process into a fresh temporary folder and empties, fills and finally removes that
 * folder. enterScratchFolder must come first: it records the start folder, rewrites the arguments
 * against it, changes folder and registers the removal. The other two functions work on whatever
 * folder is current, so clearing before entering would delete files in the start folder. Failures
 * to set up or write end in an abort, which skips the removal at exit.
 */
#include "fuzz/scratch_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string scratchPath;  // absolute; empty until created

// The rewritten command line handed back to libFuzzer; it must outlive it.
std::vector<std::string> argumentStore;
// Points into the strings of argumentStore, so neither vector may change once argv has been handed
// back.
std::vector<char*> argumentPointers;

// Reads errno, so call it directly after the call that failed.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzzer scratch folder: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

// libFuzzer options whose value is a path (or, for -artifact_prefix=, the
// start of one).
constexpr std::array<std::string_view, 8> kPathOptions = {
    "-dict=",         "-artifact_prefix=", "-exact_artifact_path=", "-merge_control_file=",
    "-features_dir=", "-stop_file=",       "-mutation_graph_file=", "-data_flow_trace=",
};

// Joins without tidying: from /work, "../seeds" becomes "/work/../seeds", which names the same
// folder.
std::string absolute(std::string_view path, const std::string& startFolder) {
  if (path.empty() || path.front() == '/') {
    return std::string(path);
  }
  return startFolder + "/" + std::string(path);
}

// From /work, "-dict=a.dict" becomes "-dict=/work/a.dict", while an option not in the list, such
// as "-runs=5", passes unchanged.
std::string rewriteArgument(std::string_view argument, const std::string& startFolder,
                            bool& hasArtifactPrefix) {
  if (argument.empty()) {
    return std::string(argument);
  }
  if (argument.front() != '-') {
    return absolute(argument, startFolder);  // a corpus folder or an input file
  }
  for (std::string_view option : kPathOptions) {
    if (argument.starts_with(option)) {
      if (option == "-artifact_prefix=") {
        hasArtifactPrefix = true;
      }
      return std::string(option) + absolute(argument.substr(option.size()), startFolder);
    }
  }
  return std::string(argument);
}

// Leaves the folder before deleting it, and deletes nothing if that fails. Runs from atexit while
// scratchPath is still alive, because the string was constructed before the handler was
// registered.
void removeScratchFolder() {
  if (scratchPath.empty() || ::chdir("/") != 0) {
    return;
  }
  if (int folder = ::open(scratchPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    if (DIR* entries = ::fdopendir(folder)) {
      while (const dirent* entry = ::readdir(entries)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
          ::unlinkat(::dirfd(entries), entry->d_name, 0);
        }
      }
      ::closedir(entries);  // closes `folder` too
    } else {
      ::close(folder);
    }
  }
  ::rmdir(scratchPath.c_str());
}

}  // namespace

void enterScratchFolder(int* argc, char*** argv) {
  std::unique_ptr<char, decltype(&std::free)> startFolder(::getcwd(nullptr, 0), &std::free);
  if (!startFolder) {
    fail("getcwd");
  }
  std::string start = startFolder.get();

  bool hasArtifactPrefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string_view argument = (*argv)[i];
    // libFuzzer refuses a changed program name, so -fork and -jobs, which
    // start the program again, need it started by an absolute path.
    argumentStore.push_back(i == 0 ? std::string(argument)
                                   : rewriteArgument(argument, start, hasArtifactPrefix));
  }
  if (!hasArtifactPrefix) {
    // The closing slash matters: libFuzzer puts the prefix straight before the file name, so
    // "/work" alone would give "/workcrash-...".
    argumentStore.push_back("-artifact_prefix=" + start + "/");
  }
  // A separate loop, because a growing vector moves its strings and would leave earlier pointers
  // dangling.
  for (std::string& argument : argumentStore) {
    argumentPointers.push_back(argument.data());
  }
  argumentPointers.push_back(nullptr);
  *argc = static_cast<int>(argumentStore.size());
  *argv = argumentPointers.data();

  const char* root = std::getenv("TMPDIR");
  std::string pattern =
      std::string(root != nullptr && *root != '\0' ? root : "/tmp") + "/gradebook-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so from here on pattern holds the folder's real name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    fail("mkdtemp");
  }
  if (::chdir(pattern.c_str()) != 0) {
    fail("chdir");
  }
  // Asks for the path again because a relative TMPDIR gives a relative pattern, which would no
  // longer lead here after a change of folder.
  std::unique_ptr<char, decltype(&std::free)> resolved(::getcwd(nullptr, 0), &std::free);
  scratchPath = resolved ? resolved.get() : pattern;
  std::atexit(removeScratchFolder);
}

void clearScratchFolder() {
  DIR* entries = ::opendir(".");
  if (entries == nullptr) {
    fail("opendir");
  }
  while (const dirent* entry = ::readdir(entries)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      ::unlinkat(::dirfd(entries), entry->d_name, 0);
    }
  }
  ::closedir(entries);
}

void writeScratchFile(const char* name, const void* bytes, std::size_t size) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    fail(name);
  }
  const char* next = static_cast<const char*>(bytes);
  // A write may take just part: if 20 of 29 bytes go out, the next round sends the remaining 9. An
  // interrupted write is repeated, and one that writes nothing counts as a failure, so the loop
  // cannot spin.
  while (size > 0) {
    ssize_t wrote = ::write(fd, next, size);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      fail(name);
    }
    next += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) {
    fail(name);
  }
}
