#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The raw ends of a console: two file descriptors, or memory for running a
// whole dialogue in-process (fuzzing, benchmarks). Reads deliver at most the
// size asked; writes deliver everything they can.

// The descriptor of standard error, which every program starts with.
inline constexpr int kStandardError = 2;

class ByteTransport {
 public:
  // Standard input and output, or any two descriptors; neither is closed.
  static ByteTransport descriptors(int inputFd, int outputFd);
  // Input from `input` (which must outlive the transport), output appended to
  // `output` or dropped when it is null. `terminal` tells whether the input
  // should be taken for a terminal.
  static ByteTransport memory(std::string_view input, std::string* output, bool terminal);
  // Output alone, to a descriptor that is not closed.
  static ByteTransport output(int outputFd);
  // Input alone, from a descriptor that is not closed; not taken for a
  // terminal.
  static ByteTransport input(int inputFd);

  bool inputIsTerminal() const { return inputIsTerminal_; }

  // Bytes read into `buffer`; 0 at the end of input or on an error. A
  // descriptor left non-blocking is waited on, not taken for ended.
  std::size_t read(char* buffer, std::size_t size);
  // The system's error number (errno) of the read that ended in an error;
  // 0 while none has.
  int readError() const { return readError_; }
  // How many of the bytes went out; fewer only when the output refused them,
  // errno then saying why. A descriptor left non-blocking is waited on.
  std::size_t write(std::string_view bytes) {
    if (outputFd_ < 0) {
      return writeToMemory(bytes);
    }
    std::ptrdiff_t wrote = writeOnce(outputFd_, bytes.data(), bytes.size());
    if (wrote == static_cast<std::ptrdiff_t>(bytes.size())) {
      return bytes.size();
    }
    return finishWrite(bytes, wrote);
  }

 private:
  ByteTransport() = default;
  std::size_t readFromDescriptor(char* buffer, std::size_t size);
  // One write call of the system's, as it returned: the bytes it took, or
  // -1 with the system's error left for finishWrite.
  static std::ptrdiff_t writeOnce(int fd, const char* bytes, std::size_t size);
  // After a first write that did not take everything: retries and waits.
  std::size_t finishWrite(std::string_view bytes, std::ptrdiff_t firstWrote) const;
  std::size_t writeToMemory(std::string_view bytes);

  int inputFd_ = -1;
  int outputFd_ = -1;
  bool inputIsTerminal_ = false;
  int readError_ = 0;
  std::string_view memoryInput_;
  std::string* memoryOutput_ = nullptr;
};
