#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "console/byte_transport.h"
#include "console/input_rules.h"
#include "text/big5_converter.h"

class Utf8Bridge;

// What lies under the console: the transport its bytes travel on, spoken
// either in the program's own Big5 as they are, or in UTF-8 through a
// converting bridge. Chosen once, when the console is made.
class ConsoleDevice {
 public:
  // Big5 bytes pass unchanged.
  explicit ConsoleDevice(ByteTransport transport);
  // The user side speaks UTF-8; `converter` must outlive the device.
  ConsoleDevice(ByteTransport transport, Big5Converter& converter);
  ~ConsoleDevice();
  ConsoleDevice(ConsoleDevice&&) noexcept;
  ConsoleDevice& operator=(ConsoleDevice&&) noexcept;

  bool inputIsTerminal() const { return transport_.inputIsTerminal(); }

  // The next delivery of input, at most one read of the transport for the
  // program's own bytes; empty at the end of input. Valid until the next call.
  std::string_view nextDelivery();

  struct WriteResult {
    std::size_t taken;  // bytes the device is done with
    bool ok;            // false when the output refused bytes
  };
  WriteResult write(std::string_view bytes) {
    if (utf8_) {
      return writeUtf8(bytes);
    }
    std::size_t wrote = transport_.write(bytes);
    return {wrote, wrote == bytes.size()};
  }
  // The program took an answer from the input: what it writes from here on
  // asks its next question.
  void answerTaken() {
    if (utf8_) {
      utf8AnswerTaken();
    }
  }
  // At the end of the run: delivers anything the device still holds.
  void finish();

  // A name as the program holds it, as the file system should see it.
  std::string fileSystemName(std::string_view name) const;

 private:
  WriteResult writeUtf8(std::string_view bytes);
  void utf8AnswerTaken();

  ByteTransport transport_;
  std::unique_ptr<Utf8Bridge> utf8_;  // null: the bytes pass unchanged
  std::array<char, input_rules::kReadSize> delivery_{};
};
