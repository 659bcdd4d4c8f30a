#include "text/case_fold.h"

#include "text/utf8.h"

namespace {

// Where the key puts a byte that is not UTF-8: past every character.
constexpr char32_t kStrayByteBase = 0x110000;

}  // namespace

std::u32string CaseFolder::key(std::string_view utf8) {
  std::u32string folded;
  folded.reserve(utf8.size());
  while (!utf8.empty()) {
    utf8::Decoded character = utf8::decode(utf8);
    if (character.length == 0) {
      folded += static_cast<char32_t>(kStrayByteBase + static_cast<unsigned char>(utf8.front()));
      utf8.remove_prefix(1);
      continue;
    }
    folded += fold(character.codePoint);
    utf8.remove_prefix(character.length);
  }
  return folded;
}
