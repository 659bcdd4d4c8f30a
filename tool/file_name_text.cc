/*
 * Tries a name's bytes as UTF-8 and only then as Big5, so bytes valid as both keep their UTF-8
 * reading.
 */
#include "tool/file_name_text.h"

#include "tool/shown_text.h"

std::optional<std::string> fileNameText(std::string_view bytes, TextCoder& coder) {
  if (isValidUtf8(bytes)) {
    return std::string(bytes);
  }
  std::string text;
  if (coder.big5ToUtf8(bytes, text)) {
    return text;
  }
  return std::nullopt;
}

std::string shownFileName(std::string_view bytes) {
  if (isValidUtf8(bytes)) {
    return shownText(bytes);
  }
  // Made only for names that need the Big5 attempt.
  TextCoder coder;
  std::optional<std::string> text = fileNameText(bytes, coder);
  return shownText(text ? std::string_view(*text) : bytes);
}
