#include "console/terminal_mode.h"

#include <termios.h>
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

// Every signal whose default ends the program, but SIGKILL, which no one
// can catch, and the two the program ignores (SIGPIPE, SIGXFSZ).
constexpr std::array kEndingSignals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGALRM, SIGUSR1,
                                       SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGSEGV,
                                       SIGBUS,  SIGFPE,    SIGILL,  SIGTRAP, SIGSYS};
// The signals that stop it from the terminal.
constexpr std::array kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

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
void onStop(int signal) {
  restore();
  std::signal(signal, SIG_DFL);
  ::raise(signal);
}

void onContinue(int /*signal*/) {
  if (saved.changed) {
    turnOn();
  }
  for (int signal : kStopSignals) {
    std::signal(signal, onStop);
  }
}

// Handles `signal` only where nobody else does: a signal ignored by whoever
// started the program stays ignored, and a handler already there (a
// sanitizer's, say) stays in place.
void handle(int signal, void (*handler)(int)) {
  struct sigaction current {};
  if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
      (current.sa_flags & SA_SIGINFO) == 0) {
    std::signal(signal, handler);
  }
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
    handle(signal, onEndingSignal);
  }
  for (int signal : kStopSignals) {
    handle(signal, onStop);
  }
  handle(SIGCONT, onContinue);
  saved.changed = true;
  turnOn();
}

Utf8TerminalMode::~Utf8TerminalMode() {
  restore();
  saved.changed = false;
}

Big5TerminalMode::Big5TerminalMode(int /*inputFd*/, int /*outputFd*/) {}

Big5TerminalMode::~Big5TerminalMode() = default;
