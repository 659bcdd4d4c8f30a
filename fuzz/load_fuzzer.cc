// Fuzzes the database file decoder with arbitrary file contents, in memory
// and through a file in memory (see load_properties.h for what must hold).
// A broken property stops the run with a trap, so libFuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/load_properties.h"

namespace {

// One input in eight, chosen by its bytes so that a failure repeats, also
// goes through the file: the syscalls would otherwise cost most of the time.
bool throughFile(const uint8_t* data, std::size_t size) {
  uint32_t hash = 2166136261U;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) {
    hash = (hash ^ data[i]) * 16777619U;
  }
  return (hash & 7U) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static LoadProperties properties;  // the fuzzer's one in-memory file, kept between inputs
  std::string broken = properties.firstViolation(
      std::string_view(reinterpret_cast<const char*>(data), size), throughFile(data, size));
  if (!broken.empty()) {
    std::fprintf(stderr, "load_fuzzer: %s\n", broken.c_str());
    __builtin_trap();
  }
  return 0;
}
