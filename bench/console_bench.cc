// The console's readers over a long input that arrives in 512-byte
// deliveries, and its writers through the printout of students.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/student_database.h"
#include "bench/bench_support.h"
#include "console/console.h"
#include "records/student.h"

namespace {

constexpr int kItems = 20000;

// Runs `readAll` over the same input on every iteration, with a console made
// afresh, and reports items and input bytes per second.
template <typename ReadAll>
void runReader(benchmark::State& state, const std::string& input, int expectedItems,
               ReadAll readAll) {
  bench::MemoryInput memory(input);
  bench::Fd null = bench::openNullDevice();
  if (!memory.ok() || !null.valid()) {
    state.SkipWithError("cannot set up the input or /dev/null");
    return;
  }
  for (auto _ : state) {
    Console console(memory.rewound(), null.get());
    int items = readAll(console);
    if (items != expectedItems) {
      state.SkipWithError("the readers did not find every item");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * expectedItems);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  state.counters["deliveries"] =
      static_cast<double>((input.size() + Console::kDeliverySize - 1) / Console::kDeliverySize);
}

void BM_ReadNumber(benchmark::State& state) {
  // Decimal, negative, hexadecimal, octal and clamped literals, one a line.
  static constexpr std::string_view kLiterals[] = {"85", "-7", "0x1F", "010", "2147483648", "100"};
  std::string input;
  for (int i = 0; i < kItems; ++i) {
    input += kLiterals[static_cast<std::size_t>(i) % std::size(kLiterals)];
    input += "\r\n";
  }
  runReader(state, input, kItems, [](Console& console) {
    int items = 0;
    int32_t number = 0;
    int64_t sum = 0;
    while (console.readNumber(number)) {
      sum += number;
      ++items;
    }
    benchmark::DoNotOptimize(sum);
    return items;
  });
}
BENCHMARK(BM_ReadNumber);

void BM_ReadWord(benchmark::State& state) {
  // Six-byte Big5 names and eight-byte IDs, one a line.
  std::string input;
  for (int i = 0; i < kItems; ++i) {
    input += (i % 2 == 0) ? bench::studentName(i / 2 % 100) : bench::studentId(i / 2 % 100);
    input += "\r\n";
  }
  runReader(state, input, kItems, [](Console& console) {
    int items = 0;
    std::string word;
    while (console.readWord(word)) {
      benchmark::DoNotOptimize(word.data());
      ++items;
    }
    return items;
  });
}
BENCHMARK(BM_ReadWord);

void BM_ReadChoice(benchmark::State& state) {
  // Menu answers, one a line, as typed at the menus.
  std::string input;
  for (int i = 0; i < kItems; ++i) {
    input += static_cast<char>('1' + i % 8);
    input += "\r\n";
  }
  runReader(state, input, kItems, [](Console& console) {
    int items = 0;
    char choice = 0;
    while (console.readChoice(choice)) {
      benchmark::DoNotOptimize(choice);
      ++items;
    }
    return items;
  });
}
BENCHMARK(BM_ReadChoice);

// One student with six grades printed to /dev/null: four lines (name, ID,
// grades, average), each flushed by its line end, so four write(2) calls.
void BM_PrintStudent(benchmark::State& state) {
  bench::Fd null = bench::openNullDevice();
  if (!null.valid()) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  Console console(null.get(), null.get());
  Student student(bench::studentName(42), bench::studentId(42));
  for (int slot = 0; slot < GradeList::MAX_GRADES; ++slot) {
    student.addGrade(bench::studentGrade(42, slot), console);
  }
  for (auto _ : state) {
    student.print(console);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintStudent);

// The full listing of a table of 100 students, as file-menu choice 6 gives it.
void BM_ListAllStudents(benchmark::State& state) {
  bench::Fd null = bench::openNullDevice();
  if (!null.valid()) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  Console console(null.get(), null.get());
  StudentDatabase database(console);
  bench::fillDatabase(database, console);
  for (auto _ : state) {
    for (int32_t index = 0; index < database.studentCount(); ++index) {
      database.student(index).print(console);
    }
  }
  state.SetItemsProcessed(state.iterations() * database.studentCount());
}
BENCHMARK(BM_ListAllStudents);

// Texts without line ends: they reach /dev/null only when 512 bytes are
// buffered, so this is the cost of the buffer itself.
void BM_WriteTextBuffered(benchmark::State& state) {
  bench::Fd null = bench::openNullDevice();
  if (!null.valid()) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  Console console(null.get(), null.get());
  const std::string name = bench::studentName(7);
  for (auto _ : state) {
    console.writeText(name);
    console.writeNumber(-2147483647);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(name.size() + 11));
}
BENCHMARK(BM_WriteTextBuffered);

// A whole scripted dialogue run in-process: name a file that does not exist,
// add 100 students with six grades each, list them all ten times, quit.
void BM_MenuSession(benchmark::State& state) {
  std::string input = "1\r\nno-such-file.db\r\n";
  for (int index = 0; index < StudentDatabase::MAX_STUDENTS; ++index) {
    input += "1\r\n" + bench::studentName(index) + "\r\n" + bench::studentId(index) + "\r\n";
    for (int slot = 0; slot < GradeList::MAX_GRADES; ++slot) {
      input += "2\r\n" + bench::studentName(index) + "\r\n" +
               std::to_string(bench::studentGrade(index, slot)) + "\r\n";
    }
  }
  for (int pass = 0; pass < 10; ++pass) {
    input += "6\r\n";
  }
  input += "8\r\n";
  bench::MemoryInput memory(input);
  bench::Fd null = bench::openNullDevice();
  if (!memory.ok() || !null.valid()) {
    state.SkipWithError("cannot set up the input or /dev/null");
    return;
  }
  for (auto _ : state) {
    Console console(memory.rewound(), null.get());
    StudentDatabase database(console);
    database.run();
    if (database.studentCount() != StudentDatabase::MAX_STUDENTS) {
      state.SkipWithError("the session did not add every student");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_MenuSession)->Unit(benchmark::kMillisecond);

}  // namespace
