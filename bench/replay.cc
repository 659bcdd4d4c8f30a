// The console I/O of a session and nothing else: the floor against which the
// program's instruction count is measured.
//
//   replay SCHEDULE OUTPUT <INPUT >ANSWER
//
// SCHEDULE (written by session_model.py) lists the session's read(2) and
// write(2) calls in order as little-endian 32-bit values: 0 reads one
// delivery of up to 512 bytes from standard input (and drops it), N > 0
// writes the next N bytes of OUTPUT to standard output in one call. Both
// files are read whole before the first of these calls, so that what is
// left is exactly the calls the session must make, with bytes worked out
// beforehand.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kDeliverySize = 512;

// The contents of a file, read whole, in a buffer that is not cleared first
// (clearing 2 MB would cost more instructions than the calls replayed).
struct FileBytes {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
};

// False when `path` cannot be read whole.
bool readFile(const char* path, FileBytes& file) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0;
  if (ok) {
    file.size = static_cast<std::size_t>(status.st_size);
    file.bytes = std::make_unique_for_overwrite<char[]>(file.size);
    std::size_t done = 0;
    while (ok && done < file.size) {
      ssize_t got = ::read(fd, file.bytes.get() + done, file.size - done);
      ok = got > 0;
      done += ok ? static_cast<std::size_t>(got) : 0;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SCHEDULE OUTPUT <INPUT >ANSWER\n", argv[0]);
    return 2;
  }
  static_assert(std::endian::native == std::endian::little, "the schedule is little-endian");
  FileBytes schedule;
  FileBytes output;
  if (!readFile(argv[1], schedule) || !readFile(argv[2], output) || schedule.size % 4 != 0) {
    std::fprintf(stderr, "replay: cannot read %s and %s\n", argv[1], argv[2]);
    return 2;
  }
  std::array<char, kDeliverySize> delivery{};
  const char* next = output.bytes.get();
  const char* const end = next + output.size;
  for (std::size_t at = 0; at < schedule.size; at += 4) {
    uint32_t size = 0;
    std::memcpy(&size, schedule.bytes.get() + at, 4);
    if (size == 0) {
      if (::read(0, delivery.data(), delivery.size()) < 0) {
        std::perror("replay: read");
        return 1;
      }
    } else if (size > static_cast<std::size_t>(end - next) ||
               ::write(1, next, size) != static_cast<ssize_t>(size)) {
      std::fprintf(stderr, "replay: the write at %zu of %u bytes failed\n", at / 4, size);
      return 1;
    } else {
      next += size;
    }
  }
  return next == end ? 0 : 1;
}
