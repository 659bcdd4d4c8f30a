/*
 * Builds the date from GetLocalTime, whose year is complete and whose months start at 1.
 */
#include "tool/today.h"

#include <windows.h>

std::chrono::year_month_day today() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return std::chrono::year_month_day{std::chrono::year{local.wYear},
                                     std::chrono::month{local.wMonth},
                                     std::chrono::day{local.wDay}};
}
