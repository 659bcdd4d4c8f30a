/*
 * Puts a Console between two pipes that the test itself holds. What the console flushes into
 * output_[1] waits in the pipe until delivered() drains it from output_[0].
 */
#include "tests/support/captured_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::array<int, 2> openPipe() {
  std::array<int, 2> ends{-1, -1};
  if (::pipe(ends.data()) != 0) {
    ADD_FAILURE() << "pipe failed";
  }
  return ends;
}

}  // namespace

// The write end stays open in this process, so a blocking read of the drained pipe would never
// return; O_NONBLOCK makes it fail instead, which ends the loop in delivered().
CapturedConsole::CapturedConsole()
    : input_(openPipe()), output_(openPipe()), console_(input_[0], output_[1]) {
  ::fcntl(output_[0], F_SETFL, O_NONBLOCK);
}

CapturedConsole::~CapturedConsole() {
  // The flush has to come before the descriptors close, because console_ itself is destroyed only
  // after this body.
  console_.flush();
  for (int end : {input_[0], input_[1], output_[0], output_[1]}) {
    if (end >= 0) {
      ::close(end);
    }
  }
}

std::string CapturedConsole::delivered() {
  std::string bytes;
  std::array<char, 4096> chunk{};
  ssize_t got = 0;
  while ((got = ::read(output_[0], chunk.data(), chunk.size())) > 0) {
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return bytes;
}
