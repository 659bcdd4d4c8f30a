/*
 * Turns CSV text into records, and cells back into CSV text. Reading is one forward pass: a
 * scanner keeps the text, a byte position and a line counter, and readCsv alternates between
 * skipping empty lines and taking one record. A quoting mistake does not stop the pass: the first
 * one is noted in the record and the bytes are kept. Writing shares no state with reading: a table
 * of bytes decides whether a cell is quoted, and the record writer joins the cells.
 */
#include "tool/csv.h"

#include <algorithm>
#include <array>

#include "tool/translation.h"

namespace {

// Reads one record at a time from the front of the text.
class CsvScanner {
 public:
  explicit CsvScanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return position_ >= text_.size(); }

  // Skips empty lines; true when a record follows.
  bool skipEmptyLines() {
    while (!atEnd()) {
      if (peek() == '\n') {
        take();
      } else if (peek() == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n') {
        take();
        take();
      } else {
        return true;
      }
    }
    return false;
  }

  // Called once skipEmptyLines has returned true; at the end of the text it would still give a
  // record of one empty cell.
  CsvRecord record() {
    CsvRecord record;
    record.line = line_;
    for (;;) {
      record.cells.emplace_back();
      std::string& cell = record.cells.back();
      if (!atEnd() && peek() == '"') {
        take();
        quotedCell(cell, record);
      } else {
        plainCell(cell, record);
      }
      if (atEnd() || lineEnd()) {
        return record;
      }
      // A cell stops only at the end, a line end or a comma, so a comma is what is left here. The
      // next turn adds a cell even when nothing follows: "d,," gives "d", "" and "".
      take();  // the comma
    }
  }

 private:
  char peek() const { return text_[position_]; }
  // The position moves only here, so line feeds inside quoted cells are counted too. The caller
  // has checked that a byte is left.
  void take() {
    if (text_[position_] == '\n') {
      ++line_;
    }
    ++position_;
  }
  // At LF or CR LF: takes it and says so.
  bool lineEnd() {
    if (peek() == '\n') {
      take();
      return true;
    }
    if (peek() == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n') {
      take();
      take();
      return true;
    }
    return false;
  }
  bool atCellEnd() const {
    if (atEnd() || peek() == kCsvSeparator || peek() == '\n') {
      return true;
    }
    return peek() == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n';
  }

  void plainCell(std::string& cell, CsvRecord& record) {
    while (!atCellEnd()) {
      if (peek() == '"' && record.problem.empty()) {
        record.problem = _("a double quote inside a cell that does not start with one");
      }
      cell.push_back(peek());
      take();
    }
  }

  void quotedCell(std::string& cell, CsvRecord& record) {
    for (;;) {
      if (atEnd()) {
        if (record.problem.empty()) {
          record.problem = _("a quoted cell is not closed before the end of the file");
        }
        return;
      }
      char byte = peek();
      take();
      if (byte != '"') {
        // Separators and line ends are text until the closing quote.
        cell.push_back(byte);
      } else if (!atEnd() && peek() == '"') {
        cell.push_back('"');
        take();
      } else {
        break;
      }
    }
    if (!atCellEnd()) {
      if (record.problem.empty()) {
        record.problem = _("text after the closing quote of a cell");
      }
      // The rest joins the same cell: "a"b becomes ab.
      plainCell(cell, record);
    }
  }

  std::string_view text_;
  std::size_t position_ = 0;
  int64_t line_ = 1;
};

// The comma, the quote, CR and LF as RFC 4180 has them; ; and TAB for the
// spreadsheets that split on them instead.
constexpr std::array<bool, 256> kQuotedBytes = [] {
  std::array<bool, 256> quoted{};
  for (char byte : std::string_view(",\"\r\n;\t")) {
    // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
    quoted[static_cast<unsigned char>(byte)] = true;
  }
  return quoted;
}();

bool needsQuotes(std::string_view cell) {
  return std::any_of(cell.begin(), cell.end(),
                     [](char byte) { return kQuotedBytes[static_cast<unsigned char>(byte)]; });
}

}  // namespace

std::vector<CsvRecord> readCsv(std::string_view text, std::size_t maxRecords) {
  std::vector<CsvRecord> records;
  CsvScanner scanner(text);
  while (records.size() < maxRecords && scanner.skipEmptyLines()) {
    records.push_back(scanner.record());
  }
  return records;
}

void appendCsvCell(std::string& out, std::string_view cell) {
  if (!needsQuotes(cell)) {
    out.append(cell);
    return;
  }
  out.push_back('"');
  for (char byte : cell) {
    if (byte == '"') {
      out.push_back('"');
    }
    out.push_back(byte);
  }
  out.push_back('"');
}

void appendCsvRecord(std::string& out, std::span<const std::string> cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) {
      out.push_back(kCsvSeparator);
    }
    appendCsvCell(out, cells[i]);
  }
  // A record of no cells, or of one empty cell, is just this line end, which readCsv skips as an
  // empty line.
  out.append(kCsvRecordEnd);
}
