/*
 * Builds transports for one or both memory ends or for a single descriptor, and does the memory
 * reads and writes. A descriptor left at its default of -1 sends that direction to memory.
 */
#include "console/byte_transport.h"

#include <algorithm>
#include <cstring>

ByteTransport ByteTransport::output(int outputFd) {
  ByteTransport transport;
  transport.outputFd_ = outputFd;
  return transport;
}

ByteTransport ByteTransport::input(int inputFd) {
  ByteTransport transport;
  transport.inputFd_ = inputFd;
  return transport;
}

ByteTransport ByteTransport::memory(std::string_view input, std::string* output, bool terminal) {
  ByteTransport transport;
  transport.memoryInput_ = input;
  transport.memoryOutput_ = output;
  transport.inputIsTerminal_ = terminal;
  return transport;
}

std::size_t ByteTransport::read(char* buffer, std::size_t size) {
  if (inputFd_ >= 0) {
    return readFromDescriptor(buffer, size);
  }
  std::size_t count = std::min(size, memoryInput_.size());
  std::memcpy(buffer, memoryInput_.data(), count);
  // Shrinking the view makes the next read go on from here; once it is empty, count is 0, the end
  // of input.
  memoryInput_.remove_prefix(count);
  return count;
}

std::size_t ByteTransport::writeToMemory(std::string_view bytes) {
  if (memoryOutput_ != nullptr) {
    memoryOutput_->append(bytes);
  }
  // Dropped bytes count as written too, so memory output never looks refused.
  return bytes.size();
}
