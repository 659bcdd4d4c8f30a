#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/terminal_mode.h"
#include "tool/typed_input.h"

namespace {

// Set by Ctrl+C, taken by the next read; a signal handler can reach only
// such a flag.
volatile std::sig_atomic_t interruptCame = 0;  // NOLINT: the process's one SIGINT

void onInterrupt(int /*signal*/) { interruptCame = 1; }

// SIGINT caught without SA_RESTART, so that a read waiting for a line
// returns; only where it would end the program (not where whoever started
// it ignores it, or a sanitizer handles it). Put back as it was.
class InterruptCatch {
 public:
  InterruptCatch() {
    if (::sigaction(SIGINT, nullptr, &before_) != 0 || before_.sa_handler != SIG_DFL ||
        (before_.sa_flags & SA_SIGINFO) != 0) {
      return;
    }
    struct sigaction caught {};
    caught.sa_handler = onInterrupt;
    sigemptyset(&caught.sa_mask);
    interruptCame = 0;
    installed_ = ::sigaction(SIGINT, &caught, nullptr) == 0;
  }
  ~InterruptCatch() {
    if (installed_) {
      ::sigaction(SIGINT, &before_, nullptr);
    }
  }
  InterruptCatch(const InterruptCatch&) = delete;
  InterruptCatch& operator=(const InterruptCatch&) = delete;

 private:
  struct sigaction before_ {};
  bool installed_ = false;
};

bool takeInterrupt() {
  bool came = interruptCame != 0;
  interruptCame = 0;
  return came;
}

}  // namespace

// SIGINT is caught first, so that the terminal mode's handlers, set only
// where nobody else handles a signal, leave it to this one.
struct TypedInput::System {
  explicit System(int fd) : mode(fd) {}
  InterruptCatch interrupt;
  Utf8TerminalMode mode;
};

TypedInput::TypedInput(int fd)
    : fd_(fd), typed_(::isatty(fd) == 1), system_(std::make_unique<System>(fd)) {}

TypedInput::~TypedInput() = default;

TypedRead TypedInput::read(char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    if (takeInterrupt()) {
      return TypedRead::kInterrupted;
    }
    ssize_t count = ::read(fd_, buffer, size);
    if (count > 0) {
      got = static_cast<std::size_t>(count);
      return TypedRead::kBytes;
    }
    if (count == 0) {
      return TypedRead::kEnded;
    }
    if (errno == EAGAIN) {
      // Left non-blocking by another program: waited on.
      pollfd entry{fd_, POLLIN, 0};
      ::poll(&entry, 1, -1);
    } else if (errno != EINTR) {
      return TypedRead::kFailed;
    }
  }
}
