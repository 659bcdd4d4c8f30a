#include <windows.h>

#include "text/big5_backend.h"
#include "text/utf8.h"

// Windows' own code page 950, one character at a time, so that a
// conversion stops at the first character the system refuses, as iconv
// does.

namespace {

constexpr UINT kBig5 = 950;

// The character's UTF-16, or 0 units when the system refuses it.
int toWide(UINT codePage, std::string_view character, wchar_t (&wide)[4]) {
  return ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, character.data(),
                               static_cast<int>(character.size()), wide, 4);
}

// Appends one character of Big5 as UTF-8; false when it does not convert.
bool big5ToUtf8(std::string_view character, std::string& out) {
  wchar_t wide[4];
  int units = toWide(kBig5, character, wide);
  if (units <= 0) {
    return false;
  }
  char utf8[16];
  int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8, nullptr, nullptr);
  if (length <= 0) {
    return false;
  }
  out.append(utf8, static_cast<std::size_t>(length));
  return true;
}

// Appends one character of UTF-8 as Big5; false when it does not convert
// (no best fit, no default character).
bool utf8ToBig5(std::string_view character, std::string& out) {
  wchar_t wide[4];
  int units = toWide(CP_UTF8, character, wide);
  if (units <= 0) {
    return false;
  }
  char big5[8];
  BOOL usedDefault = FALSE;
  int length = ::WideCharToMultiByte(kBig5, WC_NO_BEST_FIT_CHARS, wide, units, big5, sizeof big5,
                                     nullptr, &usedDefault);
  if (length <= 0 || usedDefault != FALSE) {
    return false;
  }
  out.append(big5, static_cast<std::size_t>(length));
  return true;
}

}  // namespace

struct Big5Backend::State {
  bool toUtf8;
};

std::optional<Big5Backend> Big5Backend::open(Direction direction) {
  CPINFO info{};
  if (::GetCPInfo(kBig5, &info) == 0) {
    return std::nullopt;
  }
  return Big5Backend(std::make_unique<State>(State{direction == Direction::kBig5ToUtf8}));
}

Big5Backend::Big5Backend(std::unique_ptr<State> state) : state_(std::move(state)) {}
Big5Backend::Big5Backend(Big5Backend&& other) noexcept = default;
Big5Backend& Big5Backend::operator=(Big5Backend&& other) noexcept = default;
Big5Backend::~Big5Backend() = default;

Big5Backend::Converted Big5Backend::convert(std::string_view in, std::string& out) {
  std::size_t at = 0;
  while (at < in.size()) {
    auto first = static_cast<unsigned char>(in[at]);
    std::size_t length = 1;
    if (state_->toUtf8) {
      length = ::IsDBCSLeadByteEx(kBig5, first) != 0 ? 2 : 1;
    } else {
      length = utf8::sequenceLength(first);
      if (length == 0) {
        return {at, false};
      }
    }
    if (at + length > in.size()) {
      return {at, true};
    }
    std::string_view character = in.substr(at, length);
    if (!(state_->toUtf8 ? big5ToUtf8(character, out) : utf8ToBig5(character, out))) {
      return {at, false};
    }
    at += length;
  }
  return {at, false};
}
