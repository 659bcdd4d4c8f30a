// The console on real descriptors: pipes for input and output, and a
// pseudo-terminal where the input has to be a terminal.

#include "console/console.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/big5.h"
#include "tests/support/descriptors.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// A console that reads what the test types into one pipe and writes into
// another that the test drains without waiting.
struct PipeConsole {
  PipeConsole() { setNonBlocking(output.readEnd.get()); }

  void type(std::string_view bytes) { writeAll(input.writeEnd.get(), bytes); }
  void typeAll(std::string_view bytes) {
    type(bytes);
    input.writeEnd.reset();
  }
  std::string delivered() { return readAvailable(output.readEnd.get()); }

  Pipe input;
  Pipe output;
  Console console{input.readEnd.get(), output.writeEnd.get()};
};

std::optional<std::string> nextWord(Console& console) {
  std::string word;
  if (!console.readWord(word)) {
    return std::nullopt;
  }
  return word;
}

// ---- reading ---------------------------------------------------------------

struct NumberCase {
  std::string input;             // typed, then the input ends
  std::optional<int32_t> value;  // none: the read fails
  // What the next readWord gets; after a failed read, the word after the
  // one discardWord drops. None: that read fails.
  std::optional<std::string> next;
};

// Whitespace typed around a row's input.
struct Layout {
  std::size_t before;
  std::size_t after;
};

void checkNumberCase(const NumberCase& row, Layout layout) {
  SCOPED_TRACE(testing::Message() << "input \"" << row.input << "\" between " << layout.before
                                  << " and " << layout.after << " spaces");
  PipeConsole rig;
  rig.typeAll(std::string(layout.before, ' ') + row.input + std::string(layout.after, ' '));
  int32_t number = 99;
  if (row.value) {
    ASSERT_TRUE(rig.console.readNumber(number));
    EXPECT_EQ(number, *row.value);
  } else {
    ASSERT_FALSE(rig.console.readNumber(number));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(rig.console.inputFailed());
    EXPECT_EQ(nextWord(rig.console), std::nullopt) << "the failed condition must stay";
    EXPECT_FALSE(rig.console.inputExhausted()) << "the offending bytes must stay pending";
    rig.console.discardWord();
  }
  EXPECT_EQ(nextWord(rig.console), row.next);
}

TEST(ConsoleReadNumber, TakesTheLiteralByItsRulesAndLeavesTheRestPending) {
  const std::string twentyNines(20, '9');
  const NumberCase cases[] = {
      // Bases, signs and values.
      {"010 z", 8, "z"},
      {"0x1F z", 31, "z"},
      {"0X1f z", 31, "z"},
      {"+5 z", 5, "z"},
      {"-7 z", -7, "z"},
      {"-0x10 z", -16, "z"},
      {"0 z", 0, "z"},
      {"017 z", 15, "z"},
      {"42", 42, std::nullopt},  // ended by the end of input: stored, then failed
      // The first byte that does not fit stays pending.
      {"08", 0, "8"},
      {"85abc", 85, "abc"},
      {"1e5", 1, "e5"},
      {"00x1", 0, "x1"},
      // Limits: clamped, never wrapped.
      {"2147483647 z", kMax, "z"},
      {"2147483648 z", kMax, "z"},
      {"99999999999 z", kMax, "z"},
      {"0xFFFFFFFF z", kMax, "z"},
      {"-2147483648 z", kMin, "z"},
      {"-2147483649 z", kMin, "z"},
      {"-0x80000001 z", kMin, "z"},
      // At most 15 bytes are taken, sign and 0x included.
      {twentyNines, kMax, "99999"},
      {"-99999999999999999", kMin, "999"},
      {"0x0000000000001F", 1, "F"},
      // No digit: the read fails and leaves the input at the first byte.
      {"abc", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"- 5", std::nullopt, "5"},
      {"0x\nz", std::nullopt, "z"},
      {"0xG", std::nullopt, std::nullopt},
  };
  // Also with the literal starting on the last byte of a delivery, so that
  // it is finished (or given back) across the next one, which brings more.
  for (Layout layout : {Layout{0, 0}, Layout{Console::kDeliverySize - 1, 32}}) {
    for (const NumberCase& row : cases) {
      checkNumberCase(row, layout);
    }
  }
}

TEST(ConsoleReadChoice, TakesOneByteAfterWhitespaceAndLeavesTheRestPending) {
  struct Case {
    std::string_view input;
    char choice;
    std::optional<std::string> next;
  };
  const Case cases[] = {
      {"  \t\n\r\n\t 3\n", '3', std::nullopt},
      {"12\n", '1', "2"},
      // 功: a double-byte character gives its first byte; the second stays.
      {"\xA5\x5C\n", '\xA5', "\x5C"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.input);
    PipeConsole rig;
    rig.typeAll(row.input);
    char choice = 0;
    ASSERT_TRUE(rig.console.readChoice(choice));
    EXPECT_EQ(choice, row.choice);
    EXPECT_EQ(nextWord(rig.console), row.next);
  }
}

TEST(ConsoleReadWord, TakesARunOfNonWhitespaceBytesBig5Included) {
  struct Case {
    std::string input;
    std::string first;
    bool endsInput;  // the first word is ended by the end of input
    std::optional<std::string> second;
  };
  const std::string name = big5("王　小明");  // the ideographic space is A1 40
  const Case cases[] = {
      {" " + name + "\n", name, false, std::nullopt},
      {"Ann Lee\n", "Ann", false, "Lee"},
      {"last", "last", true, std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.input);
    PipeConsole rig;
    rig.typeAll(row.input);
    EXPECT_EQ(nextWord(rig.console), row.first);
    EXPECT_EQ(rig.console.inputFailed(), row.endsInput);
    EXPECT_EQ(nextWord(rig.console), row.second);
  }
}

// Words end at the C locale's whitespace and nowhere else: not at a zero
// byte, a Big5 second byte or any other control character. (Ctrl+Z ends
// the input instead.)
TEST(ConsoleReadWord, EndsAtTheSixWhitespaceBytesAndAtNoOtherByte) {
  const std::string_view whitespace(" \t\n\v\f\r", 6);
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    if (byte == '\x1a') {
      continue;
    }
    SCOPED_TRACE(testing::Message() << "byte " << value);
    PipeConsole rig;
    rig.typeAll(std::string("a") + byte + "b\n");
    if (whitespace.find(byte) != std::string_view::npos) {
      EXPECT_EQ(nextWord(rig.console), "a");
      EXPECT_EQ(nextWord(rig.console), "b");
    } else {
      EXPECT_EQ(nextWord(rig.console), std::string("a") + byte + "b");
    }
  }
}

// Types deliveries[i] just before read i (the rest after the last one), then
// ends the input. Reads a choice, a word, a number and two more words.
std::vector<std::string> readScript(const std::vector<std::string_view>& deliveries) {
  PipeConsole rig;
  std::size_t typed = 0;
  auto typeNext = [&] {
    if (typed < deliveries.size()) {
      rig.type(deliveries[typed++]);
    }
  };
  std::vector<std::string> items;
  typeNext();
  char choice = 0;
  items.push_back(rig.console.readChoice(choice) ? std::string(1, choice) : "<failed>");
  typeNext();
  items.push_back(nextWord(rig.console).value_or("<failed>"));
  typeNext();
  int32_t number = 0;
  items.push_back(rig.console.readNumber(number) ? std::to_string(number) : "<failed>");
  typeNext();
  items.push_back(nextWord(rig.console).value_or("<failed>"));
  while (typed < deliveries.size()) {
    typeNext();
  }
  rig.input.writeEnd.reset();
  items.push_back(nextWord(rig.console).value_or("<failed>"));
  return items;
}

TEST(ConsoleLineEnds, CrLfAndLfGiveTheSameItems) {
  const std::vector<std::string> expected = {"1", "name", "42", "last", "<failed>"};
  const std::vector<std::vector<std::string_view>> forms = {
      {"1\nname\n42\nlast\n"},
      {"1\r\nname\r\n42\r\nlast\r\n"},
      {"1\r\n\r\nname\n42\r\nlast\n"},
      // Each CR LF split between two deliveries.
      {"1\r", "\nname\r", "\n42\r", "\nlast\r", "\n"},
      // A CR followed by anything else is kept, and is whitespace.
      {"1\rname\r42\rlast\r"},
      {"1\r", "name\r", "42\r", "last\r"},
  };
  for (const auto& deliveries : forms) {
    SCOPED_TRACE(testing::PrintToString(deliveries));
    EXPECT_EQ(readScript(deliveries), expected);
  }
}

std::size_t bytesWaitingIn(int fd) {
  int count = 0;
  EXPECT_EQ(::ioctl(fd, FIONREAD, &count), 0);
  return static_cast<std::size_t>(count);
}

TEST(ConsoleCtrlZ, OnAPipeTheFirstCtrlZEndsTheInput) {
  PipeConsole rig;  // the writer stays open: only the Ctrl+Z ends the input
  rig.type("ab cd\x1A ef\n");
  ASSERT_EQ(nextWord(rig.console), "ab");
  rig.type("gh\n");
  // Stop here on a wrong word: a further read could wait on the open pipe.
  ASSERT_EQ(nextWord(rig.console), "cd");
  EXPECT_TRUE(rig.console.inputFailed());
  EXPECT_EQ(nextWord(rig.console), std::nullopt);
  EXPECT_EQ(bytesWaitingIn(rig.input.readEnd.get()), 3U) << "bytes after the end were read";
}

TEST(ConsoleCtrlZ, OnATerminalCtrlZEndsItsLineAndALineStartingWithItEndsTheInput) {
  Terminal terminal;
  if (!terminal.open()) {
    GTEST_SKIP() << "no pseudo-terminal available";
  }
  Pipe output;
  Console console(terminal.slave.get(), output.writeEnd.get());
  // Lines after the ending one are typed too, so a wrong reading returns
  // them instead of waiting.
  writeAll(terminal.master.get(), "ab \x1A cd\nef\n\x1A gh\nij\n");
  EXPECT_EQ(nextWord(console), "ab");
  EXPECT_EQ(nextWord(console), "ef");
  EXPECT_EQ(nextWord(console), std::nullopt);
  EXPECT_TRUE(console.inputFailed());
}

TEST(ConsoleEndOfInput, AFailedReadLeavesEveryLaterReadFailingAtOnce) {
  PipeConsole rig;
  rig.typeAll("x");
  char choice = 0;
  ASSERT_TRUE(rig.console.readChoice(choice));
  EXPECT_FALSE(rig.console.readChoice(choice));
  EXPECT_TRUE(rig.console.inputFailed());

  // Nothing is stored and nothing is flushed by a read that fails at once.
  rig.console.writeText("prompt");
  choice = 'q';
  std::string word = "kept";
  int32_t number = 7;
  EXPECT_FALSE(rig.console.readChoice(choice));
  EXPECT_FALSE(rig.console.readWord(word));
  EXPECT_FALSE(rig.console.readNumber(number));
  EXPECT_EQ(choice, 'q');
  EXPECT_EQ(word, "kept");
  EXPECT_EQ(number, 7);
  EXPECT_EQ(rig.delivered(), "");
}

TEST(ConsoleDiscardWord, DropsTheOffendingWordAndMakesTheInputGoodAgain) {
  PipeConsole rig;
  rig.typeAll("12abc 34\n");
  int32_t number = 0;
  ASSERT_TRUE(rig.console.readNumber(number));
  EXPECT_EQ(number, 12);
  EXPECT_FALSE(rig.console.readNumber(number));
  rig.console.discardWord();
  EXPECT_FALSE(rig.console.inputFailed());
  ASSERT_TRUE(rig.console.readNumber(number));
  EXPECT_EQ(number, 34);
}

// ---- writing ---------------------------------------------------------------

TEST(ConsoleWriteText, KeepsEveryByteButWritesLfAsCrLf) {
  std::string text;
  std::string expected;
  for (int value = 1; value < 256; ++value) {
    char byte = static_cast<char>(value);
    text.push_back(byte);
    expected += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
  }
  text += "\r\n";
  expected += "\r\r\n";
  PipeConsole rig;
  rig.console.writeText(text);
  rig.console.flush();
  EXPECT_EQ(rig.delivered(), expected);
}

TEST(ConsoleWriteNumber, WritesThePlainDecimalForm) {
  struct Case {
    int32_t value;
    std::string_view form;
  };
  const Case cases[] = {
      {-5, "-5"}, {0, "0"}, {100, "100"}, {kMin, "-2147483648"}, {kMax, "2147483647"},
  };
  for (const Case& row : cases) {
    PipeConsole rig;
    rig.console.writeNumber(row.value);
    rig.console.endLine();
    EXPECT_EQ(rig.delivered(), std::string(row.form) + "\r\n");
  }
}

TEST(ConsoleOutput, ReachesTheDeviceOnlyAtFlushPoints) {
  PipeConsole rig;
  rig.console.writeText("a\nb");
  EXPECT_EQ(rig.delivered(), "") << "a line end inside a text does not flush";
  rig.console.endLine();
  EXPECT_EQ(rig.delivered(), "a\r\nb\r\n");

  // A prompt is delivered by the read that follows it, also when the
  // answer was typed ahead.
  rig.type("answer\n");
  rig.console.writeText(big5("請輸入一成績："));
  EXPECT_EQ(rig.delivered(), "");
  EXPECT_EQ(nextWord(rig.console), "answer");
  EXPECT_EQ(rig.delivered(), big5Lines("請輸入一成績："));

  // A full buffer is delivered whole, and writing goes on in the emptied one.
  rig.console.writeText(std::string(Console::kOutputBufferSize - 1, 'x'));
  EXPECT_EQ(rig.delivered(), "");
  rig.console.writeText("yz");
  EXPECT_EQ(rig.delivered(), std::string(Console::kOutputBufferSize - 1, 'x') + "y");
  rig.console.flush();
  EXPECT_EQ(rig.delivered(), "z");

  // The buffer counts bytes as written: an LF fills one place, though it
  // reaches the device as CR LF.
  std::string crLfs;
  for (std::size_t i = 0; i < Console::kOutputBufferSize; ++i) {
    rig.console.writeText("\n");
    crLfs += "\r\n";
  }
  EXPECT_EQ(rig.delivered(), "");
  rig.console.writeText("z");
  EXPECT_EQ(rig.delivered(), crLfs);
}

// Each write(2) that reached `fd`, a socket that keeps writes apart.
std::vector<std::string> writesReceived(int fd) {
  std::vector<std::string> writes;
  std::array<char, 4096> packet{};
  ssize_t size = 0;
  while ((size = ::recv(fd, packet.data(), packet.size(), MSG_DONTWAIT)) > 0) {
    writes.emplace_back(packet.data(), static_cast<std::size_t>(size));
  }
  return writes;
}

// 600 bytes written with no line end: the buffer holds 512 of them and
// delivers them in one write of exactly 512 bytes, whatever pieces they
// were written in; the rest waits for the next flush.
TEST(ConsoleOutput, AFullBufferReachesTheDeviceAsOneWriteOf512Bytes) {
  struct Case {
    const char* name;
    std::string piece;
    int count;
    bool asNumber;
  };
  const Case cases[] = {
      {"one text", std::string(600, 'x'), 1, false},
      {"three-byte texts", "abc", 200, false},
      {"two-digit numbers", "42", 300, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::array<int, 2> sockets{-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets.data()), 0);
    Fd device;
    Fd output;
    device.reset(sockets[0]);
    output.reset(sockets[1]);
    Pipe input;
    Console console(input.readEnd.get(), output.get());
    std::string written;
    for (int i = 0; i < row.count; ++i) {
      if (row.asNumber) {
        console.writeNumber(std::stoi(row.piece));
      } else {
        console.writeText(row.piece);
      }
      written += row.piece;
    }
    EXPECT_EQ(writesReceived(device.get()), std::vector<std::string>{written.substr(0, 512)});
    console.flush();
    EXPECT_EQ(writesReceived(device.get()), std::vector<std::string>{written.substr(512)});
  }
}

TEST(ConsoleOutput, WhatIsStillBufferedIsDeliveredWhenTheConsoleGoes) {
  Pipe output;
  setNonBlocking(output.readEnd.get());
  {
    Console console(STDIN_FILENO, output.writeEnd.get());
    console.writeText("bye");
  }
  EXPECT_EQ(readAvailable(output.readEnd.get()), "bye");
}

// Ignores SIGPIPE while it lives, as the program's own run would have to
// for a closed reader to show as a refused write.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~IgnoreSigpipe() { ::sigaction(SIGPIPE, &previous_, nullptr); }
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

 private:
  struct sigaction previous_ {};
};

TEST(ConsoleOutput, AClosedReaderDoesNotStopReading) {
  IgnoreSigpipe ignoreSigpipe;
  PipeConsole rig;
  rig.output.readEnd.reset();
  rig.typeAll("word\n");
  rig.console.writeText("lost");
  rig.console.endLine();
  EXPECT_TRUE(rig.console.outputFailed());
  rig.console.writeText(std::string(2 * Console::kOutputBufferSize, 'x'));
  EXPECT_EQ(nextWord(rig.console), "word");
}

// Descriptors that another program left non-blocking: a full output and an
// empty input are waited for, never taken for a failure or the end.
TEST(ConsoleDescriptors, NonBlockingOutputAndInputAreWaitedFor) {
  PipeConsole rig;
  setNonBlocking(rig.input.readEnd.get());
  const int writeEnd = rig.output.writeEnd.get();
  setNonBlocking(writeEnd);
  const std::string chunk(4096, '.');
  std::size_t filled = 0;
  ssize_t wrote = 0;
  while ((wrote = ::write(writeEnd, chunk.data(), chunk.size())) > 0 ||
         (wrote = ::write(writeEnd, chunk.data(), 1)) > 0) {
    filled += static_cast<std::size_t>(wrote);
  }
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string drained;
    while (drained.size() < filled + 4) {
      drained += rig.delivered();
    }
    EXPECT_EQ(drained.substr(filled), "kept");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rig.typeAll("word\n");
  });
  rig.console.writeText("kept");
  rig.console.flush();
  EXPECT_FALSE(rig.console.outputFailed());
  EXPECT_EQ(nextWord(rig.console), "word");
  reader.join();
}

}  // namespace
