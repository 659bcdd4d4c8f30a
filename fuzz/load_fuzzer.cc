// Fuzzes the database file decoder with arbitrary file contents, in memory
// and through a file loaded as the programs load it (see load_properties.h
// for what must hold).
// A broken property stops the run with a trap, so libFuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "fuzz/load_properties.h"
#include "fuzz/scratch_folder.h"

namespace {

// One input in eight, chosen by its bytes so that a failure repeats, also
// goes through the file: the syscalls would otherwise cost most of the time.
// The hash is the standard library's, whose comparisons are not traced.
bool throughFile(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  return (std::hash<std::string_view>{}(bytes)&7U) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enterScratchFolder(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static LoadProperties properties("load-input.db");  // in the scratch folder, kept between inputs
  std::string broken = properties.firstViolation(
      std::string_view(reinterpret_cast<const char*>(data), size), throughFile(data, size));
  if (!broken.empty()) {
    std::fprintf(stderr, "load_fuzzer: %s\n", broken.c_str());
    __builtin_trap();
  }
  return 0;
}
