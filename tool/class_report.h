#pragma once

#include <span>
#include <string>

#include "tool/class_figures.h"

class TextCoder;

// gradebook-tool's printable report: one self-contained HTML page in UTF-8
// for any number of classes. It holds no script and fetches nothing, so that
// it prints the same anywhere, offline. Names and IDs are Big5 and shown as
// their UTF-8 form, a byte that is not Big5 as U+FFFD, and always as text.

enum class ReportKind {
  kClasses,  // per class: a summary, the averages by band, each grade's mean, the ranked table
  kCards,    // a card per student on a page of its own, to hand to a parent
};

std::string reportPage(std::span<const NamedClass> classes, ReportKind kind, TextCoder& coder);
