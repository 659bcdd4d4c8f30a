#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The system's conversion between Big5 (code page 950) and UTF-8, one
// direction per object: what Big5Converter builds its table from and checks
// the keyboard's characters with.
class Big5Backend {
 public:
  enum class Direction { kBig5ToUtf8, kUtf8ToBig5 };

  // Nothing when the system cannot convert CP950 that way.
  static std::optional<Big5Backend> open(Direction direction);
  Big5Backend(Big5Backend&& other) noexcept;
  Big5Backend& operator=(Big5Backend&& other) noexcept;
  ~Big5Backend();

  // How far a conversion went: the bytes of the input it took, and, when it
  // stopped before the end, whether the input ended inside a character
  // (rather than at one that does not convert).
  struct Converted {
    std::size_t consumed;
    bool cutShort;
  };
  // Converts as much of `in` as it can, each time from a fresh start, and
  // appends the result to `out`.
  Converted convert(std::string_view in, std::string& out);

 private:
  struct State;
  explicit Big5Backend(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};
