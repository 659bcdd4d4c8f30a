/*
 * Reads and writes files and streams for the tool's commands, and turns each outcome into a
 * message and an exit code. A load passes its LoadResult to reportLoad, which words it with
 * reasonText. A save goes through replaceFileContents or replaceFilesTogether, and its status
 * through sayNotSaved or sayNotPrepared. Messages leave by say on standard error, and both say and
 * writeStandardOutput write through writeAll, which may end the program when the reader has gone.
 */
#include "tool/tool_io.h"

#include <cerrno>
#include <cstring>

#include "console/byte_transport.h"
#include "console/process_control.h"
#include "records/limits.h"
#include "tool/console_text.h"
#include "tool/file_access.h"
#include "tool/file_name_text.h"
#include "tool/translation.h"

namespace {

// Why a database did not load, in the user's language: one message per
// reason, with its numbers.
std::string reasonText(const LoadResult& result) {
  const WhyNotLoaded& why = result.why;
  auto number = [](int64_t value) { return std::to_string(value); };
  // Only the numbers that a reason's message uses are read from `why`. kNone leaves the switch and
  // gives an empty text.
  switch (why.code) {
    case LoadReason::kNone:
      break;
    case LoadReason::kSystemError:
      // Uses the error number kept in the result, since errno may have changed after the load
      // failed.
      return translatedSystemText(std::strerror(result.systemError));
    case LoadReason::kFolder:
      return _("it is a folder");
    case LoadReason::kNotRegular:
      return _("it is not a regular file");
    case LoadReason::kCutOff:
      return fill(_("the file ends inside a %1-byte field"), {number(why.width)});
    case LoadReason::kStudentCount:
      return fill(_("student count %1 is not between %2 and %3"),
                  {number(why.value), number(why.least), number(why.most)});
    case LoadReason::kGradeCount:
      return fill(_("grade count %1 is not between %2 and %3"),
                  {number(why.value), number(why.least), number(why.most)});
    case LoadReason::kGradesCutOff:
      return fill(_("grade count %1 announces more bytes than the file has left"),
                  {number(why.value)});
    case LoadReason::kLengthTooLong:
      return fill(_("length %1 is more than the bytes left in the file"), {number(why.value)});
  }
  return {};
}

}  // namespace

// The line is put together first so that it goes out in one writeAll call. A failure to write it
// is ignored, as standard error is where it would have been told.
void say(std::string_view message) {
  std::string line = "gradebook-tool: ";
  line.append(message);
  line += '\n';
  writeAll(kStandardError, line);
}

// endIfReaderGone needs errno as writeText left it, so no other call may come between the two.
// False reaches the caller only for failures that did not end the program there.
bool writeAll(int fd, std::string_view bytes) {
  if (writeText(fd, bytes)) {
    return true;
  }
  // A reader that has gone ends the program quietly on every system.
  endIfReaderGone(errno);
  return false;
}

// `bytes` is the whole file only when kRead is returned. After a failed open it still holds what
// the caller had in it, and after a later failure or kTooLarge it holds the part read so far.
// `why` is set only with kCannotRead.
ReadStatus readWholeFile(const std::string& name, std::size_t limit, std::string& bytes,
                         std::string& why) {
  InputFile file = InputFile::open(name);
  if (!file.isOpen()) {
    why = translatedSystemText(std::strerror(file.openError()));
    return ReadStatus::kCannotRead;
  }
  ReadStatus status = ReadStatus::kRead;
  bytes.clear();
  // Through the console's transport: standard input left non-blocking by
  // another program is waited on.
  ByteTransport input = ByteTransport::input(file.descriptor());
  char chunk[65536];
  for (;;) {
    // Zero means either the end of the input or an error, and readError tells which.
    std::size_t got = input.read(chunk, sizeof chunk);
    if (got == 0) {
      if (input.readError() != 0) {
        why = translatedSystemText(std::strerror(input.readError()));
        status = ReadStatus::kCannotRead;
      }
      break;
    }
    // Tested before appending, so `bytes` never grows past `limit`. A file of exactly `limit`
    // bytes is accepted: with a limit of 100 and 60 held, 40 more pass and 41 give kTooLarge.
    if (bytes.size() + got > limit) {
      status = ReadStatus::kTooLarge;
      break;
    }
    bytes.append(chunk, got);
  }
  return status;
}

LoadResult readDatabase(const std::string& name, StudentList& students, StoredText texts) {
  return readDatabaseFile(name, limits::kMaxStudents, students, texts);
}

// A loaded database is reported silently. Damage returns kExitRefused, while a file that could not
// be opened or read returns kExitTrouble, so callers can tell the two apart.
int reportLoad(const std::string& name, const LoadResult& result, std::string* damageLines) {
  switch (result.status) {
    case LoadStatus::kLoaded:
      return kExitDone;
    case LoadStatus::kCannotOpen:
      say(fill(_("cannot open %1: %2"), {shownFileName(name), reasonText(result)}));
      return kExitTrouble;
    case LoadStatus::kReadFailed:
      say(fill(_("cannot read %1"), {shownFileName(name)}));
      return kExitTrouble;
    case LoadStatus::kDamaged: {
      std::string line =
          fill(_("%1: damaged at byte %2: %3"),
               {shownFileName(name), std::to_string(result.offset), reasonText(result)});
      // With `damageLines` the caller collects the damage lines, which then lack the
      // "gradebook-tool: " prefix that say adds. The other failures are said at once either way.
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

// Tells whether writing to `output` would land on one of the inputs or on some other database. The
// inputs are compared first, so a match is kInput whatever the file holds, and the file is loaded
// only when none matches.
DatabaseAt databaseAt(const std::string& output, std::span<char* const> inputs) {
  std::optional<FileIdentity> target = identifyFile(output);
  if (!target || !target->regular) {
    return DatabaseAt::kNone;
  }
  for (const char* input : inputs) {
    // Compares the files' identities, not the spelling of their names. An input that cannot be
    // identified gives an empty optional, which never equals `target`, known to hold a value here.
    if (identifyFile(input) == target) {
      return DatabaseAt::kInput;
    }
  }
  StudentList students;
  // Only the status counts, and the students are discarded. A damaged or unreadable file therefore
  // gives kNone, just like one that is no database.
  return readDatabase(output, students).status == LoadStatus::kLoaded ? DatabaseAt::kOther
                                                                      : DatabaseAt::kNone;
}

namespace {

// Says why a save failed.
void sayNotSaved(const std::string& name, SaveStatus status) {
  switch (status) {
    // Silent on success, so the save functions call this without testing the status first.
    case SaveStatus::kSaved:
      break;
    case SaveStatus::kCannotOpen:
      say(fill(_("cannot open %1 for writing"), {shownFileName(name)}));
      break;
    case SaveStatus::kChangedSince:
      say(fill(_("%1 was changed by another program since it was read; nothing was written"),
               {shownFileName(name)}));
      break;
    case SaveStatus::kWriteFailed:
      say(fill(_("writing %1 failed; what it held before is unchanged"), {shownFileName(name)}));
      break;
    case SaveStatus::kInPlaceFailed:
      say(fill(_("writing %1 in place failed part-way; the file may be damaged"),
               {shownFileName(name)}));
      break;
  }
}

// Says why a class's new file could not be made beside its name.
void sayNotPrepared(const std::string& name, PrepareStatus status) {
  switch (status) {
    case PrepareStatus::kPrepared:
      break;
    case PrepareStatus::kCannotOpen:
      sayNotSaved(name, SaveStatus::kCannotOpen);
      break;
    case PrepareStatus::kWriteFailed:
      sayNotSaved(name, SaveStatus::kWriteFailed);
      break;
    case PrepareStatus::kChangedSince:  // made meanwhile, under a name that was to be new
      say(fill(_("%1 exists; --force replaces it"), {shownFileName(name)}));
      break;
    case PrepareStatus::kInPlaceOnly:
      say(fill(_("%1 can only be written in place (it has other hard links, belongs to "
                 "another user, is not a regular file, or its folder refuses a new file), "
                 "and import --into writes no class in place"),
               {shownFileName(name)}));
      break;
  }
}

}  // namespace

int saveFile(const std::string& name, std::string_view image, FileKind kind,
             FileSighting* sighting) {
  SaveStatus status = replaceFileContents(name, image, kind, sighting).status;
  sayNotSaved(name, status);
  return status == SaveStatus::kSaved ? kExitDone : kExitTrouble;
}

int saveLoadedDatabase(const std::string& name, std::string_view image, FileSighting& sighting) {
  SaveStatus status = replaceFileContents(name, image, FileKind::kDatabase, &sighting).status;
  sayNotSaved(name, status);
  return status == SaveStatus::kSaved ? kExitDone : kExitTrouble;
}

// Works in two stages: if any new file cannot be prepared, nothing is replaced and one class is
// named as the cause. Once all are prepared, each class succeeds or fails by itself, so some may
// be replaced while others are not.
int saveClassesTogether(const std::string& folder, std::span<const FileImage> classes) {
  FilesResult result = replaceFilesTogether(classes);
  // When it is not kAllPrepared, `unprepared` is the index in `classes` of the one that failed.
  // `commits` is read only past this check.
  if (result.unprepared != FilesResult::kAllPrepared) {
    sayNotPrepared(classes[result.unprepared].name, result.prepare.status);
    say(fill(_("no class in %1 was replaced or added; the new files made so far were removed"),
             {shownFileName(folder)}));
    return kExitTrouble;
  }
  bool failed = false;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    // `commits[i]` belongs to `classes[i]`. The loop goes on after a failure so that each class
    // left as it was gets its own line: if the second of three fails, one line names it, the
    // closing line covers the other two, and the result is kExitTrouble.
    if (result.commits[i].status != SaveStatus::kSaved) {
      say(fill(_("putting %1 in place failed; it holds what it held before"),
               {shownFileName(classes[i].name)}));
      failed = true;
    }
  }
  if (failed) {
    say(fill(_("every other class in %1 holds its new contents"), {shownFileName(folder)}));
  }
  return failed ? kExitTrouble : kExitDone;
}

bool writeStandardOutput(std::string_view text) {
  if (!writeAll(1, text)) {
    say(_("cannot write standard output"));
    return false;
  }
  return true;
}

int writeOutput(const char* output, std::string_view text) {
  // Only a null `output` means standard output; an empty string is still passed to saveFile as a
  // name.
  if (output != nullptr) {
    return saveFile(output, text, FileKind::kPlain);
  }
  return writeStandardOutput(text) ? kExitDone : kExitTrouble;
}
