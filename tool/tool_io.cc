#include "tool/tool_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/student_database.h"
#include "storage/file_replace.h"

void say(std::string_view message) {
  std::string line = "gradebook-tool: ";
  line.append(message);
  line += '\n';
  writeAll(STDERR_FILENO, line);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

ReadStatus readWholeFile(const std::string& name, std::size_t limit, std::string& bytes,
                         std::string& why) {
  bool standardInput = name == "-";
  int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return ReadStatus::kCannotRead;
  }
  ReadStatus status = ReadStatus::kRead;
  bytes.clear();
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      why = std::strerror(errno);
      status = ReadStatus::kCannotRead;
      break;
    }
    if (got == 0) {
      break;
    }
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      status = ReadStatus::kTooLarge;
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  if (!standardInput) {
    ::close(fd);
  }
  return status;
}

std::string cannotOpenReason(int savedErrno) {
  // The loader fails without an errno only for a folder.
  return savedErrno != 0 ? std::strerror(savedErrno) : "it is a folder";
}

int loadDatabase(const std::string& name, StudentList& students) {
  LoadReport report;
  errno = 0;
  LoadStatus status = readDatabaseFile(name, StudentDatabase::MAX_STUDENTS, students, &report);
  int savedErrno = errno;
  switch (status) {
    case LoadStatus::kLoaded:
      return kExitDone;
    case LoadStatus::kCannotOpen:
      say("cannot open " + name + ": " + cannotOpenReason(savedErrno));
      return kExitTrouble;
    case LoadStatus::kDamaged:
      if (report.readFailed) {
        say("cannot read " + name);
        return kExitTrouble;
      }
      say(name + ": damaged at byte " + std::to_string(report.damagedAt) + ": " + report.reason);
      return kExitRefused;
  }
  return kExitTrouble;
}

int saveFile(const std::string& name, std::string_view image) {
  switch (replaceFileContents(name, image)) {
    case SaveStatus::kSaved:
      return kExitDone;
    case SaveStatus::kCannotOpen:
      say("cannot open " + name + " for writing");
      return kExitTrouble;
    case SaveStatus::kWriteFailed:
      say("writing " + name + " failed; what it held before is unchanged");
      return kExitTrouble;
    case SaveStatus::kInPlaceFailed:
      say("writing " + name + " in place failed part-way; the file may be damaged");
      return kExitTrouble;
  }
  return kExitTrouble;
}
