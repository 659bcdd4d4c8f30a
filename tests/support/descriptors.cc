/*
 * Supplies pipes and pseudo-terminals whose ends close themselves through Fd, with helpers to
 * write and drain them. A negative number in Fd means that it owns nothing.
 */
#include "tests/support/descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>

void Fd::reset(int fd) {
  // The old descriptor is closed before the new one is stored, so never pass the one already held.
  if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = fd;
}

Pipe::Pipe() {
  std::array<int, 2> fds{-1, -1};
  EXPECT_EQ(::pipe(fds.data()), 0);
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
}

bool Terminal::open() {
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process. The
  // slave can be opened only after grantpt and unlockpt.
  master.reset(::posix_openpt(O_RDWR | O_NOCTTY));
  if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return false;
  }
  const char* name = ::ptsname(master.get());
  if (name == nullptr) {
    return false;
  }
  slave.reset(::open(name, O_RDWR | O_NOCTTY));
  termios settings{};
  if (slave.get() < 0 || ::tcgetattr(slave.get(), &settings) != 0) {
    return false;
  }
  settings.c_lflag &= ~static_cast<tcflag_t>(ISIG | ECHO | IEXTEN);
  settings.c_lflag |= ICANON;
  // Clearing IXON lets Ctrl+S and Ctrl+Q through as bytes instead of pausing the output.
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  return ::tcsetattr(slave.get(), TCSANOW, &settings) == 0;
}

void setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  ASSERT_EQ(::fcntl(fd, F_SETFL, flags | O_NONBLOCK), 0);
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the bytes, so the rest is offered again.
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    ASSERT_GT(wrote, 0);
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

std::string readAvailable(int fd) {
  std::string got;
  std::array<char, 4096> chunk{};
  ssize_t size = 0;
  // Ends at end of file or when the read fails for want of data; a blocking descriptor would wait
  // here instead.
  while ((size = ::read(fd, chunk.data(), chunk.size())) > 0) {
    got.append(chunk.data(), static_cast<std::size_t>(size));
  }
  return got;
}
