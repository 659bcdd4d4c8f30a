#include "text/big5_backend.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

// One iconv conversion descriptor, closed with its owner.
struct Big5Backend::State {
  explicit State(iconv_t handle) : cd(handle) {}
  ~State() { ::iconv_close(cd); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  iconv_t cd;
  // The last conversion stopped before the end of its input, where a
  // descriptor may keep state; after one that took it all, it is back where
  // it started (neither Big5 nor UTF-8 has shift states).
  bool stoppedEarly = false;
};

std::optional<Big5Backend> Big5Backend::open(Direction direction) {
  bool toUtf8 = direction == Direction::kBig5ToUtf8;
  iconv_t cd = toUtf8 ? ::iconv_open("UTF-8", "CP950") : ::iconv_open("CP950", "UTF-8");
  if (reinterpret_cast<intptr_t>(cd) == -1) {  // iconv_open's failure value, (iconv_t)-1
    return std::nullopt;
  }
  return Big5Backend(std::make_unique<State>(cd));
}

Big5Backend::Big5Backend(std::unique_ptr<State> state) : state_(std::move(state)) {}
Big5Backend::Big5Backend(Big5Backend&& other) noexcept = default;
Big5Backend& Big5Backend::operator=(Big5Backend&& other) noexcept = default;
Big5Backend::~Big5Backend() = default;

Big5Backend::Converted Big5Backend::convert(std::string_view in, std::string& out) {
  iconv_t cd = state_->cd;
  if (state_->stoppedEarly) {
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  std::size_t start = out.size();
  out.resize(start + in.size() * 4 + 8);
  // iconv's interface takes non-const input; it does not write through it.
  char* from = const_cast<char*>(in.data());
  std::size_t fromLeft = in.size();
  char* to = out.data() + start;
  std::size_t toLeft = out.size() - start;
  errno = 0;
  ::iconv(cd, &from, &fromLeft, &to, &toLeft);
  state_->stoppedEarly = fromLeft != 0;
  bool cutShort = fromLeft != 0 && errno == EINVAL;
  out.resize(out.size() - toLeft);
  return {in.size() - fromLeft, cutShort};
}
