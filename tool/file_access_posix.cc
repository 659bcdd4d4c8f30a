/*
 * Opens and looks at files by their names' bytes through POSIX calls, with an InputFile closing
 * only a descriptor it opened itself.
 */
#include "tool/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

InputFile InputFile::open(const std::string& name) {
  if (name == "-") {
    return InputFile(STDIN_FILENO, false, 0);
  }
  // Programs started later do not inherit the descriptor, and a terminal opened by name does not
  // become the controlling one.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  return InputFile(fd, true, fd < 0 ? errno : 0);
}

InputFile::~InputFile() {
  if (owned_ && fd_ >= 0) {
    ::close(fd_);
  }
}

std::optional<FileIdentity> identifyFile(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return FileIdentity{info.st_dev, info.st_ino, S_ISREG(info.st_mode)};
}

bool nameIsTaken(const std::string& name) {
  struct stat info {};
  return ::lstat(name.c_str(), &info) == 0;
}

const std::string_view kSystemFolderSeparators = "/";
