#include "tool/formula_guard.h"

#include <algorithm>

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

// A piece at a time, with the byte that ends it; an empty last piece needs
// no guard.
std::string guardFormulas(std::string_view text) {
  std::string cell;
  cell.reserve(text.size() + 1);
  for (auto piece = text.begin();;) {
    if (needsGuard(std::string_view(piece, text.end()), piece == text.begin())) {
      cell.push_back(kGuard);
    }
    auto end = std::find_if(piece, text.end(), endsPiece);
    if (end == text.end()) {
      cell.append(piece, end);
      return cell;
    }
    cell.append(piece, end + 1);
    piece = end + 1;
  }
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
