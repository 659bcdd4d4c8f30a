// The load's rules on the in-memory file system (storage/file_system_memory.h):
// which files are opened and read, and why the others are not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "storage/database_source.h"
#include "storage/file_system_memory.h"

namespace {

namespace mem = memory_file_system;
using mem::Kind;

constexpr mem::UserId kUser = 1000;
constexpr mem::UserId kOther = 1001;

struct Case {
  const char* what;
  const char* name;
  int error;       // the system's error, or 0 for a rule's refusal
  LoadReason why;  // kSystemError, or the rule's reason when error is 0
};

// A file the load may not read is refused before a byte is read, with the
// system's error or the rule that refuses it.
TEST(LoadRules, FilesThatMustNotBeReadAreRefused) {
  const Case cases[] = {
      {"a missing file", "/home/missing", ENOENT, LoadReason::kSystemError},
      {"a missing folder", "/nowhere/db", ENOENT, LoadReason::kSystemError},
      {"an empty name", "", ENOENT, LoadReason::kSystemError},
      {"a folder", "/home/folder", 0, LoadReason::kFolder},
      {"a name ending in a slash", "/home/folder/", EISDIR, LoadReason::kSystemError},
      {"a FIFO", "/home/fifo", 0, LoadReason::kNotRegular},
      {"a device", "/home/device", 0, LoadReason::kNotRegular},
      {"a file the user may not read", "/home/secret", EACCES, LoadReason::kSystemError},
      {"another user's file in a shared sticky folder", "/tmp/planted", EACCES,
       LoadReason::kSystemError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mem::reset();
    mem::setUser(kUser, {kUser});
    mem::addFolder("/home", kUser, 0755);
    mem::addFolder("/home/folder", kUser, 0755);
    mem::addFile("/home/fifo", "", kUser, 0644, Kind::kFifo);
    mem::addFile("/home/device", "", kUser, 0666, Kind::kDevice);
    mem::addFile("/home/secret", "abcd", kOther, 0600);
    mem::addFolder("/tmp", 0, 01777);
    mem::addFile("/tmp/planted", "abcd", kOther, 0644);
    DatabaseSource source(c.name);
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.systemError(), c.error);
    EXPECT_EQ(source.whyNotOpen(), c.why);
    if (c.error == 0) {
      const auto& calls = mem::calls();
      EXPECT_EQ(std::count(calls.begin(), calls.end(), mem::Call::kOpenForReading), 0)
          << "opened before it was refused";
    }
  }
}

// Files the load may read: the user's own anywhere, the folder owner's or
// the user's in a shared sticky folder, another user's readable one
// elsewhere. The size is the file's, and one read takes it whole.
TEST(LoadRules, ReadableFilesAreReadWhole) {
  const char* names[] = {"/home/db", "/tmp/mine", "/tmp/root", "/home/theirs"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    mem::reset();
    mem::setUser(kUser, {kUser});
    mem::addFolder("/home", kUser, 0755);
    mem::addFile("/home/db", "abcdef", kUser, 0600);
    mem::addFile("/home/theirs", "abcdef", kOther, 0644);
    mem::addFolder("/tmp", 0, 01777);
    mem::addFile("/tmp/mine", "abcdef", kUser, 0600);
    mem::addFile("/tmp/root", "abcdef", 0, 0644);
    DatabaseSource source(name);
    ASSERT_TRUE(source.isOpen()) << std::strerror(source.systemError());
    EXPECT_EQ(source.size(), 6U);
    std::string bytes(8, '\0');
    EXPECT_EQ(source.read(bytes.data(), bytes.size()), 6U);
    EXPECT_EQ(bytes.substr(0, 6), "abcdef");
  }
}

// A read that fails gives nothing and keeps the system's error.
TEST(LoadRules, AFailedReadKeepsTheError) {
  mem::reset();
  mem::setUser(kUser, {kUser});
  mem::addFile("/db", "abcdef", kUser, 0600);
  mem::failCall(mem::Call::kRead, EIO);
  DatabaseSource source("/db");
  ASSERT_TRUE(source.isOpen());
  char byte = 0;
  EXPECT_EQ(source.read(&byte, 1), 0U);
  EXPECT_EQ(source.systemError(), EIO);
}

}  // namespace
