// The save's rules on the in-memory file system (storage/file_system_memory.h):
// which failures leave the old file whole, which write it in place, what a
// crash at any step leaves, and who may be written. Run as an ordinary
// user, on every system.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "storage/file_replace.h"
#include "storage/file_system_memory.h"

namespace {

namespace mem = memory_file_system;
using mem::Call;
using mem::Kind;

constexpr mem::UserId kUser = 1000;
constexpr mem::UserId kOther = 1001;

// A database image: a student count, then its bytes.
std::string image(char count, std::size_t size, char fill) {
  std::string bytes(size, fill);
  bytes.replace(0, 4, std::string{count, 0, 0, 0});
  return bytes;
}

const std::string kOld = image(3, 60, 'o');
const std::string kNew = image(4, 92, 'n');
const std::string kMark = "\xff\xff\xff\xff";

// What a file holds after a save, as the next load sees it.
enum class Held { kOldFile, kNewFile, kMarkedFile, kMix, kNoFile };

const char* nameOf(Held held) {
  constexpr const char* kNames[] = {"the old file", "the new file", "a marked file",
                                    "a mix of old and new", "no file"};
  return kNames[static_cast<int>(held)];
}

Held heldIn(const std::optional<std::string>& bytes, const std::string& old,
            const std::string& fresh) {
  if (!bytes) {
    return Held::kNoFile;
  }
  if (*bytes == old) {
    return Held::kOldFile;
  }
  if (*bytes == fresh) {
    return Held::kNewFile;
  }
  return bytes->compare(0, 4, kMark) == 0 ? Held::kMarkedFile : Held::kMix;
}

Held heldAt(const std::string& path) {
  std::optional<mem::FileFacts> facts = mem::facts(path);
  return heldIn(facts ? std::optional(facts->bytes) : std::nullopt, kOld, kNew);
}

// The user's folder /home holding the user's database /home/db; with a
// second link /home/other when `linked`.
void prepare(bool linked) {
  mem::reset();
  mem::setUser(kUser, {kUser});
  mem::addFolder("/home", kUser, 0755);
  mem::addFile("/home/db", kOld, kUser, 0640);
  if (linked) {
    mem::addHardLink("/home/db", "/home/other");
  }
}

std::uint64_t inodeOf(const std::string& path) { return mem::facts(path)->inode; }

// Where the new contents went.
enum class Way { kNone, kReplaced, kInPlace };

struct Step {
  const char* what;
  Call call;
  int nth;
  int error;
  SaveStatus status;
  Held held;
  Way way;
};

// Each step of replacing a file whole, or of writing it in place, failing
// with each kind of error: the status tells the truth, the file is what
// the status says, and only a lack of permission turns a replace into an
// in-place write.
TEST(SaveRules, EachFailedStepIsReportedAndLeavesWhatItSays) {
  const Step replacing[] = {
      {"making the new file: no room", Call::kCreateTemporary, 1, ENOSPC, SaveStatus::kWriteFailed,
       Held::kOldFile, Way::kNone},
#ifdef EDQUOT  // not among Windows' error numbers
      {"making the new file: quota", Call::kCreateTemporary, 1, EDQUOT, SaveStatus::kWriteFailed,
       Held::kOldFile, Way::kNone},
#endif
      {"making the new file: descriptors", Call::kCreateTemporary, 1, EMFILE,
       SaveStatus::kWriteFailed, Held::kOldFile, Way::kNone},
      {"making the new file: memory", Call::kCreateTemporary, 1, ENOMEM, SaveStatus::kWriteFailed,
       Held::kOldFile, Way::kNone},
      {"making the new file: I/O", Call::kCreateTemporary, 1, EIO, SaveStatus::kWriteFailed,
       Held::kOldFile, Way::kNone},
      {"making the new file: not permitted", Call::kCreateTemporary, 1, EACCES, SaveStatus::kSaved,
       Held::kNewFile, Way::kInPlace},
      {"making the new file: read-only", Call::kCreateTemporary, 1, EROFS, SaveStatus::kSaved,
       Held::kNewFile, Way::kInPlace},
      {"no unnamed files", Call::kCreateTemporary, 1, EOPNOTSUPP, SaveStatus::kSaved,
       Held::kNewFile, Way::kReplaced},
      {"writing the new file", Call::kWrite, 1, ENOSPC, SaveStatus::kWriteFailed, Held::kOldFile,
       Way::kNone},
      {"writing the new file, refused", Call::kWrite, 1, EACCES, SaveStatus::kWriteFailed,
       Held::kOldFile, Way::kNone},
      {"giving the attributes: not permitted", Call::kGiveAttributes, 1, EPERM, SaveStatus::kSaved,
       Held::kNewFile, Way::kInPlace},
      {"giving the attributes: unsupported", Call::kGiveAttributes, 1, EOPNOTSUPP,
       SaveStatus::kSaved, Held::kNewFile, Way::kInPlace},
      {"giving the attributes: too big", Call::kGiveAttributes, 1, E2BIG, SaveStatus::kSaved,
       Held::kNewFile, Way::kInPlace},
      {"giving the attributes: no room", Call::kGiveAttributes, 1, ENOSPC, SaveStatus::kWriteFailed,
       Held::kOldFile, Way::kNone},
      {"giving the attributes: I/O", Call::kGiveAttributes, 1, EIO, SaveStatus::kWriteFailed,
       Held::kOldFile, Way::kNone},
      {"syncing the new file", Call::kSync, 1, EIO, SaveStatus::kWriteFailed, Held::kOldFile,
       Way::kNone},
      {"naming the new file", Call::kNameUnnamed, 1, ENOENT, SaveStatus::kSaved, Held::kNewFile,
       Way::kReplaced},
      {"closing the new file", Call::kClose, 1, EIO, SaveStatus::kWriteFailed, Held::kOldFile,
       Way::kNone},
      {"renaming: not permitted", Call::kReplace, 1, EPERM, SaveStatus::kSaved, Held::kNewFile,
       Way::kInPlace},
      {"renaming: a mount point", Call::kReplace, 1, EBUSY, SaveStatus::kSaved, Held::kNewFile,
       Way::kInPlace},
      {"renaming: I/O", Call::kReplace, 1, EIO, SaveStatus::kWriteFailed, Held::kOldFile,
       Way::kNone},
      {"renaming: no room", Call::kReplace, 1, ENOSPC, SaveStatus::kWriteFailed, Held::kOldFile,
       Way::kNone},
      {"syncing the folder", Call::kSyncFolder, 1, EIO, SaveStatus::kSaved, Held::kNewFile,
       Way::kReplaced},
  };
  const Step inPlace[] = {
      {"reserving: no room", Call::kReserve, 1, ENOSPC, SaveStatus::kWriteFailed, Held::kOldFile,
       Way::kNone},
      {"reserving: unsupported", Call::kReserve, 1, EOPNOTSUPP, SaveStatus::kSaved, Held::kNewFile,
       Way::kInPlace},
      {"the mark", Call::kWriteAt, 1, EIO, SaveStatus::kWriteFailed, Held::kOldFile, Way::kNone},
      {"syncing the mark", Call::kSyncData, 1, EIO, SaveStatus::kInPlaceFailed, Held::kMarkedFile,
       Way::kNone},
      {"the body", Call::kWriteAt, 2, ENOSPC, SaveStatus::kInPlaceFailed, Held::kMarkedFile,
       Way::kNone},
      {"syncing the body", Call::kSyncData, 2, EIO, SaveStatus::kInPlaceFailed, Held::kMarkedFile,
       Way::kNone},
      {"the student count", Call::kWriteAt, 3, EIO, SaveStatus::kInPlaceFailed, Held::kMarkedFile,
       Way::kNone},
      {"the last sync", Call::kSync, 1, EIO, SaveStatus::kInPlaceFailed, Held::kNewFile,
       Way::kNone},
      {"the close", Call::kClose, 1, EIO, SaveStatus::kInPlaceFailed, Held::kNewFile, Way::kNone},
  };
  auto check = [](const Step& step, bool linked) {
    SCOPED_TRACE(step.what);
    prepare(linked);
    std::uint64_t before = inodeOf("/home/db");
    mem::failCall(step.call, step.error, step.nth);
    SaveResult result = replaceFileContents("/home/db", kNew);
    EXPECT_EQ(result.status, step.status);
    EXPECT_EQ(result.systemError, step.status == SaveStatus::kSaved ? 0 : step.error);
    Held held = heldAt("/home/db");
    EXPECT_EQ(held, step.held) << nameOf(held);
    if (step.way != Way::kNone) {
      EXPECT_EQ(inodeOf("/home/db") == before, step.way == Way::kInPlace);
    }
    std::vector<std::string> expected = {"db"};
    if (linked) {
      expected.push_back("other");
    }
    EXPECT_EQ(mem::names("/home"), expected) << "a temporary file was left";
  };
  for (const Step& step : replacing) {
    check(step, false);
  }
  for (const Step& step : inPlace) {
    check(step, true);
  }
}

// A file in place that a write would take past the file-size limit fails
// before any byte changes; room that the file system cannot reserve is
// made by writing the image's tail, and a failure there costs nothing.
TEST(SaveRules, InPlaceWritesNeverCostAByteBeforeTheyCanFinish) {
  prepare(true);
  mem::setFileSizeLimit(80);
  SaveResult result = replaceFileContents("/home/db", kNew);
  EXPECT_EQ(result.status, SaveStatus::kWriteFailed);
  EXPECT_EQ(result.systemError, EFBIG);
  EXPECT_EQ(heldAt("/home/db"), Held::kOldFile);
  EXPECT_FALSE(mem::stopped()) << "a write past the limit would have ended the program";

  prepare(true);
  mem::setCanReserve(false);
  mem::failCall(Call::kWriteAt, ENOSPC, 1);
  result = replaceFileContents("/home/db", kNew);
  EXPECT_EQ(result.status, SaveStatus::kWriteFailed);
  EXPECT_EQ(heldAt("/home/db"), Held::kOldFile) << "the room made was not dropped";
}

// Stopped at any call, a save leaves what was synced: the old file or the
// new one, whole, when it replaces the file; when it writes in place, the
// old file, the new one, or one that starts with the mark no load accepts,
// never a mix that loads. Plain contents written in place have no mark:
// stopped mid-way they may be part old, part new (not checked).
TEST(SaveRules, AStopAtAnyCallLeavesAWholeFileOrAMarkedOne) {
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "in place" : "replaced");
    prepare(linked);
    ASSERT_EQ(replaceFileContents("/home/db", kNew).status, SaveStatus::kSaved);
    auto steps = static_cast<int>(mem::calls().size());
    for (int stop = 1; stop <= steps + 1; ++stop) {
      SCOPED_TRACE("stopped at call " + std::to_string(stop));
      prepare(linked);
      mem::stopAt(stop);
      (void)replaceFileContents("/home/db", kNew);
      Held held = heldIn(mem::durableContents("/home/db"), kOld, kNew);
      if (linked) {
        EXPECT_TRUE(held == Held::kOldFile || held == Held::kNewFile || held == Held::kMarkedFile)
            << nameOf(held);
        EXPECT_EQ(heldIn(mem::durableContents("/home/other"), kOld, kNew), held);
      } else {
        EXPECT_TRUE(held == Held::kOldFile || held == Held::kNewFile) << nameOf(held);
      }
    }
  }
}

// Stopped at any call, the save of a new name leaves no file under it or
// the whole new one.
TEST(SaveRules, AStopAtAnyCallLeavesNoNewFileOrAWholeOne) {
  prepare(false);
  ASSERT_EQ(replaceFileContents("/home/new", kNew).status, SaveStatus::kSaved);
  auto steps = static_cast<int>(mem::calls().size());
  for (int stop = 1; stop <= steps + 1; ++stop) {
    SCOPED_TRACE("stopped at call " + std::to_string(stop));
    prepare(false);
    mem::stopAt(stop);
    (void)replaceFileContents("/home/new", kNew);
    Held held = heldIn(mem::durableContents("/home/new"), kOld, kNew);
    EXPECT_TRUE(held == Held::kNoFile || held == Held::kNewFile) << nameOf(held);
  }
}

// Every link of a hard-linked file sees the new contents, to the byte:
// written in place, the file shrinks from 5,000 bytes to 92, or grows.
TEST(SaveRules, EveryHardLinkSeesTheNewContentsExactly) {
  for (std::size_t oldSize : {std::size_t{5000}, std::size_t{10}}) {
    SCOPED_TRACE(oldSize);
    prepare(false);
    mem::addFile("/home/big", std::string(oldSize, 'b'), kUser, 0640);
    mem::addHardLink("/home/big", "/home/link");
    std::uint64_t before = inodeOf("/home/big");
    ASSERT_EQ(replaceFileContents("/home/big", kNew).status, SaveStatus::kSaved);
    EXPECT_EQ(mem::facts("/home/link")->bytes, kNew);
    EXPECT_EQ(mem::facts("/home/big")->bytes, kNew);
    EXPECT_EQ(inodeOf("/home/big"), before);
  }
}

// Plain contents shorter than a student count are written as they are.
TEST(SaveRules, PlainContentsGetNoMark) {
  prepare(true);
  ASSERT_EQ(replaceFileContents("/home/db", "a,b\n", FileKind::kPlain).status, SaveStatus::kSaved);
  EXPECT_EQ(mem::facts("/home/db")->bytes, "a,b\n");
  prepare(true);
  EXPECT_EQ(replaceFileContents("/home/db", "ab").systemError, EINVAL) << "not a database image";
  EXPECT_EQ(heldAt("/home/db"), Held::kOldFile);
}

struct Owner {
  const char* what;
  mem::UserId saver;
  mem::UserId owner;
  mem::UserId group;
  const char* attribute;  // one the old file has, or none
  Way way;
};

// A file replaced whole keeps its owner, group, attributes and permission
// bits; one whose owner, group or attribute the saver cannot give is
// written in place instead, and keeps them too.
TEST(SaveRules, OwnersGroupsAndAttributesAreKept) {
  const Owner cases[] = {
      {"the saver's own", kUser, kUser, kUser, "user.note", Way::kReplaced},
      {"another user's, saved by an ordinary user", kUser, kOther, kOther, nullptr, Way::kInPlace},
      {"another user's, saved by root", 0, kOther, kOther, "security.label", Way::kReplaced},
      {"a group the saver is not in", kUser, kUser, 50, nullptr, Way::kInPlace},
      {"an attribute only root gives", kUser, kUser, kUser, "security.label", Way::kInPlace},
  };
  for (const Owner& c : cases) {
    SCOPED_TRACE(c.what);
    mem::reset();
    mem::setUser(c.saver, {c.saver});
    mem::addFolder("/share", 0, 0777);
    mem::addFile("/share/db", kOld, c.owner, 0666);
    mem::setGroup("/share/db", c.group);
    if (c.attribute != nullptr) {
      mem::setAttribute("/share/db", c.attribute, "kept");
    }
    std::uint64_t before = inodeOf("/share/db");
    ASSERT_EQ(replaceFileContents("/share/db", kNew).status, SaveStatus::kSaved);
    mem::FileFacts after = *mem::facts("/share/db");
    EXPECT_EQ(after.bytes, kNew);
    EXPECT_EQ(after.inode == before, c.way == Way::kInPlace);
    EXPECT_EQ(after.owner, c.owner);
    EXPECT_EQ(after.group, c.group);
    EXPECT_EQ(after.permissions, 0666U);
    if (c.attribute != nullptr) {
      EXPECT_EQ(after.attributes, (std::map<std::string, std::string>{{c.attribute, "kept"}}));
    }
  }
}

// A new file is made with 0666 less the umask, and no temporary file stays.
TEST(SaveRules, ANewFileIsMadeWhole) {
  prepare(false);
  ASSERT_EQ(replaceFileContents("/home/new", kNew).status, SaveStatus::kSaved);
  EXPECT_EQ(mem::facts("/home/new")->bytes, kNew);
  EXPECT_EQ(mem::facts("/home/new")->permissions, 0644U);
  EXPECT_EQ(mem::durableContents("/home/new"), kNew);
  EXPECT_EQ(mem::names("/home"), (std::vector<std::string>{"db", "new"}));
}

struct Refusal {
  const char* what;
  const char* name;
  SaveStatus status;
  int error;
};

// Names that cannot be saved to are refused with the error that says why,
// and nothing is made.
TEST(SaveRules, NamesThatCannotBeWrittenAreRefused) {
  const Refusal cases[] = {
      {"a missing folder", "/nowhere/db", SaveStatus::kCannotOpen, ENOENT},
      {"a name ending in a slash", "/home/", SaveStatus::kCannotOpen, EISDIR},
      {"a folder", "/home/folder", SaveStatus::kCannotOpen, EISDIR},
      {"a read-only file", "/home/readonly", SaveStatus::kCannotOpen, EACCES},
      {"a new file in a closed folder", "/closed/db", SaveStatus::kCannotOpen, EACCES},
      {"a FIFO without a reader", "/home/fifo", SaveStatus::kCannotOpen, ENXIO},
      {"an empty name", "", SaveStatus::kCannotOpen, ENOENT},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(false);
    mem::addFolder("/home/folder", kUser, 0755);
    mem::addFile("/home/readonly", kOld, kUser, 0444);
    mem::addFolder("/closed", 0, 0755);
    mem::addFile("/home/fifo", "", kUser, 0644, Kind::kFifo, false);
    SaveResult result = replaceFileContents(c.name, kNew);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.systemError, c.error) << std::strerror(result.systemError);
    EXPECT_EQ(mem::names("/closed"), std::vector<std::string>{});
    EXPECT_EQ(mem::facts("/home/readonly")->bytes, kOld);
  }
}

// A device, or a FIFO with a reader, gets the image as it stands.
TEST(SaveRules, DevicesAndFifosAreWrittenAsTheyStand) {
  for (Kind kind : {Kind::kDevice, Kind::kFifo}) {
    prepare(false);
    mem::addFile("/home/out", "", kUser, 0666, kind);
    ASSERT_EQ(replaceFileContents("/home/out", kNew).status, SaveStatus::kSaved);
    EXPECT_EQ(mem::facts("/home/out")->bytes, kNew);
    EXPECT_EQ(mem::names("/home"), (std::vector<std::string>{"db", "out"}));
  }
}

struct Planted {
  const char* what;
  mem::UserId folderOwner;
  std::uint32_t folderMode;
  mem::UserId fileOwner;
  Kind kind;
  bool written;
};

// In a sticky folder that everyone may write, a file or FIFO of another
// user who does not own the folder is refused and gets nothing; the
// saver's own, the folder owner's, and any in other folders are written.
TEST(SaveRules, FilesPlantedInASharedFolderGetNothing) {
  const Planted cases[] = {
      {"another user's file", 0, 01777, kOther, Kind::kRegular, false},
      {"another user's FIFO", 0, 01777, kOther, Kind::kFifo, false},
      {"the folder owner's file", kOther, 01777, kOther, Kind::kRegular, true},
      {"the saver's own file", 0, 01777, kUser, Kind::kRegular, true},
      {"another user's device", 0, 01777, kOther, Kind::kDevice, true},
      {"in a folder that is not sticky", 0, 0777, kOther, Kind::kRegular, true},
      {"in a sticky folder only its owner writes", 0, 01775, kOther, Kind::kRegular, true},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(false);
    mem::addFolder("/tmp", c.folderOwner, c.folderMode);
    mem::addFile("/tmp/db", c.kind == Kind::kRegular ? kOld : "", c.fileOwner, 0666, c.kind);
    SaveResult result = replaceFileContents("/tmp/db", kNew);
    EXPECT_EQ(result.status, c.written ? SaveStatus::kSaved : SaveStatus::kCannotOpen);
    EXPECT_EQ(result.systemError, c.written ? 0 : EACCES);
    EXPECT_EQ(mem::facts("/tmp/db")->bytes == kNew, c.written);
  }
}

// Temporary names another user took are passed over; when all are taken,
// the save fails rather than writing in place.
TEST(SaveRules, TakenTemporaryNamesNeitherStopNorDivertASave) {
  prepare(false);
  mem::setUnnamedFiles(false);
  mem::failCall(Call::kCreateTemporary, EEXIST, 2);
  mem::failCall(Call::kCreateTemporary, EEXIST, 3);
  std::uint64_t before = inodeOf("/home/db");
  ASSERT_EQ(replaceFileContents("/home/db", kNew).status, SaveStatus::kSaved);
  EXPECT_NE(inodeOf("/home/db"), before);

  prepare(false);
  mem::setUnnamedFiles(false);
  for (int nth = 2; nth <= 17; ++nth) {
    mem::failCall(Call::kCreateTemporary, EEXIST, nth);
  }
  SaveResult result = replaceFileContents("/home/db", kNew);
  EXPECT_EQ(result.status, SaveStatus::kWriteFailed);
  EXPECT_EQ(result.systemError, EEXIST);
  EXPECT_EQ(heldAt("/home/db"), Held::kOldFile);
}

// Several classes saved together in /home: two that exist (a, b) and one
// new (c), each with its own new image.
const std::string kNewA = image(5, 70, 'a');
const std::string kNewB = image(6, 80, 'b');
const std::string kNewC = image(7, 90, 'c');
const std::vector<FileImage> kClasses = {
    {"/home/a", kNewA, {}}, {"/home/b", kNewB, {}}, {"/home/c", kNewC, {}}};
const std::vector<std::string> kOldNames = {"a", "b", "db"};

void prepareClasses() {
  prepare(false);
  mem::addFile("/home/a", kOld, kUser, 0640);
  mem::addFile("/home/b", kOld, kUser, 0640);
}

// What each class holds: true when new, false when old (for c: missing);
// nothing when it is neither, byte for byte.
std::optional<bool> isNew(const std::optional<std::string>& bytes, const FileImage& file) {
  if (bytes == file.image) {
    return true;
  }
  bool old = file.name == "/home/c" ? !bytes.has_value() : bytes == kOld;
  return old ? std::optional(false) : std::nullopt;
}

bool isTemporary(const std::string& name) { return name.rfind(".gradebook-", 0) == 0; }

// Every call of saving the classes together fails in turn, with each kind of
// error: a failure before the last step leaves every class old and no new
// file behind; one in the last step leaves that class old, the others new.
TEST(SaveTogetherRules, AFailedStepLeavesEveryClassOldOrOnlyThatClass) {
  prepareClasses();
  ASSERT_EQ(replaceFilesTogether(kClasses).unprepared, FilesResult::kAllPrepared);
  const std::vector<Call> calls = mem::calls();
  for (int error : {EIO, ENOSPC, EACCES}) {
    for (std::size_t at = 0; at < calls.size(); ++at) {
      int nth = static_cast<int>(std::count(
          calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(at) + 1, calls[at]));
      SCOPED_TRACE("call " + std::to_string(at + 1) + " failing with " + std::strerror(error));
      prepareClasses();
      mem::failCall(calls[at], error, nth);
      FilesResult result = replaceFilesTogether(kClasses);
      std::vector<std::string> names = mem::names("/home");
      EXPECT_TRUE(std::none_of(names.begin(), names.end(), isTemporary)) << "one was left";
      for (std::size_t i = 0; i < kClasses.size(); ++i) {
        SCOPED_TRACE(kClasses[i].name);
        std::optional<mem::FileFacts> now = mem::facts(kClasses[i].name);
        std::optional<bool> fresh =
            isNew(now ? std::optional(now->bytes) : std::nullopt, kClasses[i]);
        ASSERT_TRUE(fresh.has_value()) << "neither old nor new";
        bool expected = result.unprepared == FilesResult::kAllPrepared &&
                        result.commits[i].status == SaveStatus::kSaved;
        EXPECT_EQ(*fresh, expected);
      }
      if (result.unprepared != FilesResult::kAllPrepared) {
        EXPECT_EQ(names, kOldNames);
        EXPECT_NE(result.prepare.status, PrepareStatus::kPrepared);
      }
    }
  }
}

// Stopped at any call, the classes are each old or new, whole; and while
// any is new, every class still old has its new file ready beside it,
// synced: nothing was put in place before all were prepared.
TEST(SaveTogetherRules, AStopAtAnyCallPutsNothingInPlaceBeforeAllAreReady) {
  prepareClasses();
  ASSERT_EQ(replaceFilesTogether(kClasses).unprepared, FilesResult::kAllPrepared);
  auto steps = static_cast<int>(mem::calls().size());
  for (int stop = 1; stop <= steps + 1; ++stop) {
    SCOPED_TRACE("stopped at call " + std::to_string(stop));
    prepareClasses();
    mem::stopAt(stop);
    (void)replaceFilesTogether(kClasses);
    std::vector<std::string> ready;
    for (const auto& [name, bytes] : mem::durableFiles("/home")) {
      if (isTemporary(name)) {
        ready.push_back(bytes);
      }
    }
    std::vector<bool> held;
    for (const FileImage& file : kClasses) {
      std::optional<bool> fresh = isNew(mem::durableContents(file.name), file);
      ASSERT_TRUE(fresh.has_value()) << file.name << " is neither old nor new";
      held.push_back(*fresh);
    }
    if (std::find(held.begin(), held.end(), true) != held.end()) {
      for (std::size_t i = 0; i < kClasses.size(); ++i) {
        EXPECT_TRUE(held[i] || std::count(ready.begin(), ready.end(), kClasses[i].image) == 1)
            << kClasses[i].name << " is old, and its new file was not ready";
      }
    }
  }
}

struct InPlaceOnly {
  const char* what;
  void (*make)();
};

// A class whose file a save would write in place (or that is no regular
// file) cannot be prepared beside its name: nothing is saved, no class
// changes, and no new file is left.
TEST(SaveTogetherRules, AClassThatOnlyAnInPlaceWriteCouldSaveStopsThemAll) {
  const InPlaceOnly cases[] = {
      {"other hard links", [] { mem::addHardLink("/home/b", "/home/b2"); }},
      {"another owner's", [] { mem::addFile("/home/b", kOld, kOther, 0666); }},
      {"a device", [] { mem::addFile("/home/b", "", kUser, 0666, Kind::kDevice); }},
      {"a folder that refuses the new file",
       [] { mem::failCall(Call::kCreateTemporary, EACCES, 2); }},
  };
  for (const InPlaceOnly& c : cases) {
    SCOPED_TRACE(c.what);
    prepareClasses();
    c.make();
    std::vector<std::string> before = mem::names("/home");
    std::optional<mem::FileFacts> b = mem::facts("/home/b");
    FilesResult result = replaceFilesTogether(kClasses);
    EXPECT_EQ(result.unprepared, 1U);
    EXPECT_EQ(result.prepare.status, PrepareStatus::kInPlaceOnly);
    EXPECT_EQ(mem::names("/home"), before);
    EXPECT_EQ(mem::facts("/home/a")->bytes, kOld);
    EXPECT_EQ(mem::facts("/home/b")->bytes, b->bytes);
    EXPECT_TRUE(result.commits.empty());
  }
}

// A class that was to be new and is found under its name when it is
// prepared (made meanwhile by another program) stops them all, and no file
// changes; one still missing is saved.
TEST(SaveTogetherRules, AClassMadeMeanwhileUnderANewNameStopsThemAll) {
  prepareClasses();
  std::vector<FileImage> classes = kClasses;
  classes[2].expected.seen = FileSighting::Seen::kMissing;
  mem::addFile("/home/c", kOld, kUser, 0640);
  std::vector<std::string> before = mem::names("/home");
  FilesResult result = replaceFilesTogether(classes);
  EXPECT_EQ(result.unprepared, 2U);
  EXPECT_EQ(result.prepare.status, PrepareStatus::kChangedSince);
  EXPECT_EQ(mem::names("/home"), before);
  for (const char* name : {"/home/a", "/home/b", "/home/c"}) {
    EXPECT_EQ(mem::facts(name)->bytes, kOld) << name;
  }

  prepareClasses();
  FilesResult saved = replaceFilesTogether(classes);
  EXPECT_EQ(saved.unprepared, FilesResult::kAllPrepared);
  EXPECT_EQ(mem::facts("/home/c")->bytes, kNewC);
}

// A prepared file that is let go uncommitted is removed, and the old one
// never changed; a commit puts it in place.
TEST(SaveTogetherRules, APreparedFileIsRemovedUnlessCommitted) {
  prepareClasses();
  {
    PreparedFile prepared;
    ASSERT_EQ(prepareFileContents("/home/a", kNewA, prepared).status, PrepareStatus::kPrepared);
    EXPECT_TRUE(prepared.pending());
    EXPECT_EQ(mem::names("/home").size(), kOldNames.size() + 1) << "no new file beside";
    PreparedFile moved = std::move(prepared);
    EXPECT_FALSE(prepared.pending());
  }
  EXPECT_EQ(mem::names("/home"), kOldNames);
  EXPECT_EQ(mem::facts("/home/a")->bytes, kOld);
  PreparedFile prepared;
  ASSERT_EQ(prepareFileContents("/home/a", kNewA, prepared).status, PrepareStatus::kPrepared);
  EXPECT_EQ(prepared.commit().status, SaveStatus::kSaved);
  EXPECT_FALSE(prepared.pending());
  EXPECT_EQ(mem::facts("/home/a")->bytes, kNewA);
  EXPECT_EQ(mem::names("/home"), kOldNames);
}

}  // namespace
