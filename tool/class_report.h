#pragma once

#include <span>
#include <string>

#include "tool/class_figures.h"

class TextCoder;

// gradebook-tool's printable report: one self-contained HTML page in UTF-8
// for any number of classes. It holds no script and fetches nothing, so that
// it prints the same anywhere, offline. Names and IDs are Big5 and shown as
// their UTF-8 form, a byte that is not Big5 as U+FFFD, and always as text.
// Each page or card is headed with the class's details and the date of
// printing; with weights, students are ranked by their term grade.

enum class ReportKind {
  kClasses,  // per class: a summary, the averages by band, each grade's mean, the table
  kCards,    // a card per student, several to an A4 page, to hand to a parent
};

// The order of the cards of a class.
enum class CardOrder {
  kId,    // by student ID, as the bytes sort
  kFile,  // as the database holds them
};

// What report's options choose.
struct ReportOptions {
  ReportKind kind = ReportKind::kClasses;
  std::string date;  // the date of printing, YYYY-MM-DD (isPrintDate)
  int perPage = 2;   // cards to an A4 page: 1, 2 or 4
  CardOrder order = CardOrder::kId;
  bool ranked = true;  // false: no place anywhere, and the table by student ID
};

std::string reportPage(std::span<const NamedClass> classes, const ReportOptions& options,
                       TextCoder& coder);
