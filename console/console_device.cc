/*
 * Passes console traffic straight to the transport, or through the bridge when the constructor
 * that takes a converter made one; a null utf8_ selects the direct path.
 */
#include "console/console_device.h"

#include "console/utf8_bridge.h"

ConsoleDevice::ConsoleDevice(ByteTransport transport) : transport_(transport) {}

ConsoleDevice::ConsoleDevice(ByteTransport transport, Big5Converter& converter)
    : transport_(transport),
      utf8_(std::make_unique<Utf8Bridge>(converter, transport.inputIsTerminal())) {}

// Defaulted here, where Utf8Bridge is a complete type, because unique_ptr needs that to delete it.
ConsoleDevice::~ConsoleDevice() = default;
ConsoleDevice::ConsoleDevice(ConsoleDevice&&) noexcept = default;
ConsoleDevice& ConsoleDevice::operator=(ConsoleDevice&&) noexcept = default;

std::string_view ConsoleDevice::nextDelivery() {
  if (utf8_) {
    return utf8_->nextDelivery(transport_);
  }
  std::size_t got = transport_.read(delivery_.data(), delivery_.size());
  return std::string_view(delivery_.data(), got);
}

// Reports every byte as taken even when ok is false, so the console keeps none of them for a later
// flush.
ConsoleDevice::WriteResult ConsoleDevice::writeUtf8(std::string_view bytes) {
  return {bytes.size(), utf8_->write(bytes, transport_)};
}

void ConsoleDevice::utf8AnswerTaken() { utf8_->answerTaken(); }

void ConsoleDevice::finish() {
  if (utf8_) {
    utf8_->finish(transport_);
  }
}

std::string ConsoleDevice::fileSystemName(std::string_view name) const {
  return utf8_ ? utf8_->fileSystemName(name) : std::string(name);
}
