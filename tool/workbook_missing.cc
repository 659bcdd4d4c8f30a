// The workbook writer of a build without libxlsxwriter: it writes none.

#include "tool/workbook.h"

bool canWriteWorkbooks() { return false; }

std::string writeWorkbook(std::span<const Worksheet> /*sheets*/, const std::string& /*file*/,
                          const std::string& /*scratchFolder*/) {
  return "built without libxlsxwriter";
}
