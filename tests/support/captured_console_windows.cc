// The Windows twin of captured_console.cc: C library pipes, read only as far
// as they hold bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include "tests/support/captured_console.h"

namespace {

std::array<int, 2> openPipe() {
  std::array<int, 2> ends{-1, -1};
  // Binary mode keeps the C library from turning LF into CR LF, so the test sees the bytes as
  // written. The large buffer matters because the same thread writes and later reads: a full pipe
  // would block the write.
  if (::_pipe(ends.data(), 1 << 20, _O_BINARY) != 0) {
    ADD_FAILURE() << "pipe failed";
  }
  return ends;
}

}  // namespace

CapturedConsole::CapturedConsole()
    : input_(openPipe()), output_(openPipe()), console_(input_[0], output_[1]) {}

CapturedConsole::~CapturedConsole() {
  console_.flush();
  for (int end : {input_[0], input_[1], output_[0], output_[1]}) {
    if (end >= 0) {
      ::_close(end);
    }
  }
}

std::string CapturedConsole::delivered() {
  std::string bytes;
  std::array<char, 4096> chunk{};
  auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(output_[0]));
  DWORD available = 0;
  // _read would wait on an empty pipe whose write end is open, so each round first peeks and reads
  // only when bytes are there. A failed peek ends the loop as well.
  while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != 0 && available > 0) {
    int got = ::_read(output_[0], chunk.data(), static_cast<unsigned>(chunk.size()));
    if (got <= 0) {
      break;
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return bytes;
}
