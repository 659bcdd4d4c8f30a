// The load fuzzer's corpus as a regression test: every saved input must
// keep every property the fuzzer checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/load_properties.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

#ifndef GRADEBOOK_LOAD_CORPUS
#error "GRADEBOOK_LOAD_CORPUS must name the load fuzzer's corpus folder"
#endif

namespace {

TEST(LoadCorpus, EveryInputKeepsTheFuzzersProperties) {
  ScratchFolder folder;
  LoadProperties properties(folder.file("input.db"));
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(GRADEBOOK_LOAD_CORPUS)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    ++inputs;
    EXPECT_EQ(properties.firstViolation(readFile(entry.path().string())), "")
        << entry.path().filename();
  }
  EXPECT_GT(inputs, 0) << "the corpus is empty";
}

}  // namespace
