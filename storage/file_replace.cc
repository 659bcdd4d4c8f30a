// The save's rules: when a file is replaced whole and when it is written in
// place, the order of each, and which failures leave the old file whole.
// A save replaced whole is a prepare (the new file beside the name) and a
// commit (the rename); PreparedFile keeps the two apart for saves of many
// files. The file system's calls are storage/file_system.h's.

#include "storage/file_replace.h"

#include <cerrno>
#include <string>
#include <utility>

#include "storage/file_system.h"
#include "storage/shared_folder.h"
#include "storage/temporary_name.h"

namespace {

namespace fs = file_system;

constexpr int kNameAttempts = 16;

enum class Replace {
  kReplaced,
  kCannotReplace,  // no new file can take the name's place; nothing was touched
  kFailed,         // writing or renaming failed; nothing was touched
  kNoUnnamedFile,  // the file system cannot make or name an unnamed file
};

// How replacing the file whole went, and the error of the step that failed.
struct Replaced {
  Replace how = Replace::kReplaced;
  int error = 0;
};

// What a failed step of making, setting up or renaming the new file means.
// Only a lack of permission, or a thing the file system cannot do at all,
// leaves writing in place: the folder forbids the new file or the rename
// (EACCES, EPERM, EROFS), the name is a mount point (EBUSY), the owner,
// group or an attribute cannot be given here (EINVAL, EOPNOTSUPP, E2BIG,
// ERANGE), or the temporary name is too long (ENAMETOOLONG). Any other
// error, above all no room or inode (ENOSPC), quota (EDQUOT), descriptors
// (EMFILE, ENFILE), memory (ENOMEM) or I/O (EIO), passes, and writing in
// place would then trade a whole old file for a save that a crash can
// damage: the save is refused.
Replaced failureFrom(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case EINVAL:
    case EOPNOTSUPP:
    case E2BIG:
    case ERANGE:
    case ENAMETOOLONG:
      return {Replace::kCannotReplace, error};
    default:
      return {Replace::kFailed, error};
  }
}

// A new empty file only its owner may open: unnamed where the file system
// allows (nothing is left after a crash), else under a random name, tried
// again while the names are taken. `name` stays empty for an unnamed file.
Replaced createTemporary(const fs::Place& place, bool unnamed, std::string& name,
                         fs::Handle& file) {
  name.clear();
  if (unnamed) {
    int error = fs::createTemporary(place, name, file);
    if (error == 0 || error == EOPNOTSUPP) {
      return error == 0 ? Replaced{} : Replaced{Replace::kNoUnnamedFile, error};
    }
    return failureFrom(error);
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = temporaryName();
    int error = fs::createTemporary(place, name, file);
    if (error != EEXIST) {
      return error == 0 ? Replaced{} : failureFrom(error);
    }
  }
  name.clear();
  return {Replace::kFailed, EEXIST};  // every name taken: never a reason to write in place
}

// Gives an unnamed file a random name, tried again while the names are
// taken.
int nameUnnamed(const fs::Handle& file, const fs::Place& place, std::string& name) {
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    name = temporaryName();
    error = fs::nameUnnamed(file, place, name);
  }
  if (error != 0) {
    name.clear();
  }
  return error;
}

// Where the rules send a save's contents, decided before any is written.
enum class Way {
  kWhole,       // a new file beside the name, renamed over it
  kInPlace,     // the regular file itself, rewritten
  kAsItStands,  // a device or FIFO
};

// The name's place, the file under it opened for writing (not valid for a
// new name) and what the system told of it, and where the contents go.
struct Target {
  fs::Place place;
  fs::Handle file;
  fs::Status old;
  fs::UserId user = 0;
  Way way = Way::kWhole;
};

// A new file, written, given its attributes, synced and named beside the
// place's name: `name` is its name, or empty when nothing is left of it.
Replaced prepareThroughTemporary(Target& target, std::string_view image, bool unnamed,
                                 std::string& name) {
  fs::Handle file;
  Replaced made = createTemporary(target.place, unnamed, name, file);
  if (made.how != Replace::kReplaced) {
    return made;
  }
  // Removes the named temporary file; the failure stays the step's.
  auto discard = [&](Replaced result) {
    if (!name.empty()) {
      (void)fs::remove(target.place, name);
      name.clear();
    }
    return result;
  };
  if (int error = fs::write(file, image); error != 0) {
    return discard({Replace::kFailed, error});
  }
  // Only now that the contents are in may others get at them. Root keeps
  // the old file's owner; any other user cannot give it.
  int error = !target.file.valid()
                  ? fs::giveNewFileAttributes(file)
                  : fs::giveAttributes(file, target.file, target.old, target.user == 0);
  if (error != 0) {
    return discard(failureFrom(error));
  }
  if (error = fs::sync(file); error != 0) {
    return discard({Replace::kFailed, error});
  }
  if (unnamed) {
    if (error = nameUnnamed(file, target.place, name); error != 0) {
      return {Replace::kNoUnnamedFile, error};
    }
  }
  if (error = file.close(); error != 0) {
    return discard({Replace::kFailed, error});
  }
  return {};
}

Replaced prepareWhole(Target& target, std::string_view image, std::string& name) {
  Replaced result = prepareThroughTemporary(target, image, true, name);
  if (result.how == Replace::kNoUnnamedFile) {
    result = prepareThroughTemporary(target, image, false, name);
  }
  return result;
}

// Renames the prepared file `name` over the place's name; nothing is
// pending after. A sticky folder forbids replacing another user's file; the
// call removes the temporary file when it fails.
int commitWhole(const fs::Place& place, fs::Handle& old, std::string& name) {
  int error = fs::replace(place, std::exchange(name, std::string()), old);
  if (error == 0) {
    (void)fs::syncFolder(place);  // the rename has happened; a failure here cannot undo it
  }
  return error;
}

// What a failed replace leaves a save to do: for a file under the name, a
// lack of permission turns to writing in place; for a new name it cannot
// be opened.
enum class Then { kDone, kCannotOpen, kWriteFailed, kWriteInPlace };

Then thenAfter(Replace how, bool existing) {
  switch (how) {
    case Replace::kReplaced:
      return Then::kDone;
    case Replace::kCannotReplace:
    case Replace::kNoUnnamedFile:
      return existing ? Then::kWriteInPlace : Then::kCannotOpen;
    case Replace::kFailed:
      break;
  }
  return Then::kWriteFailed;
}

SaveResult failed(SaveStatus status, int error) { return {status, error}; }

// Makes sure the file has room for the image without changing a byte it
// holds. Where the file system cannot reserve room (NFS v3, many FUSE
// mounts), the image's part past the old end is written there instead.
int reserveRoom(const fs::Handle& file, std::uint64_t oldSize, std::string_view image) {
  int error = fs::reserve(file, oldSize, image.size());
  if (error != EOPNOTSUPP) {
    return error;
  }
  return image.size() <= oldSize ? 0 : fs::writeAt(file, image.substr(oldSize), oldSize);
}

// Closes the file after the last step and tells how the save went: `error`
// is the failed step's, 0 when every step succeeded.
SaveResult closeAfter(fs::Handle file, int error, SaveStatus failure) {
  int closed = file.close();
  if (error == 0) {
    error = closed;
  }
  return error == 0 ? SaveResult{} : failed(failure, error);
}

// The steps of writing in place after the room is made and the mark is
// set: the body, the size, and last the student count, each synced before
// the next. 0, or the error of the step that failed.
int writeAfterMark(const fs::Handle& file, std::uint64_t oldSize, std::string_view image,
                   bool database) {
  std::size_t last = database ? 4 : 0;
  int error = database ? fs::syncData(file) : 0;
  if (error == 0) {
    error = fs::writeAt(file, image.substr(last), last);
  }
  if (error == 0 && oldSize > image.size()) {
    error = fs::setSize(file, image.size());
  }
  if (error == 0 && database) {
    error = fs::syncData(file);
    if (error == 0) {
      error = fs::writeAt(file, image.substr(0, last), 0);
    }
  }
  return error == 0 ? fs::sync(file) : error;
}

// Writes a regular file in place (see the header for the order of steps).
SaveResult overwriteInPlace(fs::Handle file, const fs::Status& old, std::string_view image,
                            FileKind kind) {
  bool database = kind == FileKind::kDatabase;
  if (database && image.size() < 4) {
    return failed(SaveStatus::kWriteFailed, EINVAL);  // not a database image
  }
  // Room that is already there needs no reserving, so the limit is checked
  // before the first byte changes.
  if (image.size() > fs::fileSizeLimit()) {
    return failed(SaveStatus::kWriteFailed, EFBIG);
  }
  static constexpr std::string_view kUnloadable = "\xff\xff\xff\xff";
  int error = reserveRoom(file, old.size, image);
  if (error == 0 && database) {
    error = fs::writeAt(file, kUnloadable, 0);
  }
  if (error != 0) {
    (void)fs::setSize(file, old.size);  // drop whatever room was made
    return failed(SaveStatus::kWriteFailed, error);
  }
  error = writeAfterMark(file, old.size, image, database);
  return closeAfter(std::move(file), error, SaveStatus::kInPlaceFailed);
}

// A rename puts a new file under the name: other hard links would keep the
// old contents, and a file of another owner would become the saver's,
// unless root saves, who gives it back its owner.
bool renameKeepsTheFile(const fs::Status& old, fs::UserId user) {
  return old.links <= 1 && (old.owner == user || user == 0);
}

// Whether the name holds what the session saw there: `exists` tells
// whether the save found an entry, `kind` its kind, and `now` its identity
// once it is open (null before then, when only the entry's presence and
// kind are compared, so that a FIFO or device put in the file's place is
// never opened).
bool asSeen(const FileSighting* sighting, bool exists, fs::Kind kind, const fs::Identity* now) {
  using Seen = FileSighting::Seen;
  if (sighting == nullptr || sighting->seen == Seen::kNothing) {
    return true;
  }
  if (!exists) {
    return sighting->seen == Seen::kMissing;
  }
  return sighting->seen == Seen::kFile && kind == fs::Kind::kRegular &&
         (now == nullptr || *now == sighting->identity);
}

// What the name holds after the session's own save.
FileSighting sightingAfterSave(const fs::Place& place) {
  FileSighting seen;
  int error = fs::identify(place, seen.identity);
  if (error == 0 || error == ENOENT) {
    seen.seen = error == 0 ? FileSighting::Seen::kFile : FileSighting::Seen::kMissing;
  }
  return seen;
}

// Resolves the name, checks it against the sighting (when given) and
// decides the way (see the header); kSaved, or the failure that ends the
// save before anything is written.
SaveResult examine(const std::string& fileName, Target& target, const FileSighting* sighting) {
  target.user = fs::currentUser();
  if (int error = fs::resolve(fileName, target.user, target.place); error != 0) {
    return failed(SaveStatus::kCannotOpen, error);
  }
  if (!asSeen(sighting, target.place.exists, target.place.kind, nullptr)) {
    return failed(SaveStatus::kChangedSince, 0);
  }
  if (!target.place.exists) {
    return {};
  }
  // Opening the entry itself checks that the saving user may write it, and
  // gives the in-place write its handle.
  if (int error = fs::openForWriting(target.place, target.file); error != 0) {
    if (error != ENOENT) {
      return failed(SaveStatus::kCannotOpen, error);
    }
    return asSeen(sighting, false, fs::Kind::kOther, nullptr)
               ? SaveResult{}
               : failed(SaveStatus::kChangedSince, 0);
  }
  const fs::Status& old = target.old;
  if (int error = fs::status(target.file, target.old); error != 0) {
    return failed(SaveStatus::kWriteFailed, error);
  }
  if (!asSeen(sighting, true, old.kind, &old.identity)) {
    return failed(SaveStatus::kChangedSince, 0);
  }
  bool planted = (old.kind == fs::Kind::kRegular || old.kind == fs::Kind::kFifo) &&
                 !trustedInFolder(target.place.folder, old.owner, target.user);
  if (planted) {
    return failed(SaveStatus::kCannotOpen, EACCES);  // as the kernel would refuse it
  }
  target.way = old.kind != fs::Kind::kRegular         ? Way::kAsItStands
               : renameKeepsTheFile(old, target.user) ? Way::kWhole
                                                      : Way::kInPlace;
  return {};
}

// The save of an examined name, by the way examine chose.
SaveResult saveExamined(Target& target, std::string_view image, FileKind kind) {
  if (target.way == Way::kAsItStands) {
    int error = fs::writeToDevice(target.file, image);
    return closeAfter(std::move(target.file), error, SaveStatus::kWriteFailed);
  }
  if (target.way == Way::kWhole) {
    bool existing = target.file.valid();
    std::string temporary;
    Replaced result = prepareWhole(target, image, temporary);
    if (result.how == Replace::kReplaced) {
      if (int error = commitWhole(target.place, target.file, temporary); error != 0) {
        result = failureFrom(error);
      }
    }
    switch (thenAfter(result.how, existing)) {
      case Then::kDone:
        return {};
      case Then::kCannotOpen:
        return failed(SaveStatus::kCannotOpen, result.error);
      case Then::kWriteFailed:
        return failed(SaveStatus::kWriteFailed, result.error);
      case Then::kWriteInPlace:
        break;
    }
    // Where the replace had to close the file, it is opened again.
    if (!target.file.valid()) {
      if (int error = fs::openForWriting(target.place, target.file); error != 0) {
        return failed(SaveStatus::kCannotOpen, error);
      }
    }
  }
  return overwriteInPlace(std::move(target.file), target.old, image, kind);
}

}  // namespace

SaveResult replaceFileContents(const std::string& fileName, std::string_view image, FileKind kind,
                               FileSighting* sighting) {
  Target target;
  SaveResult result = examine(fileName, target, sighting);
  if (result.status == SaveStatus::kSaved) {
    result = saveExamined(target, image, kind);
  }
  if (result.status == SaveStatus::kSaved && sighting != nullptr) {
    *sighting = sightingAfterSave(target.place);
  }
  return result;
}

PrepareResult prepareFileContents(const std::string& fileName, std::string_view image,
                                  PreparedFile& prepared, const FileSighting* expected) {
  prepared.abort();
  Target target;
  if (SaveResult examined = examine(fileName, target, expected);
      examined.status != SaveStatus::kSaved) {
    PrepareStatus status = examined.status == SaveStatus::kCannotOpen ? PrepareStatus::kCannotOpen
                           : examined.status == SaveStatus::kChangedSince
                               ? PrepareStatus::kChangedSince
                               : PrepareStatus::kWriteFailed;
    return {status, examined.systemError};
  }
  if (target.way != Way::kWhole) {
    return {PrepareStatus::kInPlaceOnly, 0};
  }
  bool existing = target.file.valid();
  std::string temporary;
  Replaced result = prepareWhole(target, image, temporary);
  switch (thenAfter(result.how, existing)) {
    case Then::kDone:
      break;
    case Then::kCannotOpen:
      return {PrepareStatus::kCannotOpen, result.error};
    case Then::kWriteFailed:
      return {PrepareStatus::kWriteFailed, result.error};
    case Then::kWriteInPlace:
      return {PrepareStatus::kInPlaceOnly, result.error};
  }
  prepared.place_ = std::move(target.place);
  prepared.old_ = std::move(target.file);
  prepared.temporary_ = std::move(temporary);
  return {};
}

PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : place_(std::move(other.place_)),
      old_(std::move(other.old_)),
      temporary_(std::exchange(other.temporary_, std::string())) {}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept {
  if (this != &other) {
    abort();
    place_ = std::move(other.place_);
    old_ = std::move(other.old_);
    temporary_ = std::exchange(other.temporary_, std::string());
  }
  return *this;
}

SaveResult PreparedFile::commit() {
  if (!pending()) {
    return failed(SaveStatus::kWriteFailed, EINVAL);  // nothing prepared
  }
  int error = commitWhole(place_, old_, temporary_);
  (void)old_.close();
  return error == 0 ? SaveResult{} : failed(SaveStatus::kWriteFailed, error);
}

void PreparedFile::abort() {
  if (pending()) {
    (void)fs::remove(place_, std::exchange(temporary_, std::string()));
  }
  (void)old_.close();
}

FilesResult replaceFilesTogether(std::span<const FileImage> files) {
  FilesResult result;
  std::vector<PreparedFile> prepared(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    result.prepare =
        prepareFileContents(files[i].name, files[i].image, prepared[i], &files[i].expected);
    if (result.prepare.status != PrepareStatus::kPrepared) {
      result.unprepared = i;
      return result;  // the prepared files are removed with their owners
    }
  }
  result.commits.reserve(files.size());
  for (PreparedFile& file : prepared) {
    result.commits.push_back(file.commit());
  }
  return result;
}
