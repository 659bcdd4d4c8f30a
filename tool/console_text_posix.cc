#include <unistd.h>

#include "console/byte_transport.h"
#include "tool/console_text.h"

// A POSIX terminal takes UTF-8 bytes as a pipe does.
bool writeText(int fd, std::string_view bytes) {
  return ByteTransport::output(fd).write(bytes) == bytes.size();
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }
