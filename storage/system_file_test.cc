// The system's twin of storage/file_system.h on the real file system, on
// Linux and on Windows (Wine): the calls the rules count on do what they
// say there, and its errors come as the error numbers they are.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "storage/database_source.h"
#include "storage/file_replace.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

namespace {

// A hard-linked file is written in place, and shrinks to the new
// contents' size: 92 bytes over 5,000 leave exactly 92 under every name.
TEST(SystemFiles, EveryHardLinkSeesTheNewContentsExactly) {
  ScratchFolder folder;
  writeFile(folder.file("db"), std::string(5000, 'o'));
  std::filesystem::create_hard_link(folder.file("db"), folder.file("other"));
  std::string image(92, 'n');
  image.replace(0, 4, std::string("\x01\x00\x00\x00", 4));
  ASSERT_EQ(replaceFileContents(folder.file("db"), image).status, SaveStatus::kSaved);
  EXPECT_EQ(readFile(folder.file("other")), image);
  EXPECT_EQ(readFile(folder.file("db")), image);
}

// A missing file, or a file in a missing folder, is said to be missing,
// for a load and for a save.
TEST(SystemFiles, AMissingFileIsReportedAsMissing) {
  ScratchFolder folder;
  for (const std::string& name : {folder.file("missing"), folder.file("nowhere/db")}) {
    SCOPED_TRACE(name);
    DatabaseSource source(name);
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.systemError(), ENOENT);
    EXPECT_EQ(source.whyNotOpen(), LoadReason::kSystemError);
  }
  SaveResult saved = replaceFileContents(folder.file("nowhere/db"), std::string(4, '\0'));
  EXPECT_NE(saved.status, SaveStatus::kSaved);
  EXPECT_EQ(saved.systemError, ENOENT) << std::strerror(saved.systemError);
}

// A folder given as the database is refused for what it is.
TEST(SystemFiles, AFolderIsRefusedAsAFolder) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("folder"));
  DatabaseSource source(folder.file("folder"));
  EXPECT_FALSE(source.isOpen());
  EXPECT_EQ(source.systemError(), 0) << std::strerror(source.systemError());
  EXPECT_EQ(source.whyNotOpen(), LoadReason::kFolder);
  EXPECT_EQ(replaceFileContents(folder.file("folder"), std::string(4, '\0')).status,
            SaveStatus::kCannotOpen);
}

}  // namespace
