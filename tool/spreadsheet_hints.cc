// The hints of spreadsheet_hints.h.

#include "tool/spreadsheet_hints.h"

#include <algorithm>
#include <unordered_map>

#include "text/utf8.h"
#include "tool/file_name_text.h"
#include "tool/shown_text.h"
#include "tool/text_coding.h"
#include "tool/translation.h"

namespace {

// Latin-1 and Latin Extended letters and signs, and U+FFFD: what Big5 or
// UTF-8 bytes turn into when a spreadsheet reads them in a Western
// character set (姓名 in Big5 shows as "©m¦W"). No header cell holds them.
bool garbled(std::string_view utf8) {
  while (!utf8.empty()) {
    utf8::Decoded decoded = utf8::decode(utf8);
    if (decoded.length == 0) {
      return true;
    }
    if ((decoded.codePoint >= 0x80 && decoded.codePoint <= 0x24f) || decoded.codePoint == 0xfffd) {
      return true;
    }
    utf8.remove_prefix(decoded.length);
  }
  return false;
}

// The header's cells as UTF-8; false when a cell is not valid `settled`.
bool headerText(const CsvRecord& header, CsvEncoding settled, TextCoder& coder, std::string& text) {
  for (const std::string& cell : header.cells) {
    std::string utf8 = cell;
    if (settled == CsvEncoding::kBig5 ? !coder.big5ToUtf8(cell, utf8) : !isValidUtf8(cell)) {
      return false;
    }
    text += utf8;
    text += ',';
  }
  return true;
}

bool onlyAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string quoted(std::string_view utf8) {
  std::string text = "\"";
  text += shownText(utf8);
  text += '"';
  return text;
}

}  // namespace

std::string headerEncodingCause(const CsvRecord& header, CsvEncoding requested, CsvEncoding settled,
                                TextCoder& coder) {
  std::string whole;
  for (const std::string& cell : header.cells) {
    whole += cell;
  }
  if (settled == CsvEncoding::kBig5 && !onlyAscii(whole) && isValidUtf8(whole)) {
    if (requested == CsvEncoding::kBig5) {
      return _("the header is UTF-8, read as Big5 (leave out --encoding=big5)");
    }
    settled = CsvEncoding::kUtf8;  // found as Big5 for a stray byte further on
  }
  std::string text;
  if (!headerText(header, settled, coder, text)) {
    return settled == CsvEncoding::kBig5
               ? _("the header is not valid Big5: the CSV was saved in another character set")
               : _("the header is not valid UTF-8: the CSV was saved in another character set "
                   "(--encoding=big5 reads Big5)");
  }
  if (text.find('?') != std::string::npos) {
    return _(
        "the header holds \"?\" where its Chinese was: the spreadsheet saved the CSV in a "
        "character set without Chinese");
  }
  if (garbled(text)) {
    std::string first = header.cells.empty() ? "" : text.substr(0, text.find(','));
    return fill(_("the header's Chinese is garbled (%1): the spreadsheet read or saved the CSV "
                  "in a Western character set"),
                {quoted(first)});
  }
  return "";
}

std::string saveAsUtf8Steps() {
  return _(
      "save the CSV from the spreadsheet as UTF-8: in LibreOffice, File > Save As, Text CSV, "
      "\"Edit filter settings\", Character set \"Unicode (UTF-8)\"; in Excel, \"CSV UTF-8 "
      "(Comma delimited)\" (see gradebook-tool(1), CSV from a spreadsheet)");
}

bool onlyQuestionMarks(std::string_view name) {
  return !name.empty() && name.find_first_not_of('?') == std::string_view::npos;
}

namespace {

// The ID a spreadsheet makes of `id` when it takes it for a number: its
// leading zeros dropped, down to the last digit. Empty when it would keep
// the ID as it is (not all digits, or no leading zero).
std::string asNumber(std::string_view id) {
  if (id.size() < 2 || id.front() != '0' ||
      !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return "";
  }
  return std::string(id.substr(std::min(id.find_first_not_of('0'), id.size() - 1)));
}

}  // namespace

std::vector<CsvProblem> lostLeadingZeros(const StudentList& imported,
                                         std::span<const int64_t> lines,
                                         const StudentList& replaced, std::string_view database) {
  std::unordered_map<std::string_view, const Student*> byName;
  for (const auto& student : replaced) {
    byName.try_emplace(student->name(), student.get());  // the first, as gradebook finds it
  }
  std::vector<CsvProblem> warnings;
  for (std::size_t i = 0; i < imported.size() && i < lines.size(); ++i) {
    auto found = byName.find(imported[i]->name());
    if (found == byName.end()) {
      continue;
    }
    const std::string& was = found->second->studentId();
    const std::string& now = imported[i]->studentId();
    if (now != was && now == asNumber(was)) {
      // Both are ASCII digits, the same in Big5 and in UTF-8.
      warnings.push_back(
          {lines[i],
           fill(_("the ID %1 is %2 in %3 without its leading zeros; it was written as %1"),
                {quoted(now), quoted(was), shownFileName(database)}),
           kWholeRecord,
           {}});
    }
  }
  return warnings;
}

std::string keepIdsAsTextSteps() {
  return _(
      "keep IDs as text in the spreadsheet: open the CSV with the ID column's type set to Text "
      "(LibreOffice's Text Import, Excel's Data > From Text/CSV), fix the IDs and import again "
      "(see gradebook-tool(1), CSV from a spreadsheet)");
}
