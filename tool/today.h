#pragma once

#include <chrono>

// Today, by the computer's clock in its own time zone: the date a report
// is printed with unless it is given one.
std::chrono::year_month_day today();
