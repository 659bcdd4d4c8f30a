#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "console/byte_transport.h"
#include "platform/windows_errors.h"

// Reads and writes go to the system's handles behind the descriptors, so the
// C library's text mode never sees them; the handles are still put in binary
// mode for whatever else writes through the C library (standard error).

namespace {

// NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an integer
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool isConsole(int fd) {
  HANDLE handle = handleOf(fd);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

ByteTransport ByteTransport::descriptors(int inputFd, int outputFd) {
  ::_setmode(inputFd, _O_BINARY);
  ::_setmode(outputFd, _O_BINARY);
  ::_setmode(kStandardError, _O_BINARY);
  ByteTransport transport;
  transport.inputFd_ = inputFd;
  transport.outputFd_ = outputFd;
  transport.inputIsTerminal_ = isConsole(inputFd);
  return transport;
}

std::size_t ByteTransport::readFromDescriptor(char* buffer, std::size_t size) {
  DWORD got = 0;
  if (::ReadFile(handleOf(inputFd_), buffer, static_cast<DWORD>(size), &got, nullptr) != 0) {
    return got;
  }
  DWORD error = ::GetLastError();
  // The writer of a pipe has closed it: the end of the input.
  if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
    readError_ = errnoFromWindows(error);
  }
  return 0;
}

std::ptrdiff_t ByteTransport::writeOnce(int fd, const char* bytes, std::size_t size) {
  DWORD wrote = 0;
  if (::WriteFile(handleOf(fd), bytes, static_cast<DWORD>(size), &wrote, nullptr) == 0) {
    errno = errnoFromWindows(::GetLastError());
    return -1;
  }
  return static_cast<std::ptrdiff_t>(wrote);
}

// Windows' pipes, files and consoles block: a write that takes fewer bytes
// than it was given is written again from where it stopped, and one that
// fails is the end.
std::size_t ByteTransport::finishWrite(std::string_view bytes, std::ptrdiff_t firstWrote) const {
  std::size_t done = 0;
  std::ptrdiff_t wrote = firstWrote;
  while (wrote > 0) {
    done += static_cast<std::size_t>(wrote);
    if (done == bytes.size()) {
      break;
    }
    wrote = writeOnce(outputFd_, bytes.data() + done, bytes.size() - done);
  }
  return done;
}
