#include "tool/console_text.h"

#include "text/utf8.h"

std::size_t consolePieceLength(std::string_view text, std::size_t most) {
  if (text.size() <= most) {
    return text.size();
  }
  // A character takes at most four bytes: a piece ending inside one moves
  // back at most three to where it starts.
  for (std::size_t end = most; end + utf8::kLongestSequence > most; --end) {
    if (!utf8::isContinuation(static_cast<unsigned char>(text[end]))) {
      return end;
    }
  }
  return most;
}
