// The save's check against what a load saw, on the in-memory file system
// (storage/file_system_memory.h): a save refuses a file that someone else
// changed, replaced, made or removed since, before it writes anything, and
// passes after the session's own save.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "storage/database_source.h"
#include "storage/file_replace.h"
#include "storage/file_system_memory.h"

namespace {

namespace mem = memory_file_system;
using mem::Call;
using mem::Kind;

constexpr mem::UserId kUser = 1000;

const std::string kOld = std::string("\x01\x00\x00\x00", 4) + "old";
const std::string kTheirs = std::string("\x02\x00\x00\x00", 4) + "theirs";
const std::string kNew = std::string("\x03\x00\x00\x00", 4) + "new";

// The user's folder /home, with /home/db holding kOld when `withFile`, and
// a second link to it (so that saves write it in place) when `linked`.
void prepare(bool withFile, bool linked) {
  mem::reset();
  mem::setUser(kUser, {kUser});
  mem::addFolder("/home", kUser, 0755);
  if (withFile) {
    mem::addFile("/home/db", kOld, kUser, 0644);
  }
  if (linked) {
    mem::addHardLink("/home/db", "/home/other");
  }
}

// What a load of the name sees.
FileSighting sightingOf(const std::string& name) { return DatabaseSource(name).sighting(); }

// Whether any call from the `from`th on made or changed a file.
bool wroteSince(std::size_t from) {
  const auto& calls = mem::calls();
  return std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), [](Call call) {
    return call == Call::kCreateTemporary || call == Call::kWrite || call == Call::kWriteAt ||
           call == Call::kWriteToDevice || call == Call::kSetSize || call == Call::kReserve ||
           call == Call::kReplace;
  });
}

// Whatever another program did between the load and the save, the save
// writes nothing and leaves the file as that program left it.
TEST(SightingRules, AFileChangedSinceTheLoadIsNotWritten) {
  struct Case {
    const char* what;
    bool withFile;
    bool linked;
    std::function<void()> other;  // what the other program does after the load
    const std::string* held;      // the file's bytes after the save; null: no file
  };
  const Case cases[] = {
      {"rewritten in place", true, false, [] { mem::rewriteFile("/home/db", kTheirs); }, &kTheirs},
      {"rewritten in place, of the same size", true, false,
       [] { mem::rewriteFile("/home/db", kOld); }, &kOld},
      {"rewritten where the save writes in place", true, true,
       [] { mem::rewriteFile("/home/db", kTheirs); }, &kTheirs},
      {"replaced by a new file", true, false,
       [] { mem::addFile("/home/db", kTheirs, kUser, 0644); }, &kTheirs},
      {"removed", true, false, [] { mem::removeFile("/home/db"); }, nullptr},
      {"made after the load found none", false, false,
       [] { mem::addFile("/home/db", kTheirs, kUser, 0644); }, &kTheirs},
      {"made read-only after the load found none", false, false,
       [] { mem::addFile("/home/db", kTheirs, kUser, 0444); }, &kTheirs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.withFile, c.linked);
    FileSighting sighting = sightingOf("/home/db");
    c.other();
    std::size_t before = mem::calls().size();
    SaveResult result = replaceFileContents("/home/db", kNew, FileKind::kDatabase, &sighting);
    EXPECT_EQ(result.status, SaveStatus::kChangedSince);
    EXPECT_FALSE(wroteSince(before)) << "wrote before it refused";
    std::optional<mem::FileFacts> facts = mem::facts("/home/db");
    if (c.held == nullptr) {
      EXPECT_FALSE(facts);
    } else {
      ASSERT_TRUE(facts);
      EXPECT_EQ(facts->bytes, *c.held);
    }
  }
}

// A FIFO or device put in the file's place is refused before it is opened,
// so that its reader sees no writer come and go.
TEST(SightingRules, ANonRegularFileInItsPlaceIsNeverOpened) {
  for (Kind kind : {Kind::kFifo, Kind::kDevice}) {
    prepare(true, false);
    FileSighting sighting = sightingOf("/home/db");
    mem::addFile("/home/db", "", kUser, 0666, kind);
    EXPECT_EQ(replaceFileContents("/home/db", kNew, FileKind::kDatabase, &sighting).status,
              SaveStatus::kChangedSince);
    const auto& calls = mem::calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), Call::kOpenForWriting), 0);
  }
}

// A name nobody touched is saved, whole or in place, new or old; and the
// session's own save leaves a sighting that its next save passes.
TEST(SightingRules, TheSessionsOwnSavesPass) {
  struct Case {
    const char* what;
    bool withFile;
    bool linked;
  };
  const Case cases[] = {
      {"a file replaced whole", true, false},
      {"a file written in place", true, true},
      {"a new file", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.withFile, c.linked);
    FileSighting sighting = sightingOf("/home/db");
    EXPECT_EQ(sighting.seen, c.withFile ? FileSighting::Seen::kFile : FileSighting::Seen::kMissing);
    ASSERT_EQ(replaceFileContents("/home/db", kNew, FileKind::kDatabase, &sighting).status,
              SaveStatus::kSaved);
    EXPECT_EQ(sighting.seen, FileSighting::Seen::kFile);
    ASSERT_EQ(replaceFileContents("/home/db", kOld, FileKind::kDatabase, &sighting).status,
              SaveStatus::kSaved);
    EXPECT_EQ(mem::facts("/home/db")->bytes, kOld);
    // What the next load sees is what the save left.
    FileSighting loaded = sightingOf("/home/db");
    EXPECT_EQ(loaded.identity, sighting.identity);
  }
}

// A name that no load could look at as a file, and a save given no
// sighting, are saved as before, whatever happened in between.
TEST(SightingRules, NothingSeenChecksNothing) {
  prepare(true, false);
  FileSighting sighting = sightingOf("/home/missing-folder/db");
  EXPECT_EQ(sighting.seen, FileSighting::Seen::kNothing);
  sighting = sightingOf("/home");
  EXPECT_EQ(sighting.seen, FileSighting::Seen::kNothing);
  sighting = {};
  mem::rewriteFile("/home/db", kTheirs);
  EXPECT_EQ(replaceFileContents("/home/db", kNew, FileKind::kDatabase, &sighting).status,
            SaveStatus::kSaved);
  mem::rewriteFile("/home/db", kTheirs);
  EXPECT_EQ(replaceFileContents("/home/db", kNew).status, SaveStatus::kSaved);
  EXPECT_EQ(mem::facts("/home/db")->bytes, kNew);
}

}  // namespace
