/*
 * Takes 64 bits from getrandom, or, when that fails or gives fewer bytes, hashes clock, process id
 * and a stack address together.
 */
#include "storage/temporary_name.h"

#include <sys/random.h>
#include <unistd.h>

#include <ctime>

std::uint64_t unguessableBits() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  bits = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
         (static_cast<std::uint64_t>(::getpid()) << 48) ^ reinterpret_cast<std::uintptr_t>(&now);
  bits += 0x9E3779B97F4A7C15ULL;  // splitmix64's finish
  // Each step can be undone, so two different mixtures never end as the same result.
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ULL;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBULL;
  return bits ^ (bits >> 31);
}
