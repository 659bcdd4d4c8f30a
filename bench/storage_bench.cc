// The database file of a full table (100 students, Big5 names, six grades
// each): encoding and decoding in memory, loading from a file, and saving,
// which syncs the file and its folder to the disk and so is measured apart.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "app/student_database.h"
#include "bench/bench_support.h"
#include "console/console.h"
#include "storage/database_file.h"
#include "storage/file_replace.h"

namespace {

// A full table, its console writing to /dev/null.
struct FullTable {
  FullTable() : null(bench::openNullDevice()), console(null.get(), null.get()), database(console) {
    bench::fillDatabase(database, console);
  }

  bench::Fd null;
  Console console;
  StudentDatabase database;
};

// The file image of a full table, made through a save into a scratch folder.
std::string fullImage(FullTable& table, const bench::TempFolder& folder) {
  std::string path = folder.file("image.db");
  if (!table.database.save(path)) {
    return {};
  }
  std::string image;
  bench::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  char buffer[4096];
  ssize_t got = 0;
  while (fd.valid() && (got = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
    image.append(buffer, static_cast<std::size_t>(got));
  }
  return image;
}

void BM_DecodeDatabase(benchmark::State& state) {
  FullTable table;
  bench::TempFolder folder;
  std::string image = folder.ok() ? fullImage(table, folder) : std::string();
  if (image.empty()) {
    state.SkipWithError("cannot make the file image");
    return;
  }
  for (auto _ : state) {
    StudentList students;
    if (decodeDatabase(image, StudentDatabase::MAX_STUDENTS, students).status !=
            LoadStatus::kLoaded ||
        students.size() != static_cast<std::size_t>(StudentDatabase::MAX_STUDENTS)) {
      state.SkipWithError("the image did not decode");
      return;
    }
    benchmark::DoNotOptimize(students.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
  state.counters["file_bytes"] = static_cast<double>(image.size());
}
BENCHMARK(BM_DecodeDatabase);

void BM_EncodeDatabase(benchmark::State& state) {
  FullTable table;
  StudentList students;
  for (int index = 0; index < StudentDatabase::MAX_STUDENTS; ++index) {
    auto student = std::make_unique<Student>(bench::studentName(index), bench::studentId(index));
    for (int slot = 0; slot < GradeList::MAX_GRADES; ++slot) {
      student->addGrade(bench::studentGrade(index, slot), table.console);
    }
    students.push_back(std::move(student));
  }
  std::size_t size = 0;
  for (auto _ : state) {
    std::string image = encodeDatabase(students);
    size = image.size();
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodeDatabase);

// StudentDatabase::load of a full database file: open, read, decode, close,
// and the replacement of the table.
void BM_LoadDatabase(benchmark::State& state) {
  FullTable table;
  bench::TempFolder folder;
  std::string path = folder.file("full.db");
  if (!folder.ok() || !table.database.save(path)) {
    state.SkipWithError("cannot write the database file");
    return;
  }
  for (auto _ : state) {
    table.database.load(path);
    if (table.database.studentCount() != StudentDatabase::MAX_STUDENTS) {
      state.SkipWithError("the database did not load");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * StudentDatabase::MAX_STUDENTS);
}
BENCHMARK(BM_LoadDatabase);

// StudentDatabase::save of a full table over an existing file: encode, then a
// temporary file that is written, fsynced, renamed over the old one, and the
// folder fsynced. Wall time, since the process mostly waits for the disk.
void BM_SaveDatabase(benchmark::State& state) {
  FullTable table;
  bench::TempFolder folder;
  std::string path = folder.file("full.db");
  if (!folder.ok() || !table.database.save(path)) {
    state.SkipWithError("cannot write the database file");
    return;
  }
  for (auto _ : state) {
    if (!table.database.save(path)) {
      state.SkipWithError("the save failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * StudentDatabase::MAX_STUDENTS);
}
BENCHMARK(BM_SaveDatabase)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One save of a full table over its file and one load of it back, the unit
// in which the file path's CPU work is counted. Kept out of line so that
// callgrind can count only inside it:
//
//   valgrind --tool=callgrind --toggle-collect="*saveAndReopen*"
//       build/bench/gradebook_microbench --benchmark_filter=SaveAndReopen
//
// gives the instructions of 100 cycles.
[[gnu::noinline]] bool saveAndReopen(StudentDatabase& database, const std::string& path) {
  if (!database.save(path)) {
    return false;
  }
  database.load(path);
  return database.studentCount() == StudentDatabase::MAX_STUDENTS;
}

void BM_SaveAndReopen(benchmark::State& state) {
  FullTable table;
  bench::TempFolder folder;
  std::string path = folder.file("cycle.db");
  if (!folder.ok() || !table.database.save(path)) {
    state.SkipWithError("cannot write the database file");
    return;
  }
  for (auto _ : state) {
    if (!saveAndReopen(table.database, path)) {
      state.SkipWithError("the save or the load failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveAndReopen)->Iterations(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// For comparison with the save: the same image written over the same file in
// place, with no temporary file and no sync. What the save pays beyond this
// is the price of never leaving a half-written file.
void BM_WriteImageWithoutSync(benchmark::State& state) {
  FullTable table;
  bench::TempFolder folder;
  std::string image = folder.ok() ? fullImage(table, folder) : std::string();
  std::string path = folder.file("plain.db");
  if (image.empty()) {
    state.SkipWithError("cannot make the file image");
    return;
  }
  for (auto _ : state) {
    bench::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid() ||
        ::write(fd.get(), image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
      state.SkipWithError("cannot write the file");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_WriteImageWithoutSync)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
