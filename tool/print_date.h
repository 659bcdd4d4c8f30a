#pragma once

#include <chrono>
#include <string>
#include <string_view>

// The date a printed report is headed with, as text: YYYY-MM-DD.

// True when `text` is such a date, and a day of the calendar (no 2025-02-29).
bool isPrintDate(std::string_view text);

// The day as that text.
std::string printDate(std::chrono::year_month_day day);
