#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_sighting.h"
#include "storage/file_system.h"

// Writing a whole database file so that no other user can read or change
// the new contents on the way, and so that a failure part-way never leaves a
// file that loads as something it never was.

enum class SaveStatus {
  kSaved,
  // The name cannot be opened for writing, or is a symbolic link that must
  // not be followed or a file or FIFO planted by another user (see below);
  // nothing was touched.
  kCannotOpen,
  // Writing failed before any old byte changed; the old contents are there.
  kWriteFailed,
  // Writing in place failed after it had begun: the file may hold part of
  // the new contents, and then (a database) starts with a student count
  // that no load accepts.
  kInPlaceFailed,
  // The name no longer holds what the sighting saw: someone else changed,
  // replaced, made or removed the file since; nothing was touched.
  kChangedSince,
};

// What a save did, and for a failure the system's error number (errno) of
// the step that failed, or the one the system gives such a failure (EACCES
// for a planted file, EFBIG for an image over the file-size limit); 0 when
// saved, and for kChangedSince.
struct SaveResult {
  SaveStatus status = SaveStatus::kSaved;
  int systemError = 0;
};

// What a save writes: a database image (at least its four-byte student
// count), or plain contents such as a CSV text.
enum class FileKind { kDatabase, kPlain };

// Gives the named file the contents `image`.
//
// A symbolic link is followed, and keeps pointing at the file it names, only
// where the kernel's protected_symlinks would follow it: not when the link
// sits in a sticky folder that everyone may write and belongs neither to
// the folder's owner nor to the saving user. In such a folder a regular
// file or FIFO under the name is written only where the kernel's
// protected_regular and protected_fifos would open it: when it belongs to
// the folder's owner or to the saving user; another user's is refused
// (kCannotOpen) and gets none of the contents.
//
// A regular file (or a new one) is replaced whole: the contents go to an
// unnamed temporary file in the same folder (or, where the file system has
// no such files, a 0600 file named `.gradebook-` with 16 random hex digits
// and `.tmp`), are flushed to disk, get the old file's owner (when root
// saves), group, extended attributes (its ACL among them) and permission
// bits (a new file: 0666 less the umask), and only then get a name and are
// renamed over the old file. A crash leaves the old file whole, and at
// most a named temporary file behind.
//
// A regular file that a rename would change in other ways is written in
// place: one with other hard links, one of another owner, one whose group
// or one of whose extended attributes the saving user cannot give a new
// file, and one in a folder where no new file can be made or that forbids
// the rename, for want of permission. A new file that cannot be made or set
// up for any other reason, such as no free inode, a quota, no descriptor or
// memory, or an I/O error, fails the save (kWriteFailed) rather than
// writing in place. Before writing in place, an image larger than the
// file-size limit (RLIMIT_FSIZE) fails the same way. Room for the whole
// image is reserved first (by writing the part past the old end where the
// file system cannot reserve), so that a full disk fails with the old
// contents whole. Then, for a database, the first four bytes become
// FF FF FF FF, the rest is written and synced, and last the real student
// count. A crash during that window leaves a file that loads as damaged
// (the old contents are then lost), but never one that loads as a silent
// mix of old and new. Plain contents are written as they are, with no such
// mark: a crash may leave them part new, part old.
//
// Anything else that may be written, such as a device or a FIFO with a
// reader (and not planted, as above), is written as it stands.
//
// On Windows the name is taken in the program's code page (Big5 for
// gradebook, UTF-8 otherwise) and made absolute. The temporary file is made
// exclusively, under the random name, with the folder's inherited
// permissions, written, given the old file's security descriptor (owner,
// group and DACL), attributes and creation time, flushed
// (FlushFileBuffers), and renamed over the old file in one step
// (SetFileInformationByHandle with FileRenameInfoEx and POSIX semantics,
// or where the system lacks it MoveFileExW with write-through), so that
// the name holds the whole old file or the whole new one at every moment;
// a new file keeps the folder's permissions. A file with other hard links,
// whose security descriptor the user cannot give a new file (another
// owner, say), or in a folder that refuses the new file or the rename, is
// written in place as above. Windows has no sticky folders or file-size
// limit: those rules do not apply there.
//
// Given a sighting (storage/file_sighting.h), the save first compares the
// name with it, as the save finds the name: a missing name must still be
// missing, and a file must still be there with the same identity, taken
// from the very handle that the save writes in place or replaces. Anything
// else is kChangedSince, before a byte is written. A sighting of nothing
// checks nothing. After a successful save the sighting holds what the name
// holds then (one more look at it), so that the next save of the same
// session passes.
//
// The rules are storage/file_replace.cc's, the same on every system; the
// file system's calls are storage/file_system.h's, in the system's twin.
SaveResult replaceFileContents(const std::string& fileName, std::string_view image,
                               FileKind kind = FileKind::kDatabase,
                               FileSighting* sighting = nullptr);

// Saving several files nearly all or nothing: each file's new contents are
// first prepared beside its name, and only when all are prepared is each
// put in place.

enum class PrepareStatus {
  kPrepared,
  // As SaveStatus::kCannotOpen: nothing was touched.
  kCannotOpen,
  // Writing the new file failed; nothing is left of it, the old file is whole.
  kWriteFailed,
  // The rules above would write this file in place (other hard links,
  // another owner, a group or attribute the user cannot give, a folder that
  // refuses a new file, or a device or FIFO): it cannot be prepared beside
  // its name, and nothing was touched.
  kInPlaceOnly,
  // The name no longer holds what the caller expected there (a file under
  // a name that was to be new); nothing was touched.
  kChangedSince,
};

// What a prepare did, and for a failure the error of the step that failed.
struct PrepareResult {
  PrepareStatus status = PrepareStatus::kPrepared;
  int systemError = 0;
};

// A file's new contents written beside its name, not yet in place. While it
// is pending, its temporary file is named and synced and has the old file's
// attributes; the old file (or the lack of one) is untouched. The owner
// removes the temporary file when it is destroyed before commit().
class PreparedFile {
 public:
  PreparedFile() = default;
  PreparedFile(PreparedFile&& other) noexcept;
  PreparedFile& operator=(PreparedFile&& other) noexcept;
  PreparedFile(const PreparedFile&) = delete;
  PreparedFile& operator=(const PreparedFile&) = delete;
  ~PreparedFile() { abort(); }

  // Whether a new file waits to be put in place.
  bool pending() const { return !temporary_.empty(); }
  // Renames the new file over the name. On failure the old file is whole
  // and the new one is removed. Nothing is pending after.
  SaveResult commit();
  // Removes the new file; the old one was never touched.
  void abort();

 private:
  friend PrepareResult prepareFileContents(const std::string& fileName, std::string_view image,
                                           PreparedFile& prepared, const FileSighting* expected);

  file_system::Place place_;
  file_system::Handle old_;  // not valid for a new name
  std::string temporary_;
};

// The first half of replaceFileContents for a file that is replaced whole:
// the same rules, the same temporary file, written, given the attributes,
// synced and named (an unnamed file gets its random name here), but not
// renamed. A file that the save would write in place is not touched
// (kInPlaceOnly). With `expected`, the name is first compared with it as a
// save compares it with its sighting (kChangedSince). A crash before commit
// leaves the old file whole and at most the named temporary file behind.
PrepareResult prepareFileContents(const std::string& fileName, std::string_view image,
                                  PreparedFile& prepared, const FileSighting* expected = nullptr);

// A file's name, the new database image it is to hold, and what the name
// must still hold when the file is prepared: a sighting of nothing checks
// nothing, one of kMissing keeps a file made meanwhile from being replaced.
struct FileImage {
  std::string name;
  std::string image;
  FileSighting expected;
};

// How saving several files went: when one could not be prepared, which
// (`unprepared`, an index into the files) and why, and nothing was changed;
// else, the commit of each file in order.
struct FilesResult {
  static constexpr std::size_t kAllPrepared = static_cast<std::size_t>(-1);
  std::size_t unprepared = kAllPrepared;
  PrepareResult prepare;
  std::vector<SaveResult> commits;
};

// Gives each named file its database image, as nearly all or nothing as
// the file system allows: every file is prepared first; the first that
// fails removes every new file made, and no old file changes. Only then is
// each put in place; a commit that fails leaves that file whole and old,
// and the others are still put in place. A crash before the first commit
// leaves every file old; a crash during the commits leaves some new and
// the rest old, each whole. No file is ever written in place.
FilesResult replaceFilesTogether(std::span<const FileImage> files);
