// The workbook writer over libxlsxwriter.

#include <xlsxwriter.h>

#include <memory>

#include "tool/workbook.h"

namespace {

// Runs only where writeWorkbook returns before the close: it frees the workbook, with its sheets
// and formats, and writes no file.
struct WorkbookFree {
  void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookFree>;

// Writes one cell; text goes in as text, never as a formula.
lxw_error writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const SheetCell& cell,
                    lxw_format* format) {
  if (const std::string* text = std::get_if<std::string>(&cell)) {
    return worksheet_write_string(sheet, row, column, text->c_str(), format);
  }
  if (const double* number = std::get_if<double>(&cell)) {
    return worksheet_write_number(sheet, row, column, *number, format);
  }
  return LXW_NO_ERROR;  // an empty cell is left unwritten
}

lxw_error writeSheet(lxw_workbook* workbook, lxw_format* bold, const Worksheet& sheet) {
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
  // A null worksheet comes without an error code, so a general one is given for it, such as when
  // the library refuses the sheet's name.
  if (worksheet == nullptr) {
    return LXW_ERROR_PARAMETER_VALIDATION;
  }
  for (std::size_t column = 0; column < sheet.header.size(); ++column) {
    if (lxw_error error = writeCell(worksheet, 0, static_cast<lxw_col_t>(column),
                                    SheetCell(sheet.header[column]), bold);
        error != LXW_NO_ERROR) {
      return error;
    }
  }
  // One row and no column are frozen: the header stays while the students scroll.
  worksheet_freeze_panes(worksheet, 1, 0);
  for (std::size_t row = 0; row < sheet.rows.size(); ++row) {
    const std::vector<SheetCell>& cells = sheet.rows[row];
    for (std::size_t column = 0; column < cells.size(); ++column) {
      // The header has the library's row 0, so rows[0] goes to row 1, which a spreadsheet shows as
      // 2.
      if (lxw_error error = writeCell(worksheet, static_cast<lxw_row_t>(row + 1),
                                      static_cast<lxw_col_t>(column), cells[column], nullptr);
          error != LXW_NO_ERROR) {
        return error;
      }
    }
  }
  for (std::size_t column = 0; column < sheet.columnWidths.size(); ++column) {
    auto at = static_cast<lxw_col_t>(column);
    if (lxw_error error =
            worksheet_set_column(worksheet, at, at, sheet.columnWidths[column], nullptr);
        error != LXW_NO_ERROR) {
      return error;
    }
  }
  return LXW_NO_ERROR;
}

}  // namespace

bool canWriteWorkbooks() { return true; }

std::string writeWorkbook(std::span<const Worksheet> sheets, const std::string& file,
                          const std::string& scratchFolder) {
  // The option wants a pointer to non-const char, hence a copy. Declared before the handle, it is
  // destroyed after the workbook.
  std::string tmpdir = scratchFolder;
  lxw_workbook_options options{};
  options.tmpdir = tmpdir.data();
  WorkbookHandle workbook(workbook_new_opt(file.c_str(), &options));
  if (workbook == nullptr) {
    return lxw_strerror(LXW_ERROR_CREATING_XLSX_FILE);
  }
  // The format belongs to the workbook and is freed with it, so no handle of its own holds it.
  lxw_format* bold = workbook_add_format(workbook.get());
  if (bold == nullptr) {
    return lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED);
  }
  format_set_bold(bold);
  for (const Worksheet& sheet : sheets) {
    if (lxw_error error = writeSheet(workbook.get(), bold, sheet); error != LXW_NO_ERROR) {
      // Returning here leaves the workbook in its handle, which frees it; the file is written only
      // by the close below.
      return lxw_strerror(error);
    }
  }
  // workbook_close writes the file and frees the workbook in any case.
  lxw_error error = workbook_close(workbook.release());
  return error == LXW_NO_ERROR ? "" : lxw_strerror(error);
}
