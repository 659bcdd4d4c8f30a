// The save's rules: when a file is replaced whole and when it is written in
// place, the order of each, and which failures leave the old file whole.
// The file system's calls are storage/file_system.h's.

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

// The file that a save replaces, and what the system told of it; `file` is
// not valid for a new name.
struct OldFile {
  fs::Handle& file;
  const fs::Status* facts;
};

Replaced replaceThroughTemporary(const fs::Place& place, OldFile old, std::string_view image,
                                 fs::UserId user, bool unnamed) {
  std::string name;
  fs::Handle file;
  Replaced made = createTemporary(place, unnamed, name, file);
  if (made.how != Replace::kReplaced) {
    return made;
  }
  // Removes the named temporary file; the failure stays the step's.
  auto discard = [&](Replaced result) {
    if (!name.empty()) {
      (void)fs::remove(place, name);
    }
    return result;
  };
  if (int error = fs::write(file, image); error != 0) {
    return discard({Replace::kFailed, error});
  }
  // Only now that the contents are in may others get at them. Root keeps
  // the old file's owner; any other user cannot give it.
  int error = old.facts == nullptr ? fs::giveNewFileAttributes(file)
                                   : fs::giveAttributes(file, old.file, *old.facts, user == 0);
  if (error != 0) {
    return discard(failureFrom(error));
  }
  if (error = fs::sync(file); error != 0) {
    return discard({Replace::kFailed, error});
  }
  if (unnamed) {
    if (error = nameUnnamed(file, place, name); error != 0) {
      return {Replace::kNoUnnamedFile, error};
    }
  }
  if (error = file.close(); error != 0) {
    return discard({Replace::kFailed, error});
  }
  // A sticky folder forbids replacing another user's file; the call removes
  // the temporary file when it fails.
  if (error = fs::replace(place, name, old.file); error != 0) {
    return failureFrom(error);
  }
  (void)fs::syncFolder(place);  // the rename has happened; a failure here cannot undo it
  return {};
}

Replaced replaceWhole(const fs::Place& place, OldFile old, std::string_view image,
                      fs::UserId user) {
  Replaced result = replaceThroughTemporary(place, old, image, user, true);
  if (result.how == Replace::kNoUnnamedFile) {
    result = replaceThroughTemporary(place, old, image, user, false);
  }
  return result;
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

SaveResult saveNewFile(const fs::Place& place, std::string_view image, fs::UserId user) {
  fs::Handle none;
  Replaced result = replaceWhole(place, OldFile{none, nullptr}, image, user);
  switch (result.how) {
    case Replace::kReplaced:
      return {};
    case Replace::kCannotReplace:
    case Replace::kNoUnnamedFile:
      return failed(SaveStatus::kCannotOpen, result.error);
    case Replace::kFailed:
      break;
  }
  return failed(SaveStatus::kWriteFailed, result.error);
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

// The save of a resolved name: first the check against the sighting, then
// the rules above.
SaveResult saveAt(const fs::Place& place, std::string_view image, FileKind kind, fs::UserId user,
                  const FileSighting* sighting) {
  if (!asSeen(sighting, place.exists, place.kind, nullptr)) {
    return failed(SaveStatus::kChangedSince, 0);
  }
  if (!place.exists) {
    return saveNewFile(place, image, user);
  }
  // Opening the entry itself checks that the saving user may write it, and
  // gives the in-place write its handle.
  fs::Handle file;
  if (int error = fs::openForWriting(place, file); error != 0) {
    if (error != ENOENT) {
      return failed(SaveStatus::kCannotOpen, error);
    }
    return asSeen(sighting, false, fs::Kind::kOther, nullptr)
               ? saveNewFile(place, image, user)
               : failed(SaveStatus::kChangedSince, 0);
  }
  fs::Status old;
  if (int error = fs::status(file, old); error != 0) {
    return failed(SaveStatus::kWriteFailed, error);
  }
  if (!asSeen(sighting, true, old.kind, &old.identity)) {
    return failed(SaveStatus::kChangedSince, 0);
  }
  bool planted = (old.kind == fs::Kind::kRegular || old.kind == fs::Kind::kFifo) &&
                 !trustedInFolder(place.folder, old.owner, user);
  if (planted) {
    return failed(SaveStatus::kCannotOpen, EACCES);  // as the kernel would refuse it
  }
  if (old.kind != fs::Kind::kRegular) {
    // A device or a FIFO: written as it stands.
    int error = fs::writeToDevice(file, image);
    return closeAfter(std::move(file), error, SaveStatus::kWriteFailed);
  }
  if (renameKeepsTheFile(old, user)) {
    Replaced result = replaceWhole(place, OldFile{file, &old}, image, user);
    if (result.how == Replace::kReplaced) {
      return {};
    }
    if (result.how == Replace::kFailed) {
      return failed(SaveStatus::kWriteFailed, result.error);
    }
    // Where the replace had to close the file, it is opened again.
    if (!file.valid()) {
      if (int error = fs::openForWriting(place, file); error != 0) {
        return failed(SaveStatus::kCannotOpen, error);
      }
    }
  }
  return overwriteInPlace(std::move(file), old, image, kind);
}

}  // namespace

SaveResult replaceFileContents(const std::string& fileName, std::string_view image, FileKind kind,
                               FileSighting* sighting) {
  fs::UserId user = fs::currentUser();
  fs::Place place;
  if (int error = fs::resolve(fileName, user, place); error != 0) {
    return failed(SaveStatus::kCannotOpen, error);
  }
  SaveResult result = saveAt(place, image, kind, user, sighting);
  if (result.status == SaveStatus::kSaved && sighting != nullptr) {
    *sighting = sightingAfterSave(place);
  }
  return result;
}
