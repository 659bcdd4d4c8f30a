#include "tool/formula_guard.h"

namespace {

constexpr char kGuard = '\'';

// The bytes after which a spreadsheet may start a new cell.
bool endsPiece(char byte) { return byte == ';' || byte == '\t' || byte == '\r' || byte == '\n'; }

bool needsGuard(std::string_view piece, bool first) {
  if (piece.empty()) {
    return false;
  }
  std::string_view starts = first ? "=+-@'\t\r" : "=+-@'\t\r\"";
  return starts.find(piece.front()) != std::string_view::npos;
}

}  // namespace

std::string guardFormulas(std::string_view text) {
  std::string cell;
  cell.reserve(text.size() + 1);
  for (std::size_t i = 0; i <= text.size(); ++i) {
    bool pieceStart = i == 0 || endsPiece(text[i - 1]);
    if (pieceStart && needsGuard(text.substr(i), i == 0)) {
      cell.push_back(kGuard);
    }
    if (i < text.size()) {
      cell.push_back(text[i]);
    }
  }
  return cell;
}

std::string unguardFormulas(std::string_view cell) {
  std::string text;
  text.reserve(cell.size());
  for (std::size_t i = 0; i < cell.size(); ++i) {
    bool pieceStart = i == 0 || endsPiece(cell[i - 1]);
    if (!(pieceStart && cell[i] == kGuard)) {
      text.push_back(cell[i]);
    }
  }
  return text;
}
