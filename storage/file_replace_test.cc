// Replacing a file's contents without ever leaving it half written, and
// saves as another local user and a failing disk would meet them: other
// users trying to read or redirect a save, crashes at each step of a save
// (strace kills the program at a chosen syscall), and file systems that
// refuse a step (strace makes the syscall fail).

#include "storage/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "storage/database_file.h"
#include "tests/support/big5.h"
#include "tests/support/child_process.h"
#include "tests/support/database_image.h"
#include "tests/support/dialogue.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/traced_run.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::set<std::string> entriesOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

mode_t permissionsOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Replaces the file's contents in a child that has left root for nobody:
// the save's status, kCouldNotDropPrivileges, or nothing when the child did
// not end.
std::optional<int> saveAsNobody(const std::string& name, std::string_view image) {
  return runInChild([&] {
    if (!dropRootPrivileges()) {
      return kCouldNotDropPrivileges;
    }
    return static_cast<int>(replaceFileContents(name, image).status);
  });
}

// What a shell command line printed, or nothing when it failed (such as a
// tool that is not installed, or a file system without ACLs).
std::optional<std::string> commandOutput(const std::string& line) {
  FILE* pipe = ::popen((line + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::string output;
  char chunk[256];
  for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    output.append(chunk, got);
  }
  return ::pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

// The dialogue every traced run plays: open `db` (the example student),
// add Bob, save, quit. So the save turns kExampleImage into newImage().
const std::string kSaveDialogue = Dialogue().open("db").add("Bob", "B02").close().quit().input();
std::string newImage() {
  return le32(2) + kExampleImage.substr(4) + studentRecord("Bob", "B02", {});
}

enum class Outcome { kOld, kNew, kDamaged, kOther };

const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kOld:
      return "old";
    case Outcome::kNew:
      return "new";
    case Outcome::kDamaged:
      return "damaged";
    case Outcome::kOther:
      break;
  }
  return "other";
}

// What a crash or a failure left at `path`, as the next load sees it.
Outcome outcomeAt(const std::string& path, std::string_view oldImage) {
  std::string bytes = readFile(path);
  if (bytes == oldImage) {
    return Outcome::kOld;
  }
  if (bytes == newImage()) {
    return Outcome::kNew;
  }
  StudentList students;
  return readDatabaseFile(path, 100, students).status == LoadStatus::kDamaged ? Outcome::kDamaged
                                                                              : Outcome::kOther;
}

bool killedBySigkill(const TracedRunResult& run) {
  return WIFSIGNALED(run.waitStatus) && WTERMSIG(run.waitStatus) == SIGKILL;
}

class ReplaceFile : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return folder_.file(name); }
  std::set<std::string> entries() const { return entriesOf(folder_.path()); }

  ScratchFolder folder_;
};

TEST_F(ReplaceFile, NewFileIsCreatedAsAnOrdinaryWritableFile) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(replaceFileContents(path("new.db"), kExampleImage).status, SaveStatus::kSaved);
  EXPECT_EQ(readFile(path("new.db")), kExampleImage);
  EXPECT_EQ(permissionsOf(path("new.db")), 0666 & ~mask);
  EXPECT_EQ(entries(), std::set<std::string>{"new.db"});
}

TEST_F(ReplaceFile, ReplacingALongerFileLeavesNoOldByte) {
  writeFile(path("db"), std::string(4096, 'x'));
  ASSERT_EQ(replaceFileContents(path("db"), kExampleImage).status, SaveStatus::kSaved);
  EXPECT_EQ(readFile(path("db")), kExampleImage);
  EXPECT_EQ(entries(), std::set<std::string>{"db"});
}

TEST_F(ReplaceFile, PermissionBitsAreKept) {
  writeFile(path("db"), "old");
  ASSERT_EQ(::chmod(path("db").c_str(), 0640), 0);
  ASSERT_EQ(replaceFileContents(path("db"), kExampleImage).status, SaveStatus::kSaved);
  EXPECT_EQ(permissionsOf(path("db")), 0640U);
}

TEST_F(ReplaceFile, SymlinkKeepsPointingAtTheReplacedFile) {
  std::filesystem::create_directory(path("data"));
  writeFile(path("data/real.db"), std::string(100, 'x'));
  std::filesystem::create_symlink("data/real.db", path("link.db"));

  ASSERT_EQ(replaceFileContents(path("link.db"), kExampleImage).status, SaveStatus::kSaved);
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.db")));
  EXPECT_EQ(std::filesystem::read_symlink(path("link.db")), "data/real.db");
  EXPECT_EQ(readFile(path("data/real.db")), kExampleImage);
  EXPECT_EQ(entries(), (std::set<std::string>{"data", "link.db"}));
  EXPECT_EQ(entriesOf(path("data")), std::set<std::string>{"real.db"});
}

TEST_F(ReplaceFile, SymlinkToAFileNotYetMadeCreatesItsTarget) {
  std::filesystem::create_symlink("later.db", path("link.db"));
  ASSERT_EQ(replaceFileContents(path("link.db"), kExampleImage).status, SaveStatus::kSaved);
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.db")));
  EXPECT_EQ(readFile(path("later.db")), kExampleImage);
  EXPECT_EQ(entries(), (std::set<std::string>{"later.db", "link.db"}));
}

TEST_F(ReplaceFile, NamesThatCannotBeOpenedAreRefusedAndNothingIsMade) {
  std::filesystem::create_directory(path("folder"));
  for (const char* name : {"missing/db", "folder", "folder/"}) {
    EXPECT_EQ(replaceFileContents(path(name), kExampleImage).status, SaveStatus::kCannotOpen)
        << name;
    EXPECT_EQ(entries(), std::set<std::string>{"folder"}) << name;
    EXPECT_TRUE(entriesOf(path("folder")).empty()) << name;
  }
}

// Root ignores permission bits, so the check runs as nobody. The folder is
// writable to everyone: a rename over the read-only file would succeed.
TEST_F(ReplaceFile, ReadOnlyFileIsRefusedEvenInAWritableFolder) {
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
  writeFile(path("db"), kExampleImage);
  ASSERT_EQ(::chmod(path("db").c_str(), 0444), 0);

  auto status = saveAsNobody(path("db"), "new contents");
  ASSERT_TRUE(status);
  if (*status == kCouldNotDropPrivileges) {
    GTEST_SKIP() << "cannot run as nobody here";
  }
  EXPECT_EQ(*status, static_cast<int>(SaveStatus::kCannotOpen));
  EXPECT_EQ(readFile(path("db")), kExampleImage);
  EXPECT_EQ(permissionsOf(path("db")), 0444U);
  EXPECT_EQ(entries(), std::set<std::string>{"db"});
}

// In a folder where no temporary file can be made, a writable file is
// written in place; a write that cannot fit must still not cost a byte.
TEST_F(ReplaceFile, FileInAClosedFolderIsWrittenInPlaceButNeverHalfWritten) {
  writeFile(path("db"), kExampleImage);
  ASSERT_EQ(::chmod(path("db").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0555), 0);
  const std::string bigImage = le32(1) + studentRecord(std::string(4096, 'n'), "1", {});

  auto saveAsNobody = [&](std::string_view image) {
    return runInChild([&] {
      if (!dropRootPrivileges()) {
        return kCouldNotDropPrivileges;
      }
      rlimit limit{1024, 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
      return static_cast<int>(replaceFileContents(path("db"), image).status);
    });
  };
  auto failed = saveAsNobody(bigImage);
  const std::string afterFailure = readFile(path("db"));
  auto saved = saveAsNobody(std::string(4, '\0'));
  ::chmod(folder_.path().c_str(), 0755);
  ASSERT_TRUE(failed && saved);
  if (*failed == kCouldNotDropPrivileges) {
    GTEST_SKIP() << "cannot run as nobody here";
  }
  EXPECT_EQ(*failed, static_cast<int>(SaveStatus::kWriteFailed));
  EXPECT_EQ(afterFailure, kExampleImage);
  EXPECT_EQ(*saved, static_cast<int>(SaveStatus::kSaved));
  EXPECT_EQ(readFile(path("db")), std::string(4, '\0')) << "a smaller image leaves no old byte";
  EXPECT_EQ(entries(), std::set<std::string>{"db"});
}

TEST_F(ReplaceFile, EveryHardLinkSeesTheNewContents) {
  writeFile(path("db"), std::string(100, 'x'));
  ASSERT_EQ(::link(path("db").c_str(), path("other").c_str()), 0);
  ASSERT_EQ(replaceFileContents(path("db"), kExampleImage).status, SaveStatus::kSaved);
  EXPECT_EQ(readFile(path("db")), kExampleImage);
  EXPECT_EQ(readFile(path("other")), kExampleImage);
  EXPECT_EQ(entries(), (std::set<std::string>{"db", "other"}));
}

// A sticky folder lets nobody write root's 0666 file but not rename over it;
// the save must still succeed, and the file must stay root's.
TEST_F(ReplaceFile, AnotherUsersWritableFileIsSavedAndKeepsItsOwner) {
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
  std::filesystem::create_directory(path("shared"));
  ASSERT_EQ(::chmod(path("shared").c_str(), 01777), 0);
  writeFile(path("shared/db"), std::string(100, 'x'));
  ASSERT_EQ(::chmod(path("shared/db").c_str(), 0666), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path("shared/db").c_str(), &before), 0);

  auto status = runInChild([&] {
    if (::geteuid() != 0 || !dropRootPrivileges()) {
      return kCouldNotDropPrivileges;
    }
    return static_cast<int>(replaceFileContents(path("shared/db"), kExampleImage).status);
  });
  ASSERT_TRUE(status);
  if (*status == kCouldNotDropPrivileges) {
    GTEST_SKIP() << "needs root, to save as nobody a file that root owns";
  }
  EXPECT_EQ(*status, static_cast<int>(SaveStatus::kSaved));
  EXPECT_EQ(readFile(path("shared/db")), kExampleImage);
  struct stat after {};
  ASSERT_EQ(::stat(path("shared/db").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(entriesOf(path("shared")), std::set<std::string>{"db"});
}

TEST_F(ReplaceFile, FifoWithAReaderIsWrittenInPlace) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0666), 0);
  int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(replaceFileContents(path("fifo"), kExampleImage).status, SaveStatus::kSaved);
  std::string received(64, '\0');
  ssize_t got = ::read(reader, received.data(), received.size());
  ::close(reader);
  received.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  EXPECT_EQ(received, kExampleImage);
  EXPECT_TRUE(std::filesystem::is_fifo(path("fifo")));
  EXPECT_EQ(entries(), std::set<std::string>{"fifo"});
}

TEST_F(ReplaceFile, FifoWithoutAReaderCannotBeOpenedAndDoesNotWait) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0666), 0);
  auto status = runInChild(
      [&] { return static_cast<int>(replaceFileContents(path("fifo"), kExampleImage).status); },
      std::chrono::seconds(5));
  ASSERT_TRUE(status) << "saving to a FIFO without a reader hung";
  EXPECT_EQ(*status, static_cast<int>(SaveStatus::kCannotOpen));
  EXPECT_EQ(entries(), std::set<std::string>{"fifo"});
}

// As root the check uses a null device made in the scratch folder, so that a
// fault could never replace the system's /dev/null.
TEST_F(ReplaceFile, NullDeviceIsWrittenInPlace) {
  std::string device = "/dev/null";
  if (::geteuid() == 0) {
    device = path("null");
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      GTEST_SKIP() << "cannot make a device node here";
    }
  }
  EXPECT_EQ(replaceFileContents(device, kExampleImage).status, SaveStatus::kSaved);
  EXPECT_TRUE(std::filesystem::is_character_file(device));
  EXPECT_EQ(entries(), ::geteuid() == 0 ? std::set<std::string>{"null"} : std::set<std::string>{});
}

class SaveUnderAttack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root, to act as two users";
    }
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
  }
  std::string path(std::string_view name) const { return folder_.file(name); }

  ScratchFolder folder_;
};

// Another user opens every file that appears in the folder while the save
// runs slowly (each step delayed); it must never get one open, even with
// the saver's umask at 000.
TEST_F(SaveUnderAttack, NoOtherUserCanOpenTheNewContentsWhileTheyAreWritten) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  writeFile(path("db"), kExampleImage);
  ASSERT_EQ(::chmod(path("db").c_str(), 0600), 0);
  int stop[2];
  ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
  pid_t attacker = ::fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) {
    ::close(stop[1]);
    if (!dropRootPrivileges()) {
      _exit(kCouldNotDropPrivileges);
    }
    int opened = 0;
    pollfd done{stop[0], POLLIN, 0};
    while (::poll(&done, 1, 0) == 0) {
      DIR* folder = ::opendir(folder_.path().c_str());
      for (dirent* entry = folder ? ::readdir(folder) : nullptr; entry != nullptr;
           entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "db") {
          continue;
        }
        for (int mode : {O_RDONLY, O_WRONLY}) {
          int fd = ::open(path(name).c_str(), mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) {
            ++opened;
            ::close(fd);
          }
        }
      }
      if (folder != nullptr) {
        ::closedir(folder);
      }
    }
    _exit(opened > 0 ? 1 : 0);
  }
  ::close(stop[0]);
  TracedRunOptions options;
  options.umask = 0;
  options.faults = {
      "inject=fchown,fchmod,write,fsync,linkat,rename,renameat,renameat2:delay_enter=30000"};
  auto run = runTraced(kSaveDialogue, folder_.path(), options);
  ::close(stop[1]);
  int attackerStatus = 0;
  ::waitpid(attacker, &attackerStatus, 0);
  ASSERT_TRUE(run && !run->timedOut);
  ASSERT_TRUE(WIFEXITED(attackerStatus));
  ASSERT_NE(WEXITSTATUS(attackerStatus), kCouldNotDropPrivileges);
  EXPECT_EQ(WEXITSTATUS(attackerStatus), 0) << "another user opened a file of the save";
  EXPECT_EQ(readFile(path("db")), newImage());
  EXPECT_EQ(statOf(path("db")).st_mode & 07777, 0600U);
  EXPECT_EQ(entriesOf(folder_.path()), std::set<std::string>{"db"});
}

// In a sticky folder that everyone may write, a link is followed only when
// it belongs to the folder's owner or to the saving user (here root), as
// the kernel's protected_symlinks does.
TEST_F(SaveUnderAttack, LinksArePlantedInASharedFolderInVain) {
  for (const char* folder : {"shared", "plain", "private"}) {
    std::filesystem::create_directory(path(folder));
  }
  ASSERT_EQ(::chmod(path("shared").c_str(), 01777), 0);
  ASSERT_EQ(::chmod(path("plain").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(path("private").c_str(), 0700), 0);
  struct Case {
    const char* what;
    const char* link;
    const char* target;  // as the link names it
    uid_t owner;
    const char* saved;    // the name the save is given
    const char* reached;  // the file it leads to, from the scratch folder
    bool followed;
  };
  const Case cases[] = {
      {"another user's link to a root-only file", "shared/class.db", "../secret1", kNobody,
       "shared/class.db", "secret1", false},
      {"another user's dangling link", "shared/new.db", "../planted.db", kNobody, "shared/new.db",
       "planted.db", false},
      {"another user's link to a root-only folder", "shared/dir", "../private", kNobody,
       "shared/dir/secret4", "private/secret4", false},
      {"root's own link", "shared/own.db", "../secret2", 0, "shared/own.db", "secret2", true},
      {"another user's link in a folder without the sticky bit", "plain/class.db", "../secret3",
       kNobody, "plain/class.db", "secret3", true},
      {"root's link to another user's link", "shared/chain.db", "class.db", 0, "shared/chain.db",
       "secret1", false},
  };
  for (const Case& c : cases) {
    if (std::string(c.reached) != "planted.db" && !std::filesystem::exists(path(c.reached))) {
      writeFile(path(c.reached), "secret");
      ASSERT_EQ(::chmod(path(c.reached).c_str(), 0600), 0);
    }
    ASSERT_EQ(::symlink(c.target, path(c.link).c_str()), 0) << c.what;
    ASSERT_EQ(::lchown(path(c.link).c_str(), c.owner, c.owner), 0) << c.what;
  }
  for (const Case& c : cases) {
    SaveStatus status = replaceFileContents(path(c.saved), kExampleImage).status;
    EXPECT_EQ(status, c.followed ? SaveStatus::kSaved : SaveStatus::kCannotOpen) << c.what;
    EXPECT_TRUE(std::filesystem::is_symlink(path(c.link))) << c.what;
    EXPECT_EQ(readFile(path(c.reached)) == kExampleImage, c.followed) << c.what;
  }
  EXPECT_EQ(readFile(path("secret1")), "secret");
  EXPECT_EQ(readFile(path("private/secret4")), "secret");
  EXPECT_FALSE(std::filesystem::exists(path("planted.db")));
  EXPECT_EQ(entriesOf(path("shared")),
            (std::set<std::string>{"chain.db", "class.db", "dir", "new.db", "own.db"}));
  EXPECT_EQ(entriesOf(path("private")), std::set<std::string>{"secret4"});
}

// In a sticky folder that everyone may write, a regular file or FIFO that
// another user planted under the name before the save is not written, as
// the kernel's protected_regular and protected_fifos would refuse to open
// it: only one of the saving user (here root) or of the folder's owner is.
TEST_F(SaveUnderAttack, FilesPlantedInASharedFolderGetNothing) {
  for (const char* folder : {"shared", "theirs", "plain"}) {
    std::filesystem::create_directory(path(folder));
  }
  ASSERT_EQ(::chmod(path("shared").c_str(), 01777), 0);
  ASSERT_EQ(::chmod(path("theirs").c_str(), 01777), 0);
  ASSERT_EQ(::chown(path("theirs").c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(::chmod(path("plain").c_str(), 0777), 0);
  struct Case {
    const char* what;
    const char* name;
    bool fifo;
    uid_t owner;
    bool written;
  };
  const Case cases[] = {
      {"another user's file in a shared folder", "shared/class.db", false, kNobody, false},
      {"another user's FIFO in a shared folder", "shared/pipe.db", true, kNobody, false},
      {"root's own file in a shared folder", "shared/own.db", false, 0, true},
      {"root's own FIFO in a shared folder", "shared/ownpipe.db", true, 0, true},
      {"the folder owner's file in a shared folder", "theirs/class.db", false, kNobody, true},
      {"the folder owner's FIFO in a shared folder", "theirs/pipe.db", true, kNobody, true},
      {"another user's file in a folder without the sticky bit", "plain/class.db", false, kNobody,
       true},
      {"another user's FIFO in a folder without the sticky bit", "plain/pipe.db", true, kNobody,
       true},
  };
  for (const Case& c : cases) {
    std::string name = path(c.name);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0) << c.what;
    } else {
      writeFile(name, "");
    }
    ASSERT_EQ(::chmod(name.c_str(), 0666), 0) << c.what;
    ASSERT_EQ(::chown(name.c_str(), c.owner, c.owner), 0) << c.what;
    // A FIFO is written only while someone reads it.
    int reader = c.fifo ? ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    ASSERT_TRUE(!c.fifo || reader >= 0) << c.what;
    SaveResult result = replaceFileContents(name, kExampleImage);
    EXPECT_EQ(result.status, c.written ? SaveStatus::kSaved : SaveStatus::kCannotOpen) << c.what;
    EXPECT_EQ(result.systemError, c.written ? 0 : EACCES) << c.what;
    std::string received;
    if (c.fifo) {
      char buffer[256];
      ssize_t got = ::read(reader, buffer, sizeof buffer);
      received.assign(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
      ::close(reader);
    } else {
      received = readFile(name);
    }
    EXPECT_EQ(received, c.written ? kExampleImage : "") << c.what;
    struct stat after = statOf(name);
    EXPECT_EQ(after.st_uid, c.owner) << c.what;
    EXPECT_EQ(S_ISFIFO(after.st_mode), c.fifo) << c.what;
  }
}

// Another user takes the temporary names the save would once have used:
// the save must neither fail nor fall back to writing in place.
TEST_F(SaveUnderAttack, TakenTemporaryNamesNeitherStopNorDivertASave) {
  writeFile(path("db"), kExampleImage);
  auto status = runInChild([&] {
    for (int n = 0; n < 100; ++n) {
      std::string taken =
          path(".gradebook-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp");
      writeFile(taken, "");
      if (::chown(taken.c_str(), kNobody, kNogroup) != 0) {
        return 100;
      }
    }
    struct stat before {};
    struct stat after {};
    ::stat(path("db").c_str(), &before);
    SaveStatus replaced = replaceFileContents(path("db"), newImage()).status;
    ::stat(path("db").c_str(), &after);
    SaveStatus created = replaceFileContents(path("new.db"), newImage()).status;
    if (replaced != SaveStatus::kSaved || created != SaveStatus::kSaved) {
      return 1;
    }
    return before.st_ino == after.st_ino ? 2 : 0;  // written in place: not replaced
  });
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 1) << "a save failed";
  EXPECT_NE(*status, 2) << "the save fell back to writing in place";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(readFile(path("db")), newImage());
  EXPECT_EQ(readFile(path("new.db")), newImage());
}

// The saver may write the file but not give a new file its group: the file
// is written in place and keeps its group, so colleagues keep their access.
TEST_F(SaveUnderAttack, AGroupTheSaverCannotGiveIsKeptByWritingInPlace) {
  ASSERT_EQ(::chown(folder_.path().c_str(), kNobody, kNogroup), 0);
  writeFile(path("db"), kExampleImage);
  ASSERT_EQ(::chown(path("db").c_str(), kNobody, 0), 0);
  ASSERT_EQ(::chmod(path("db").c_str(), 0660), 0);
  auto status = saveAsNobody(path("db"), newImage());
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, static_cast<int>(SaveStatus::kSaved));
  EXPECT_EQ(readFile(path("db")), newImage());
  struct stat after = statOf(path("db"));
  EXPECT_EQ(after.st_gid, 0U) << "the group was lost";
  EXPECT_EQ(after.st_uid, kNobody);
  EXPECT_EQ(after.st_mode & 07777, 0660U);
  EXPECT_EQ(entriesOf(folder_.path()), std::set<std::string>{"db"});
}

// The saver may write the file but not give a new file one of its extended
// attributes (a security.* one needs root to set): the file is written in
// place and keeps it, never replaced by a file without it.
TEST_F(SaveUnderAttack, AnAttributeTheSaverCannotGiveIsKeptByWritingInPlace) {
  ASSERT_EQ(::chown(folder_.path().c_str(), kNobody, kNogroup), 0);
  writeFile(path("db"), kExampleImage);
  ASSERT_EQ(::chown(path("db").c_str(), kNobody, kNogroup), 0);
  if (::setxattr(path("db").c_str(), "security.gradebook", "label", 5, 0) != 0) {
    GTEST_SKIP() << "no security attributes on this file system";
  }
  ino_t before = statOf(path("db")).st_ino;
  auto status = saveAsNobody(path("db"), newImage());
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, static_cast<int>(SaveStatus::kSaved));
  EXPECT_EQ(readFile(path("db")), newImage());
  EXPECT_EQ(statOf(path("db")).st_ino, before) << "replaced, not written in place";
  char value[16] = {};
  EXPECT_EQ(::getxattr(path("db").c_str(), "security.gradebook", value, sizeof value), 5);
  EXPECT_STREQ(value, "label");
  EXPECT_EQ(entriesOf(folder_.path()), std::set<std::string>{"db"});
}

// A file replaced through a new file keeps its ACL and extended attributes
// exactly as getfacl and getfattr show them: no entry lost, the group bits
// still the ACL's mask, and no entry added from the folder's default ACL.
TEST(SaveAttributes, TheAclAndExtendedAttributesAreKept) {
  struct Case {
    const char* what;
    const char* setUp;  // a command line run in the case's folder
  };
  const Case cases[] = {
      {"a named user's entry and a user attribute",
       "setfacl -m u:65534:rw db && setfattr -n user.note -v keep db"},
      {"a mask narrower than a named group's entry", "setfacl -m g:65534:rwx,m::r db"},
      {"no ACL, in a folder whose default ACL a new file would get", "setfacl -d -m u:65534:rwx ."},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder.file("case"));
    std::filesystem::create_directory(folder.file("case"));
    const std::string db = folder.file("case/db");
    writeFile(db, kExampleImage);
    ASSERT_EQ(::chmod(db.c_str(), 0640), 0);
    if (!commandOutput("cd '" + folder.file("case") + "' && " + c.setUp)) {
      GTEST_SKIP() << "setfacl or setfattr is missing, or the file system lacks ACLs";
    }
    const std::string show =
        "getfacl -n '" + db + "' && getfattr --absolute-names -d -m - '" + db + "'";
    std::optional<std::string> before = commandOutput(show);
    ASSERT_TRUE(before);
    ino_t inode = statOf(db).st_ino;
    ASSERT_EQ(replaceFileContents(db, newImage()).status, SaveStatus::kSaved);
    EXPECT_EQ(readFile(db), newImage());
    EXPECT_NE(statOf(db).st_ino, inode) << "written in place, not replaced";
    EXPECT_EQ(commandOutput(show), before);
    EXPECT_EQ(entriesOf(folder.file("case")), std::set<std::string>{"db"});
  }
}

// A tmpfs whose inodes are all used: the save cannot make its new file, and
// refuses rather than writing the file in place. The students stay in
// memory and are saved under another name outside it.
TEST(SaveResources, NoFreeInodeRefusesTheSaveAndLeavesTheFileWhole) {
  ScratchFolder folder;
  const std::string mounted = folder.file("full");
  std::filesystem::create_directory(mounted);
  if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "nr_inodes=8,size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mounted};
  writeFile(mounted + "/db", kExampleImage);
  for (int n = 0;; ++n) {
    int fd =
        ::open((mounted + "/f" + std::to_string(n)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
      ASSERT_EQ(errno, ENOSPC);
      break;
    }
    ::close(fd);
  }
  ino_t before = statOf(mounted + "/db").st_ino;
  ProgramResult run =
      runProgram(Dialogue()
                     .open("db")
                     .add("Bob", "B02")
                     .close("寫入 db 失敗, 原有檔案未被更動!!\n")
                     .open("../elsewhere.db", "無法開啟 ../elsewhere.db 讀取資料!!\n")
                     .close()
                     .quit()
                     .input(),
                 mounted);
  ASSERT_FALSE(run.timedOut);
  EXPECT_NE(run.output.find(big5Lines("寫入 db 失敗, 原有檔案未被更動!!\n")), std::string::npos)
      << "message missing";
  EXPECT_EQ(readFile(mounted + "/db"), kExampleImage);
  EXPECT_EQ(statOf(mounted + "/db").st_ino, before);
  EXPECT_EQ(readFile(folder.file("elsewhere.db")), newImage());
}

// Under a file-size limit (ulimit -f 4) that the new contents exceed, a save
// fails before any old byte changes: a file replaced through a new one, and
// a hard-linked 5 KB file written in place, whose room is already there.
// Either way the failure reports the error a write past the limit gets.
TEST(SaveResources, AFileSizeLimitNeverCostsAByte) {
  const std::string oldImage = [] {
    std::string image = le32(1) + studentRecord(std::string(4500, 'n'), "A01", {});
    return image + std::string(5120 - image.size(), 'x');  // the load ignores the tail
  }();
  for (bool hardLinked : {false, true}) {
    SCOPED_TRACE(hardLinked ? "in place" : "replaced");
    ScratchFolder folder;
    writeFile(folder.file("db"), oldImage);
    if (hardLinked) {
      ASSERT_EQ(::link(folder.file("db").c_str(), folder.file("other").c_str()), 0);
    }
    ProgramResult run = runProgram(kSaveDialogue, folder.path(), 4096);
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(WIFEXITED(run.exitStatus)) << "killed by signal " << WTERMSIG(run.exitStatus);
    EXPECT_NE(run.output.find(big5Lines("寫入 db 失敗, 原有檔案未被更動!!\n")), std::string::npos)
        << "message missing";
    EXPECT_TRUE(readFile(folder.file("db")) == oldImage) << "the old file changed";
    auto error = runInChild([&] {
      rlimit limit{4096, 4096};
      std::signal(SIGXFSZ, SIG_IGN);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return -1;
      }
      SaveResult result = replaceFileContents(folder.file("db"), oldImage + newImage());
      return result.status == SaveStatus::kWriteFailed ? result.systemError : -2;
    });
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(readFile(folder.file("db")) == oldImage) << "the old file changed";
    std::set<std::string> expected = {"db"};
    if (hardLinked) {
      expected.insert("other");
    }
    EXPECT_EQ(entriesOf(folder.path()), expected);
  }
}

// The name is walked one folder at a time: "..", "." and doubled slashes
// mean what they mean to the kernel, and a name that ends at a folder is
// refused.
TEST(SaveNames, FoldersAreWalkedAsTheKernelWould) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder.file("sub/deeper"));
  struct Case {
    const char* name;
    const char* written;  // the file that gets the image; empty when refused
    int error;            // the system's error a refusal reports
  };
  const Case cases[] = {
      {"sub/../one.db", "one.db", 0},
      {"./sub//two.db", "sub/two.db", 0},
      {"sub/./deeper/../three.db", "sub/three.db", 0},
      {"sub/..", "", EISDIR},
      {"sub/.", "", EISDIR},
      {"missing/../four.db", "", ENOENT},
      {"sub/deeper/", "", EISDIR},
  };
  for (const Case& c : cases) {
    SaveResult result = replaceFileContents(folder.file(c.name), kExampleImage);
    if (*c.written == '\0') {
      EXPECT_EQ(result.status, SaveStatus::kCannotOpen) << c.name;
    } else {
      EXPECT_EQ(result.status, SaveStatus::kSaved) << c.name;
      EXPECT_EQ(readFile(folder.file(c.written)), kExampleImage) << c.name;
    }
    EXPECT_EQ(result.systemError, c.error) << c.name;
  }
  EXPECT_EQ(entriesOf(folder.path()), (std::set<std::string>{"one.db", "sub"}));
  EXPECT_EQ(entriesOf(folder.file("sub")), (std::set<std::string>{"deeper", "three.db", "two.db"}));
}

class SaveCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!straceWorks()) {
      GTEST_SKIP() << "strace cannot trace here";
    }
  }
  std::string path(std::string_view name) const { return folder_.file(name); }

  ScratchFolder folder_;
};

// A save killed at any step leaves the old file or the new one, whole, and
// nothing else: the temporary file has no name until just before the
// rename. Killed between the two, it leaves a file known by its name.
TEST_F(SaveCrash, AKilledSaveLeavesAWholeFileAndNoTemporaryFile) {
  struct Case {
    const char* what;
    CallRole role;
  };
  const Case cases[] = {
      {"owner", CallRole::kNewFileOwner},     {"mode", CallRole::kNewFileMode},
      {"sync", CallRole::kNewFileSync},       {"link", CallRole::kNewFileLink},
      {"rename", CallRole::kReplacingRename},
  };
  const std::regex leftover(R"(\.gradebook-[0-9a-f]{16}\.tmp)");
  auto prepare = [&] {
    std::filesystem::remove_all(path("data"));
    std::filesystem::create_directory(path("data"));
    writeFile(path("data/db"), kExampleImage);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare();
    TracedRunOptions options;
    options.faults = faultsAt(c.role, "signal=KILL", kSaveDialogue, path("data"), options);
    ASSERT_EQ(options.faults.size(), 1U) << "the save never reached this step";
    prepare();
    auto run = runTraced(kSaveDialogue, path("data"), options);
    ASSERT_TRUE(run && !run->timedOut);
    Outcome outcome = outcomeAt(path("data/db"), kExampleImage);
    EXPECT_TRUE(outcome == Outcome::kOld || outcome == Outcome::kNew) << nameOf(outcome);
    std::set<std::string> entries = entriesOf(path("data"));
    entries.erase("db");
    if (c.role == CallRole::kReplacingRename) {
      EXPECT_LE(entries.size(), 1U);
      for (const std::string& name : entries) {
        EXPECT_TRUE(std::regex_match(name, leftover)) << name;
      }
    } else {
      EXPECT_TRUE(entries.empty()) << *entries.begin();
    }
  }
}

// A hard-linked file is written in place. Killed at each step, it is old
// until the first byte changes, marked unloadable until the last one is
// written, then new: never a silent mix of the two. The old file is longer
// than the new image (the load ignores its tail), so that the save also
// cuts it short.
TEST_F(SaveCrash, AKilledInPlaceSaveNeverLeavesAMixThatLoads) {
  const std::string oldImage = kExampleImage + std::string(100, 'x');
  struct Case {
    const char* what;
    CallRole role;
    Outcome outcome;
  };
  const Case cases[] = {
      {"reserve", CallRole::kInPlaceReserve, Outcome::kOld},
      {"mark", CallRole::kInPlaceMarkWrite, Outcome::kOld},
      {"mark's sync", CallRole::kInPlaceMarkSync, Outcome::kDamaged},
      {"body", CallRole::kInPlaceBodyWrite, Outcome::kDamaged},
      {"truncate", CallRole::kInPlaceTruncate, Outcome::kDamaged},
      {"body's sync", CallRole::kInPlaceBodySync, Outcome::kDamaged},
      {"count", CallRole::kInPlaceCountWrite, Outcome::kDamaged},
      {"last sync", CallRole::kInPlaceFileSync, Outcome::kNew},
  };
  auto prepare = [&] {
    writeFile(path("db"), oldImage);
    std::filesystem::remove(path("other"));
    ASSERT_EQ(::link(path("db").c_str(), path("other").c_str()), 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare();
    TracedRunOptions options;
    options.faults = faultsAt(c.role, "signal=KILL", kSaveDialogue, folder_.path(), options);
    ASSERT_EQ(options.faults.size(), 1U) << "the save never reached this step";
    prepare();
    auto run = runTraced(kSaveDialogue, folder_.path(), options);
    ASSERT_TRUE(run && !run->timedOut);
    EXPECT_TRUE(killedBySigkill(*run)) << "the save never reached this step";
    Outcome outcome = outcomeAt(path("db"), oldImage);
    EXPECT_EQ(outcome, c.outcome) << nameOf(outcome);
    EXPECT_EQ(readFile(path("other")), readFile(path("db")));
  }
}

// A syscall that fails: the message says whether the old file is whole,
// and the file is what the message says.
TEST_F(SaveCrash, AFailedStepIsReportedTruthfully) {
  const std::string untouched = big5Lines("寫入 db 失敗, 原有檔案未被更動!!\n");
  const std::string damaged = big5Lines("寫入 db 失敗, 檔案可能已損壞!!\n");
  struct Case {
    const char* what;
    bool hardLinked;
    bool onlyTheFile;   // the fault reaches only syscalls on the folder and the file
    const char* fault;  // strace's fault, or its action at the role's call
    std::optional<CallRole> role;
    long long limitFileSize;
    Outcome outcome;
    const std::string* message;
  };
  const Case cases[] = {
      {"in place without fallocate",
       true,
       true,
       "inject=fallocate:error=EOPNOTSUPP",
       {},
       -1,
       Outcome::kNew,
       nullptr},
      {"in place without fallocate on a full disk",
       true,
       true,
       "inject=fallocate:error=EOPNOTSUPP",
       {},
       40,
       Outcome::kOld,
       &untouched},
      {"in place on a full disk",
       true,
       true,
       "inject=fallocate:error=ENOSPC",
       {},
       -1,
       Outcome::kOld,
       &untouched},
      {"in place, the body's write fails", true, true, "error=EIO", CallRole::kInPlaceBodyWrite, -1,
       Outcome::kDamaged, &damaged},
      // The new file's descriptor names no path.
      {"replaced, the sync fails", false, false, "error=EIO", CallRole::kNewFileSync, -1,
       Outcome::kOld, &untouched},
      {"without unnamed files", false, true, "error=EOPNOTSUPP", CallRole::kNewFileOpen, -1,
       Outcome::kNew, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto prepare = [&] {
      for (const std::string& name : entriesOf(folder_.path())) {
        std::filesystem::remove(path(name));
      }
      writeFile(path("db"), kExampleImage);
      if (c.hardLinked) {
        ASSERT_EQ(::link(path("db").c_str(), path("other").c_str()), 0);
      }
    };
    prepare();
    TracedRunOptions options;
    if (c.onlyTheFile) {
      options.paths = {folder_.path(), path("db")};
    }
    options.faults = {c.fault};
    if (c.role) {
      options.faults = faultsAt(*c.role, c.fault, kSaveDialogue, folder_.path(), options);
      ASSERT_EQ(options.faults.size(), 1U) << "the save never reached this step";
      prepare();
    }
    options.limitFileSize = c.limitFileSize;
    auto run = runTraced(kSaveDialogue, folder_.path(), options);
    ASSERT_TRUE(run && !run->timedOut);
    Outcome outcome = outcomeAt(path("db"), kExampleImage);
    EXPECT_EQ(outcome, c.outcome) << nameOf(outcome);
    if (c.message != nullptr) {
      EXPECT_NE(run->output.find(*c.message), std::string::npos) << "message missing";
    } else {
      EXPECT_EQ(run->output.find(big5("失敗")), std::string::npos) << "a failure was reported";
    }
    std::set<std::string> expected = {"db"};
    if (c.hardLinked) {
      expected.insert("other");
    }
    EXPECT_EQ(entriesOf(folder_.path()), expected);
  }
}

// A step of making the new file fails for want of a resource (inodes or
// room, quota, descriptors, memory) or with an I/O error: the save is
// refused with the old file whole, never written in place instead. A step
// that the saver is not permitted still writes the file in place.
TEST_F(SaveCrash, AResourceErrorRefusesTheSaveRatherThanWritingInPlace) {
  const std::string untouched = big5Lines("寫入 db 失敗, 原有檔案未被更動!!\n");
  struct Step {
    const char* what;
    const char* syscall;  // every call of it, when not the role's call
    std::optional<CallRole> role;
    bool onlyTheFile;
    bool withAttribute;  // the old file has one
  };
  const Step steps[] = {
      {"making the new file", "", CallRole::kNewFileOpen, true, false},
      {"giving it the group", "fchown", {}, false, false},
      {"giving it the old file's attribute", "fsetxattr", {}, false, true},
  };
  struct Error {
    const char* name;
    bool refused;
  };
  const Error errors[] = {
      {"ENOSPC", true}, {"EDQUOT", true}, {"EMFILE", true},  {"ENFILE", true},
      {"ENOMEM", true}, {"EIO", true},    {"EACCES", false}, {"EPERM", false},
  };
  for (const Step& step : steps) {
    for (const Error& error : errors) {
      SCOPED_TRACE(std::string(step.what) + ": " + error.name);
      auto prepare = [&] {
        for (const std::string& name : entriesOf(folder_.path())) {
          std::filesystem::remove(path(name));
        }
        writeFile(path("db"), kExampleImage);
      };
      prepare();
      if (step.withAttribute && ::setxattr(path("db").c_str(), "user.note", "keep", 4, 0) != 0) {
        GTEST_SKIP() << "no user attributes on this file system";
      }
      ino_t before = statOf(path("db")).st_ino;
      TracedRunOptions options;
      if (step.onlyTheFile) {
        options.paths = {folder_.path(), path("db")};
      }
      std::string action = std::string("error=") + error.name;
      options.faults = {std::string("inject=") + step.syscall + ":" + action};
      if (step.role) {
        options.faults = faultsAt(*step.role, action, kSaveDialogue, folder_.path(), options);
        ASSERT_EQ(options.faults.size(), 1U) << "the save never reached this step";
        prepare();
        before = statOf(path("db")).st_ino;
      }
      auto run = runTraced(kSaveDialogue, folder_.path(), options);
      ASSERT_TRUE(run && !run->timedOut);
      Outcome outcome = outcomeAt(path("db"), kExampleImage);
      EXPECT_EQ(outcome, error.refused ? Outcome::kOld : Outcome::kNew) << nameOf(outcome);
      EXPECT_EQ(run->output.find(untouched) != std::string::npos, error.refused);
      EXPECT_EQ(statOf(path("db")).st_ino, before) << "replaced, not written in place";
      EXPECT_EQ(entriesOf(folder_.path()), std::set<std::string>{"db"});
    }
  }
}

// Whichever look at the file fails after the load, the old file is never
// emptied.
TEST_F(SaveCrash, AFileThatCannotBeExaminedIsNeverCutToNothing) {
  auto prepare = [&] {
    std::filesystem::remove(path("other"));
    writeFile(path("db"), kExampleImage);
    ASSERT_EQ(::link(path("db").c_str(), path("other").c_str()), 0);
  };
  TracedRunOptions options;
  options.paths = {folder_.path(), path("db")};
  prepare();
  const std::vector<std::string> faults =
      faultsAt(CallRole::kLookAfterLoad, "error=EIO", kSaveDialogue, folder_.path(), options);
  ASSERT_FALSE(faults.empty()) << "the save never looked at the file";
  for (const std::string& fault : faults) {
    SCOPED_TRACE(fault);
    prepare();
    options.faults = {fault};
    auto run = runTraced(kSaveDialogue, folder_.path(), options);
    ASSERT_TRUE(run && !run->timedOut);
    Outcome outcome = outcomeAt(path("db"), kExampleImage);
    EXPECT_TRUE(outcome == Outcome::kOld || outcome == Outcome::kNew) << nameOf(outcome);
  }
}

}  // namespace
