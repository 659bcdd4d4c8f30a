/*
 * Carries a transport's bytes over POSIX descriptors. Interrupted calls are retried, and a call
 * that would block is repeated after a poll, so neither reaches the caller as an error.
 */
#include "console/byte_transport.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Waits until `fd` is ready for `events`; false when it never will be.
bool waitFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, -1);
  } while (ready < 0 && errno == EINTR);
  // An error or hang-up on the descriptor also counts as ready; the repeated read or write then
  // reports it.
  return ready > 0;
}

}  // namespace

ByteTransport ByteTransport::descriptors(int inputFd, int outputFd) {
  ByteTransport transport;
  transport.inputFd_ = inputFd;
  transport.outputFd_ = outputFd;
  transport.inputIsTerminal_ = ::isatty(inputFd) == 1;
  return transport;
}

std::size_t ByteTransport::readFromDescriptor(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(inputFd_, buffer, size);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    // Copied before waitFor, whose poll can change errno, so readError_ holds the read's own
    // error.
    int error = errno;
    if (error != EINTR && !(error == EAGAIN && waitFor(inputFd_, POLLIN))) {
      readError_ = error;
      return 0;
    }
  }
}

std::ptrdiff_t ByteTransport::writeOnce(int fd, const char* bytes, std::size_t size) {
  return ::write(fd, bytes, size);
}

std::size_t ByteTransport::finishWrite(std::string_view bytes, std::ptrdiff_t firstWrote) const {
  std::size_t done = 0;
  // The first pass judges the write already made, so errno must still be that call's. With 10
  // bytes and firstWrote 4, the next write sends 6 from offset 4.
  ssize_t wrote = firstWrote;
  for (;;) {
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote == 0 ||
               (errno != EINTR && !(errno == EAGAIN && waitFor(outputFd_, POLLOUT)))) {
      break;
    }
    if (done == bytes.size()) {
      break;
    }
    wrote = ::write(outputFd_, bytes.data() + done, bytes.size() - done);
  }
  return done;
}
