// Saves cut short on Windows: gradebook.exe saves a class of 100 students
// again and again and is ended by TerminateProcess at random moments.
// After every kill the database is there and holds, byte for byte, the
// file of the last save that finished or of the one under way, never
// nothing and never a mix; a leftover temporary file is never the only
// copy.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/big5.h"
#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/windows_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSaves = 200;
constexpr int kSavesPerRun = 4;
constexpr int kStudents = 100;

// The class after save number `save`: students S001 to S100 with six
// grades each, the first student's first grade telling the saves apart.
std::string classAfter(int save) {
  std::string image = le32(kStudents);
  for (int i = 1; i <= kStudents; ++i) {
    char name[8];
    char id[8];
    std::snprintf(name, sizeof name, "S%03d", i);
    std::snprintf(id, sizeof id, "A%03d", i);
    image += studentRecord(name, id, {i == 1 ? save % 101 : 90, 75, 60, 88, 93, 70});
  }
  return image;
}

// What is typed to open big.db, make it the class of save number `save`
// and save it, back at the first menu.
std::string typedSave(int save) {
  return "1\r\nbig.db\r\n4\r\nS001\r\n1\r\n" + std::to_string(save % 101) + "\r\n7\r\n";
}

// Saves number `first` to `last` typed one after another; the input ends
// after the last, which ends the program.
std::string typedSaves(int first, int last) {
  std::string typed;
  for (int save = first; save <= last; ++save) {
    typed += typedSave(save);
  }
  return typed;
}

// When the program showed each menu, as its output is read: at its start
// (0), then for each typed save c the file menu after the load (3c - 2)
// and after the change (3c - 1), when the save begins, and the first menu
// again when it has ended (3c).
class MenuTimes {
 public:
  void read(HANDLE output) {
    const std::string menu = big5("請選擇下列功能：");
    std::string shown;
    std::size_t searched = 0;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(output, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
      shown.append(buffer, got);
      std::lock_guard lock(mutex_);
      for (std::size_t at = shown.find(menu, searched); at != std::string::npos;
           at = shown.find(menu, searched)) {
        times_.push_back(Clock::now());
        searched = at + menu.size();
      }
      changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  // How many menus it showed in all; once the output has ended.
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return times_.size();
  }

  // The moments of the first `count` menus, or fewer when the output
  // ended first.
  std::vector<Clock::time_point> first(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || times_.size() >= count; });
    return {times_.begin(),
            times_.begin() + static_cast<std::ptrdiff_t>(std::min(count, times_.size()))};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> times_;
  bool ended_ = false;
};

// Runs gradebook in `folder` on `input`, typed saves one after another, and
// kills it at a random moment of save number `killedIn` (from 2): after a
// random part of the time that each save before it took, from the moment
// the save begins, so that the kill goes with the machine's load. True
// when it was killed before it ended by itself.
struct KilledRun {
  bool killed = false;
  // The saves that had shown their end when the program ended: a kill
  // lands some time after TerminateProcess returns under Wine, when a
  // later save may be under way.
  int ended = 0;
};
KilledRun runAndKill(const std::string& folder, const std::string& input, std::size_t killedIn,
                     std::mt19937& random) {
  ChildPipes pipes = ChildPipes::make();
  ChildProcess child =
      ChildProcess::start({programPath(Program::kGradebook)}, folder, pipes.childInput,
                          pipes.childOutput, ::GetStdHandle(STD_ERROR_HANDLE));
  pipes.closeChildEnds();
  std::thread writer([&] {
    writeAllTo(pipes.toChild, input);
    ::CloseHandle(std::exchange(pipes.toChild, nullptr));
  });
  MenuTimes menus;
  std::thread reader([&] { menus.read(pipes.fromChild); });
  std::vector<Clock::time_point> times = menus.first(3 * killedIn);
  bool killed = false;
  if (times.size() == 3 * killedIn) {
    Clock::duration saving{};
    for (std::size_t save = 1; save < killedIn; ++save) {
      saving += times[3 * save] - times[3 * save - 1];
    }
    auto each = saving / static_cast<long long>(killedIn - 1);
    std::uniform_int_distribution<long long> part(0, each.count());
    auto moment = times.back() + Clock::duration(part(random));
    while (Clock::now() < moment) {
      // A sleep would round the moment to the system's tick.
    }
    killed = !child.wait(std::chrono::milliseconds(0));
    if (killed) {
      child.kill();
    }
  }
  EXPECT_TRUE(killed || child.wait(std::chrono::seconds(20))) << "gradebook did not end";
  writer.join();
  reader.join();
  return {killed, static_cast<int>((menus.count() - 1) / 3)};
}

// The seed of the kills' moments: GRADEBOOK_KILL_SEED when set, so that a
// failing run can be tried again, else a fixed one.
unsigned killSeed() {
  const char* given = std::getenv("GRADEBOOK_KILL_SEED");
  return given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 20261219U;
}

// Which of the saves `first` - 1 to `last` the file holds, for a failure's
// message: a kill that lands late shows as a later save.
std::string savesHeld(const std::string& held, int first, int last) {
  for (int save = first - 1; save <= last; ++save) {
    if (held == classAfter(save)) {
      return "save " + std::to_string(save);
    }
  }
  return "none of saves " + std::to_string(first - 1) + " to " + std::to_string(last);
}

// The names in the folder, for a failure's message.
std::string entriesOf(const ScratchFolder& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names += " " + entry.path().filename().string();
  }
  return names;
}

TEST(KilledSaves, TheDatabaseIsAlwaysTheWholeOldOrNewFile) {
  unsigned seed = killSeed();
  std::printf("kill seed %u (GRADEBOOK_KILL_SEED=%u repeats it)\n", seed, seed);
  std::mt19937 random(seed);
  ScratchFolder folder;
  std::filesystem::path database = folder.file("big.db");
  writeFile(database, classAfter(0));

  // A run that is not killed shows that the typed saves save.
  ASSERT_FALSE(
      runAndKill(folder.path(), typedSaves(1, kSavesPerRun), kSavesPerRun + 1, random).killed);
  ASSERT_EQ(readFile(database), classAfter(kSavesPerRun));

  int kills = 0;
  int leftovers = 0;
  for (int first = kSavesPerRun + 1; first <= kSaves; first += kSavesPerRun) {
    int last = std::min(first + kSavesPerRun - 1, kSaves);
    std::uniform_int_distribution<int> which(first + 1, last);
    int killedIn = which(random);
    KilledRun run = runAndKill(folder.path(), typedSaves(first, last),
                               static_cast<std::size_t>(killedIn - first + 1), random);
    bool killed = run.killed;
    kills += killed ? 1 : 0;

    // Killed, the name holds the last save that had shown its end, or the
    // one under way; else the last.
    int old = killed ? first - 1 + run.ended : last;
    int now = killed ? std::min(old + 1, last) : last;
    std::string during = "after a kill during save " + std::to_string(killedIn);
    ASSERT_TRUE(std::filesystem::exists(database))
        << "no database " << during << "; the folder holds:" << entriesOf(folder);
    std::string held = readFile(database);
    EXPECT_TRUE(held == classAfter(old) || held == classAfter(now))
        << during << ", big.db (" << held.size() << " bytes) is neither save " << old
        << " nor save " << now << (killed ? "" : " (the run was not killed)") << "; it is "
        << savesHeld(held, first, last);
    if (::testing::Test::HasFailure()) {
      break;
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    leftovers += entry.path().filename() != "big.db" ? 1 : 0;
  }
  std::printf("%d saves, %d of them killed part-way, %d leftover files\n", kSaves, kills,
              leftovers);
}

}  // namespace
