// gradebook-utf8's console on real descriptors: the UTF-8 bridge between the
// program's Big5 and a pipe or a pseudo-terminal that speaks UTF-8, as reads
// hand its input over in pieces.

#include "console/utf8_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "console/console.h"
#include "tests/support/big5.h"
#include "tests/support/descriptors.h"

namespace {

std::optional<std::string> nextWord(Console& console) {
  std::string word;
  if (!console.readWord(word)) {
    return std::nullopt;
  }
  return word;
}

// A console speaking UTF-8 on `inputFd`, writing into a pipe the test drains.
struct Utf8Console {
  Utf8Console(int inputFd, Big5Converter& converter)
      : console(
            ConsoleDevice(ByteTransport::descriptors(inputFd, output.writeEnd.get()), converter)) {
    setNonBlocking(output.readEnd.get());
  }
  std::string shown() { return readAvailable(output.readEnd.get()); }

  Pipe output;
  Console console;
};

constexpr std::string_view kCtrlD = "\x04";  // the terminal hands over the line so far

// From a pipe a line is taken whole, however many reads bring it: when its
// last part holds a character Big5 lacks, no part of it reaches the program,
// and the input ends there.
TEST(Utf8Bridge, ARefusedLineFromASlowPipeNeverReachesTheProgramInPart) {
  auto converter = Big5Converter::open();
  if (!converter) {
    GTEST_SKIP() << "the system cannot convert Big5";
  }
  Pipe input;
  Utf8Console rig(input.readEnd.get(), *converter);
  // The line comes in two reads, the second of them cutting 刘 in two.
  std::thread writer([&] {
    writeAll(input.writeEnd.get(), "A01\n王小\xe5");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    writeAll(input.writeEnd.get(), "\x88\x98 B02\nC03\n");
    input.writeEnd.reset();
  });
  EXPECT_EQ(nextWord(rig.console), "A01");
  EXPECT_EQ(nextWord(rig.console), std::nullopt) << "part of the refused line was read";
  writer.join();
  EXPECT_EQ(rig.shown(), "\r\n>>無法轉成 Big5 的字元「刘」，輸入到此為止\r\n");
}

// As on gradebook's own terminal, Ctrl+Z ends only its line, and a line
// starting with it ends the input.
TEST(Utf8Bridge, AtATerminalCtrlZEndsItsLineAndALineStartingWithItEndsTheInput) {
  auto converter = Big5Converter::open();
  Terminal terminal;
  if (!converter || !terminal.open()) {
    GTEST_SKIP() << "no Big5 conversion or no pseudo-terminal";
  }
  Utf8Console rig(terminal.slave.get(), *converter);
  writeAll(terminal.master.get(), "ab \x1A cd\n王 \x1A\n\x1A gh\nij\n");
  EXPECT_EQ(nextWord(rig.console), "ab");
  EXPECT_EQ(nextWord(rig.console), big5("王"));
  EXPECT_EQ(nextWord(rig.console), std::nullopt);
  EXPECT_TRUE(rig.console.inputFailed());
}

// A read that ends inside a character (Ctrl+D in mid-line) hands over what
// comes before it; the character is put together with the next read. Here it
// is one Big5 lacks: the refusal names it, and asks the question again on the
// line under it, once.
TEST(Utf8Bridge, ACharacterCutByATerminalReadIsPutTogetherAndNamedWhenRefused) {
  auto converter = Big5Converter::open();
  if (!converter) {
    GTEST_SKIP() << "the system cannot convert Big5";
  }
  const std::string emoji = "\xf0\x9f\x98\x80";  // 😀, four bytes
  for (std::size_t cut = 1; cut < emoji.size(); ++cut) {
    SCOPED_TRACE(cut);
    Terminal terminal;
    if (!terminal.open()) {
      GTEST_SKIP() << "no pseudo-terminal available";
    }
    Utf8Console rig(terminal.slave.get(), *converter);
    // A last line that ends the input, so that a wrong reading cannot wait.
    writeAll(terminal.master.get(), "x " + emoji.substr(0, cut) + std::string(kCtrlD) +
                                        emoji.substr(cut) + "\nok\n\x1A\n");
    rig.console.writeText("name: ");
    rig.console.flush();
    EXPECT_EQ(nextWord(rig.console), "x");
    rig.console.writeText("again: ");
    rig.console.flush();
    EXPECT_EQ(nextWord(rig.console), "ok");
    EXPECT_EQ(rig.shown(),
              "name: again: >>無法轉成 Big5 的字元「" + emoji + "」，請重新輸入這一行\r\nagain: ");
  }
}

}  // namespace
