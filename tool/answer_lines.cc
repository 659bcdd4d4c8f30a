/*
 * Cuts standard input into lines. Chunks collect in pending_ until it holds an LF or the input
 * ends, and bytes past that LF wait there for the next call. An interrupted or failed read leaves
 * pending_ as it was, so a later call goes on with the same line.
 */
#include "tool/answer_lines.h"

#include <algorithm>
#include <cerrno>

namespace {

// `line` without the CR of a CR LF line end.
void dropCarriageReturn(std::string& line) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
}

}  // namespace

LineStatus AnswerLines::next(std::string& line) {
  for (;;) {
    std::size_t end = pending_.find('\n');
    // At the end of input, overlong_ alone still owes a kTooLong, since the line's bytes may all
    // have been cleared.
    if (end != std::string::npos || (ended_ && (!pending_.empty() || overlong_))) {
      std::size_t taken = end == std::string::npos ? pending_.size() : end + 1;
      line.assign(pending_, 0, std::min(end, pending_.size()));
      pending_.erase(0, taken);
      dropCarriageReturn(line);
      bool dropped = overlong_ || line.size() > kLongestAnswer;
      overlong_ = false;
      return dropped ? LineStatus::kTooLong : LineStatus::kLine;
    }
    if (ended_) {
      return LineStatus::kEnded;
    }
    // The extra byte leaves room for a CR: 256 bytes and a CR are still an answer.
    if (pending_.size() > kLongestAnswer + 1) {
      // Only its end is waited for; its bytes are of no use.
      pending_.clear();
      overlong_ = true;
    }
    char chunk[512];
    std::size_t got = 0;
    switch (input_.read(chunk, sizeof chunk, got)) {
      case TypedRead::kBytes:
        pending_.append(chunk, got);
        break;
      case TypedRead::kEnded:
        // Loops once more, so that an unfinished last line is given before kEnded.
        ended_ = true;
        break;
      case TypedRead::kInterrupted:
        return LineStatus::kInterrupted;
      case TypedRead::kFailed:
        readError_ = errno;
        return LineStatus::kFailed;
    }
  }
}
