#include "console/terminal_mode.h"

#include <unistd.h>
#include <csignal>

#include <array>

namespace {

// The one terminal of the process, kept where a signal handler can reach it.
struct SavedTerminal {
  int fd = -1;
  bool changed = false;
  termios settings{};
};
SavedTerminal saved;  // NOLINT: the process's one console

constexpr std::array kEndingSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void restore() {
  if (saved.changed) {
    ::tcsetattr(saved.fd, TCSANOW, &saved.settings);
  }
}

void turnOn() {
  termios wanted = saved.settings;
  wanted.c_iflag |= IUTF8;
  ::tcsetattr(saved.fd, TCSANOW, &wanted);
}

// Restores the terminal, then lets the signal do what it would have done.
void onEndingSignal(int signal) {
  restore();
  std::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Ctrl+Z: the shell gets its settings back while the program is stopped,
// and the mode returns when it goes on.
void onStop(int /*signal*/) {
  restore();
  std::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
}

void onContinue(int /*signal*/) {
  if (saved.changed) {
    turnOn();
  }
  std::signal(SIGTSTP, onStop);
}

}  // namespace

Utf8TerminalMode::Utf8TerminalMode(int fd) {
  termios current{};
  if (::tcgetattr(fd, &current) != 0 || (current.c_iflag & IUTF8) != 0) {
    return;
  }
  saved.fd = fd;
  saved.settings = current;
  for (int signal : kEndingSignals) {
    if (std::signal(signal, onEndingSignal) == SIG_IGN) {
      std::signal(signal, SIG_IGN);  // ignored by whoever started us: stay so
    }
  }
  if (std::signal(SIGTSTP, onStop) == SIG_IGN) {
    std::signal(SIGTSTP, SIG_IGN);
  }
  std::signal(SIGCONT, onContinue);
  saved.changed = true;
  turnOn();
}

Utf8TerminalMode::~Utf8TerminalMode() {
  restore();
  saved.changed = false;
}
