#include "tool/tool_io.h"

#include <cstring>

#include "console/byte_transport.h"
#include "records/limits.h"
#include "tool/file_access.h"

void say(std::string_view message) {
  std::string line = "gradebook-tool: ";
  line.append(message);
  line += '\n';
  writeAll(kStandardError, line);
}

bool writeAll(int fd, std::string_view bytes) {
  return ByteTransport::output(fd).write(bytes) == bytes.size();
}

ReadStatus readWholeFile(const std::string& name, std::size_t limit, std::string& bytes,
                         std::string& why) {
  InputFile file = InputFile::open(name);
  if (!file.isOpen()) {
    why = std::strerror(file.openError());
    return ReadStatus::kCannotRead;
  }
  ReadStatus status = ReadStatus::kRead;
  bytes.clear();
  // Through the console's transport: standard input left non-blocking by
  // another program is waited on.
  ByteTransport input = ByteTransport::input(file.descriptor());
  char chunk[65536];
  for (;;) {
    std::size_t got = input.read(chunk, sizeof chunk);
    if (got == 0) {
      if (input.readError() != 0) {
        why = std::strerror(input.readError());
        status = ReadStatus::kCannotRead;
      }
      break;
    }
    if (bytes.size() + got > limit) {
      status = ReadStatus::kTooLarge;
      break;
    }
    bytes.append(chunk, got);
  }
  return status;
}

LoadResult readDatabase(const std::string& name, StudentList& students) {
  return readDatabaseFile(name, limits::kMaxStudents, students);
}

int reportLoad(const std::string& name, const LoadResult& result, std::string* damageLines) {
  switch (result.status) {
    case LoadStatus::kLoaded:
      return kExitDone;
    case LoadStatus::kCannotOpen:
      say("cannot open " + name + ": " + result.reason);
      return kExitTrouble;
    case LoadStatus::kReadFailed:
      say("cannot read " + name);
      return kExitTrouble;
    case LoadStatus::kDamaged: {
      std::string line =
          name + ": damaged at byte " + std::to_string(result.offset) + ": " + result.reason;
      if (damageLines != nullptr) {
        *damageLines += line + "\n";
      } else {
        say(line);
      }
      return kExitRefused;
    }
  }
  return kExitTrouble;
}

int loadDatabase(const std::string& name, StudentList& students) {
  return reportLoad(name, readDatabase(name, students));
}

DatabaseAt databaseAt(const std::string& output, std::span<char* const> inputs) {
  std::optional<FileIdentity> target = identifyFile(output);
  if (!target || !target->regular) {
    return DatabaseAt::kNone;
  }
  for (const char* input : inputs) {
    if (identifyFile(input) == target) {
      return DatabaseAt::kInput;
    }
  }
  StudentList students;
  return readDatabase(output, students).status == LoadStatus::kLoaded ? DatabaseAt::kOther
                                                                      : DatabaseAt::kNone;
}

int saveFile(const std::string& name, std::string_view image, FileKind kind) {
  switch (replaceFileContents(name, image, kind).status) {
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
