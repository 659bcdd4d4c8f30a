// export and import: a database file to CSV and back.

#include <getopt.h>
#include <strings.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "records/limits.h"
#include "text/utf8.h"
#include "tool/class_files.h"
#include "tool/commands.h"
#include "tool/console_text.h"
#include "tool/csv_table.h"
#include "tool/details_io.h"
#include "tool/file_access.h"
#include "tool/file_name_text.h"
#include "tool/shown_text.h"
#include "tool/spreadsheet_hints.h"
#include "tool/text_coding.h"
#include "tool/tool_io.h"
#include "tool/translation.h"
#include "tool/workbook.h"
#include "tool/workbook_export.h"
#include "tool/workbook_import.h"
#include "tool/xlsx_reader.h"

namespace {

// A CSV for 100 students is a few kilobytes; anything near this is not one.
constexpr std::size_t kMostCsvBytes = std::size_t{16} << 20;
// Problems listed before the rest are only counted.
constexpr std::size_t kMostProblemsListed = 20;

constexpr const char* kExportHelp =
    N_("Usage: gradebook-tool export [--format=csv|xlsx] [--encoding=utf-8|big5] [--bom]\n"
       "                             [--output=FILE [--force]] DATABASE...\n"
       "Writes the database as CSV to standard output, or to FILE. Several\n"
       "databases make one CSV whose first column, 班級, is the class's name: the\n"
       "file's name without the extension. Any that fails leaves it unwritten.\n"
       "With --format=xlsx it writes a workbook instead: a worksheet per class,\n"
       "named after it (a name that Excel refuses is changed, and said so), IDs\n"
       "and names as text, grades as numbers; to standard output only when that\n"
       "is not a terminal.\n"
       "\n"
       "      --format=FMT    csv (the default), or xlsx: a workbook\n"
       "  -e, --encoding=ENC  utf-8 (the default) converts names and IDs from Big5;\n"
       "                      big5 writes them as they are\n"
       "      --bom           start with a UTF-8 byte-order mark\n"
       "  -o, --output=FILE   write FILE (replaced whole, safely) instead\n"
       "  -f, --force         replace FILE even when it is a database\n"
       "  -h, --help          show this help\n");

constexpr const char* kImportHelp =
    N_("Usage: gradebook-tool import [--encoding=auto|utf-8|big5] [--force] CSV DATABASE\n"
       "   or: gradebook-tool import [--encoding=auto|utf-8|big5] [--force] --into=FOLDER CSV\n"
       "Builds a database file from CSV (\"-\": standard input). With --into, the\n"
       "CSV's first column is 班級 and each class becomes FOLDER/CLASS.db; the\n"
       "whole CSV is checked first, and nothing is written if anything is wrong.\n"
       "Each class's new file is written and flushed beside its name before any\n"
       "is put in place: a failure leaves every class as it was, and a crash\n"
       "while they are put in place leaves some new and the rest old, each whole.\n"
       "CSV may also be an xlsx workbook, known by its content: one worksheet, or\n"
       "with --into a class per worksheet, named after it. Problems name the cell\n"
       "(SHEET!B7); a formula cell's last value is read, with a warning.\n"
       "\n"
       "  -e, --encoding=ENC  auto (the default): UTF-8 with a byte-order mark or\n"
       "                      when valid UTF-8 throughout, Big5 otherwise\n"
       "  -f, --force         replace DATABASE (or a class's file) when it exists\n"
       "  -i, --into=FOLDER   one database per class of the CSV, in FOLDER\n"
       "  -h, --help          show this help\n");

enum : int { kBom = 256, kFormat };

// The value of --encoding; false, after a usage message, when it is none of
// the names `automatic` allows.
bool encodingOption(const char* value, bool automatic, CsvEncoding& encoding, char** argv) {
  if (strcasecmp(value, "utf-8") == 0 || strcasecmp(value, "utf8") == 0) {
    encoding = CsvEncoding::kUtf8;
  } else if (strcasecmp(value, "big5") == 0) {
    encoding = CsvEncoding::kBig5;
  } else if (automatic && strcasecmp(value, "auto") == 0) {
    encoding = CsvEncoding::kAuto;
  } else {
    say(fill(automatic ? _("%1: unknown encoding '%2' (use auto, utf-8 or big5)")
                       : _("%1: unknown encoding '%2' (use utf-8 or big5)"),
             {argv[0], shownText(value)}));
    suggestHelp(argv);
    return false;
  }
  return true;
}

// The value of --format: true for xlsx; false, after a usage message, when
// it is neither csv nor xlsx, or xlsx in a build that cannot write one.
bool formatOption(const char* value, bool& workbook, char** argv) {
  if (strcasecmp(value, "csv") == 0) {
    workbook = false;
  } else if (strcasecmp(value, "xlsx") == 0) {
    workbook = true;
    if (!canWriteWorkbooks()) {
      say(fill(_("%1: this gradebook-tool was built without libxlsxwriter and cannot write xlsx"),
               {argv[0]}));
      return false;
    }
  } else {
    say(fill(_("%1: unknown format '%2' (use csv or xlsx)"), {argv[0], shownText(value)}));
    suggestHelp(argv);
    return false;
  }
  return true;
}

// Whether writing the CSV to `output` would replace a database; said when
// it would.
bool replacesDatabase(const std::string& output, std::span<char* const> databases) {
  switch (databaseAt(output, databases)) {
    case DatabaseAt::kNone:
      return false;
    case DatabaseAt::kInput:
      say(fill(_("%1 is the database being exported; --force replaces it"),
               {shownFileName(output)}));
      return true;
    case DatabaseAt::kOther:
      say(fill(_("%1 is a database; --force replaces it"), {shownFileName(output)}));
      return true;
  }
  return true;
}

void sayProblems(const std::string& database, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) {
    std::string line = shownFileName(database) + ": ";
    line += problem;
    say(line);
  }
}

// The CSV of one database, as it has always been: no class column.
int singleCsv(const std::string& database, CsvEncoding encoding, bool byteOrderMark,
              std::string& csv) {
  StudentList students;
  ClassDetails details;
  if (int status = loadClass(database, students, details); status != kExitDone) {
    return status;
  }
  std::vector<std::string> problems;
  TextCoder coder;
  if (!tableToCsv(students, encoding, byteOrderMark, csv, problems, coder, details)) {
    sayProblems(database, problems);
    return kExitRefused;
  }
  return kExitDone;
}

// The columns of a CSV of several classes: their grade names where every
// class has the same, else 成績1 to 成績6 for all; the term grade where
// any class has weights.
CsvColumns sharedColumns(std::span<const ClassDetails> details) {
  CsvColumns columns = csvColumns(details.front());
  for (const ClassDetails& each : details) {
    CsvColumns own = csvColumns(each);
    if (own.grades != columns.grades) {
      columns.grades = csvColumns({}).grades;
    }
    columns.termGrade = columns.termGrade || own.termGrade;
  }
  return columns;
}

// One CSV of several databases, the class's name first on each record.
// Every file is read and reported; any that fails leaves the CSV unwritten.
int classesCsv(std::span<char* const> databases, CsvEncoding encoding, bool byteOrderMark,
               std::string& csv) {
  TextCoder coder;
  std::vector<std::string> names;
  if (int status = classNamesOf(databases, ClassUse::kCsvCell, names, coder); status != kExitDone) {
    return status;
  }
  // The header needs every class's details before the first record.
  std::vector<ClassDetails> details(databases.size());
  int worst = kExitDone;
  for (std::size_t i = 0; i < databases.size(); ++i) {
    worst = std::max(worst, loadDetails(databases[i], details[i]));
  }
  CsvColumns columns = sharedColumns(details);
  csv = byteOrderMark ? std::string(utf8::kByteOrderMark) : "";
  bool header = true;
  for (std::size_t i = 0; i < databases.size(); ++i) {
    const char* database = databases[i];
    StudentList students;
    if (int status = loadDatabase(database, students); status != kExitDone) {
      worst = std::max(worst, status);
      continue;
    }
    std::vector<std::string> problems;
    if (!classToCsv(students, names[i], encoding, header, csv, problems, coder, columns,
                    details[i].weights)) {
      sayProblems(database, problems);
      worst = std::max(worst, kExitRefused);
      continue;
    }
    if (header) {
      // Room for as many classes of this size, so that the text is not
      // copied over and over as it grows.
      csv.reserve(csv.size() * databases.size());
      header = false;
    }
  }
  return worst;
}

// Reads a whole CSV text ("-": standard input), or says why not.
int readCsvText(const std::string& csvName, std::string& csv) {
  std::string why;
  switch (readWholeFile(csvName, kMostCsvBytes, csv, why)) {
    case ReadStatus::kRead:
      return kExitDone;
    case ReadStatus::kCannotRead:
      say(fill(_("cannot read %1: %2"), {shownFileName(csvName), why}));
      return kExitTrouble;
    case ReadStatus::kTooLarge:
      say(fill(_("%1: larger than %2 bytes"),
               {shownFileName(csvName), std::to_string(kMostCsvBytes)}));
      return kExitRefused;
  }
  return kExitTrouble;
}

void sayCsvProblems(const std::string& csvFile, const std::vector<CsvProblem>& problems) {
  std::string csvName = shownFileName(csvFile);
  for (std::size_t i = 0; i < problems.size() && i < kMostProblemsListed; ++i) {
    std::string line = csvName;
    line += problems[i].sheet.empty() ? ":" : ": ";
    line += problems[i].sheet.empty() ? std::to_string(problems[i].line) : problemCell(problems[i]);
    line += ": ";
    line += problems[i].what;
    say(line);
  }
  if (problems.size() > kMostProblemsListed) {
    std::size_t rest = problems.size() - kMostProblemsListed;
    say(csvName + ": " + translatedCount("and %1 more problem", "and %1 more problems", rest));
  }
}

// Warns of each ID of `imported` that is one of the database being
// replaced without its leading zeros, as a spreadsheet leaves it, and says
// how to keep them; kExitWarned when there was any, else kExitDone. A file
// there that does not load as a database has nothing to warn of.
int warnLostZeros(const std::string& csvName, const std::string& database,
                  const StudentList& imported, std::span<const int64_t> lines) {
  StudentList replaced;
  if (readDatabase(database, replaced).status != LoadStatus::kLoaded) {
    return kExitDone;
  }
  std::vector<CsvProblem> warnings = lostLeadingZeros(imported, lines, replaced, database);
  if (warnings.empty()) {
    return kExitDone;
  }
  sayCsvProblems(csvName, warnings);
  say(shownFileName(csvName) + ": " + keepIdsAsTextSteps());
  return kExitWarned;
}

// The sheets of a workbook, each formula cell said; false, after saying
// why, when it cannot be read or --encoding was given for it.
bool readWorkbook(const std::string& file, std::string_view bytes, CsvEncoding encoding,
                  std::vector<SheetRecords>& sheets) {
  if (encoding != CsvEncoding::kAuto) {
    say(fill(_("%1: --encoding is for CSV; a workbook holds Unicode text"), {shownFileName(file)}));
    return false;
  }
  std::vector<std::string> warnings;
  std::string why;
  bool read = workbookSheets(bytes, sheets, warnings, why);
  for (const std::string& warning : warnings) {
    say(shownFileName(file) + ": " + warning);
  }
  if (!read) {
    say(shownFileName(file) + ": " + why);
  }
  return read;
}

// The students of a workbook of one worksheet; false after saying why not.
bool workbookTable(const std::string& file, std::string_view bytes, CsvEncoding encoding,
                   const ClassDetails& details, StudentList& students) {
  std::vector<SheetRecords> sheets;
  if (!readWorkbook(file, bytes, encoding, sheets)) {
    return false;
  }
  if (sheets.size() > 1) {
    say(fill(_("%1 has %2 worksheets; import --into=FOLDER makes a class of each"),
             {shownFileName(file), std::to_string(sheets.size())}));
    return false;
  }
  std::vector<CsvProblem> problems;
  TextCoder coder;
  if (!sheetToTable(sheets.front(), limits::kMaxStudents, students, problems, coder, &details)) {
    sayCsvProblems(file, problems);
    return false;
  }
  return true;
}

// The database file of a class in `folder`.
std::string classFile(const std::string& folder, const std::string& name) {
  return folder + "/" + name + ".db";
}

// A CSV of several classes into FOLDER/CLASS.db, one database per class.
// The whole text is checked, and every file it would replace, before any
// is written; then every class's new file is made before any is put in
// place.
int importClasses(const std::string& csvName, const std::string& folder, CsvEncoding encoding,
                  bool force) {
  std::string csv;
  if (int status = readCsvText(csvName, csv); status != kExitDone) {
    return status;
  }
  std::vector<ClassTable> classes;
  std::vector<CsvProblem> problems;
  // Each class's grades are taken by the names its details give, as it
  // would be read beside its file.
  int detailsStatus = kExitDone;
  auto detailsOf = [&](const std::string& name, ClassDetails& details) {
    int status = loadDetails(classFile(folder, name), details);
    detailsStatus = std::max(detailsStatus, status);
    return status == kExitDone;
  };
  std::vector<SheetRecords> sheets;
  bool workbook = isZipArchive(csv);
  if (workbook && !readWorkbook(csvName, csv, encoding, sheets)) {
    say(fill(_("nothing was written in %1"), {shownFileName(folder)}));
    return kExitRefused;
  }
  if (workbook ? !sheetsToClasses(sheets, limits::kMaxStudents, classes, problems, detailsOf)
               : !csvToClasses(csv, encoding, limits::kMaxStudents, classes, problems, detailsOf)) {
    sayCsvProblems(csvName, problems);
    say(fill(_("nothing was written in %1"), {shownFileName(folder)}));
    return std::max(detailsStatus, kExitRefused);
  }
  std::vector<std::string> databases;
  bool taken = false;
  for (const ClassTable& table : classes) {
    databases.push_back(classFile(folder, table.name));
    if (!force && nameIsTaken(databases.back())) {
      say(fill(_("%1 exists; --force replaces it"), {shownFileName(databases.back())}));
      taken = true;
    }
  }
  if (taken) {
    say(fill(_("nothing was written in %1"), {shownFileName(folder)}));
    return kExitRefused;
  }
  int warned = kExitDone;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    if (warnLostZeros(csvName, databases[i], classes[i].students, classes[i].lines) != kExitDone) {
      warned = kExitWarned;
    }
  }
  std::vector<FileImage> images;
  images.reserve(classes.size());
  for (std::size_t i = 0; i < classes.size(); ++i) {
    // Without --force a class found new must still be new when it is written.
    FileSighting expected;
    if (!force) {
      expected.seen = FileSighting::Seen::kMissing;
    }
    images.push_back({std::move(databases[i]), encodeDatabase(classes[i].students), expected});
  }
  int status = saveClassesTogether(folder, images);
  return status == kExitDone ? warned : status;
}

}  // namespace

int exportCommand(int argc, char** argv) {
  static const option kOptions[] = {{"format", required_argument, nullptr, kFormat},
                                    {"encoding", required_argument, nullptr, 'e'},
                                    {"bom", no_argument, nullptr, kBom},
                                    {"output", required_argument, nullptr, 'o'},
                                    {"force", no_argument, nullptr, 'f'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  bool workbook = false;
  bool encodingGiven = false;
  CsvEncoding encoding = CsvEncoding::kUtf8;
  bool byteOrderMark = false;
  const char* output = nullptr;  // standard output
  bool force = false;
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, ":e:o:fh", kOptions, nullptr)) != -1;) {
    if (option == kFormat) {
      if (!formatOption(optarg, workbook, argv)) {
        return kExitTrouble;
      }
    } else if (option == 'e') {
      if (!encodingOption(optarg, false, encoding, argv)) {
        return kExitTrouble;
      }
      encodingGiven = true;
    } else if (option == kBom) {
      byteOrderMark = true;
    } else if (option == 'o') {
      output = optarg;
    } else if (option == 'f') {
      force = true;
    } else {
      return commonOption(option, argc, argv, kExportHelp);
    }
  }
  if (byteOrderMark && encoding == CsvEncoding::kBig5) {
    say(fill(_("%1: --bom marks UTF-8 and goes only with --encoding=utf-8"), {argv[0]}));
    suggestHelp(argv);
    return kExitTrouble;
  }
  if (!operandCount(argc, argv, 1, -1)) {
    return kExitTrouble;
  }
  if (workbook && (encodingGiven || byteOrderMark)) {
    say(fill(_("%1: --encoding and --bom are for CSV; a workbook holds Unicode text"), {argv[0]}));
    suggestHelp(argv);
    return kExitTrouble;
  }
  if (workbook && output == nullptr && isTerminal(1)) {
    say(fill(_("%1: a workbook is no text for a terminal; write it with --output=FILE, or "
               "send standard output to a file or a pipe"),
             {argv[0]}));
    return kExitTrouble;
  }
  std::span<char* const> databases(argv + optind, static_cast<std::size_t>(argc - optind));
  if (output != nullptr && !force && replacesDatabase(output, databases)) {
    return kExitRefused;
  }
  if (workbook) {
    return exportWorkbook(databases, output);
  }
  std::string csv;
  if (int status = databases.size() == 1
                       ? singleCsv(databases.front(), encoding, byteOrderMark, csv)
                       : classesCsv(databases, encoding, byteOrderMark, csv);
      status != kExitDone) {
    return status;
  }
  return writeOutput(output, csv);
}

int importCommand(int argc, char** argv) {
  static const option kOptions[] = {
      {"encoding", required_argument, nullptr, 'e'}, {"force", no_argument, nullptr, 'f'},
      {"into", required_argument, nullptr, 'i'},     {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},        {nullptr, 0, nullptr, 0}};
  CsvEncoding encoding = CsvEncoding::kAuto;
  bool force = false;
  const char* folder = nullptr;
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, ":e:fi:h", kOptions, nullptr)) != -1;) {
    if (option == 'e') {
      if (!encodingOption(optarg, true, encoding, argv)) {
        return kExitTrouble;
      }
    } else if (option == 'f') {
      force = true;
    } else if (option == 'i') {
      folder = optarg;
    } else {
      return commonOption(option, argc, argv, kImportHelp);
    }
  }
  if (folder != nullptr) {
    if (!operandCount(argc, argv, 1, 1)) {
      return kExitTrouble;
    }
    return importClasses(argv[optind], folder, encoding, force);
  }
  if (!operandCount(argc, argv, 2, 2)) {
    return kExitTrouble;
  }
  std::string csvName = argv[optind];
  std::string database = argv[optind + 1];
  if (!force && nameIsTaken(database)) {
    say(fill(_("%1 exists; --force replaces it"), {shownFileName(database)}));
    return kExitRefused;
  }
  ClassDetails details;
  if (int status = loadDetails(database, details); status != kExitDone) {
    say(fill(_("%1 was not written"), {shownFileName(database)}));
    return status;
  }
  std::string csv;
  if (int status = readCsvText(csvName, csv); status != kExitDone) {
    return status;
  }
  StudentList students;
  if (isZipArchive(csv)) {
    if (!workbookTable(csvName, csv, encoding, details, students)) {
      say(fill(_("%1 was not written"), {shownFileName(database)}));
      return kExitRefused;
    }
    return saveFile(database, encodeDatabase(students), FileKind::kDatabase);
  }
  std::vector<CsvProblem> problems;
  TextCoder coder;
  std::vector<int64_t> lines;
  if (!csvToTable(csv, encoding, limits::kMaxStudents, students, problems, coder, &details,
                  &lines)) {
    sayCsvProblems(csvName, problems);
    say(fill(_("%1 was not written"), {shownFileName(database)}));
    return kExitRefused;
  }
  int warned = warnLostZeros(csvName, database, students, lines);
  int status = saveFile(database, encodeDatabase(students), FileKind::kDatabase);
  return status == kExitDone ? warned : status;
}
