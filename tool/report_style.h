#pragma once

#include <string_view>

// The stylesheet of the printable report: readable on a screen, and on A4
// paper each class on a page of its own, the table's header on every page
// and no row split, and one, two or four cards to a page, none split.
extern const std::string_view kReportStyle;
