/*
 * Takes 64 bits from the system's random generator, or, when that fails, hashes the performance
 * counter, process id and a stack address together.
 */
#include <windows.h>

#include <bcrypt.h>

#include <ctime>

#include "storage/temporary_name.h"

std::uint64_t unguessableBits() {
  std::uint64_t bits = 0;
  // The null algorithm handle goes with BCRYPT_USE_SYSTEM_PREFERRED_RNG, which picks the generator
  // itself.
  if (BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&bits), sizeof bits,
                                       BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return bits;
  }
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  bits = static_cast<std::uint64_t>(now.QuadPart) ^
         (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40) ^
         reinterpret_cast<std::uintptr_t>(&now);
  bits += 0x9E3779B97F4A7C15ULL;  // splitmix64's finish
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ULL;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBULL;
  return bits ^ (bits >> 31);
}
