#include "console/process_control.h"

#include <unistd.h>

#include <csignal>

void ignoreSignalsThatEndWrites() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

// SIGPIPE, when not ignored, ended the program before the write returned.
void endIfReaderGone(int /*error*/) {}

void endProcessWithMessage(std::string_view message, int status) {
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, message.data(), message.size());
  ::_exit(status);
}
