// The import direction of csv_table.h.

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "records/limits.h"
#include "text/utf8.h"
#include "tool/class_figures.h"
#include "tool/class_name.h"
#include "tool/csv.h"
#include "tool/csv_table.h"
#include "tool/field_messages.h"
#include "tool/formula_guard.h"
#include "tool/shown_text.h"
#include "tool/spreadsheet_hints.h"
#include "tool/text_coding.h"
#include "tool/translation.h"
#include "tool/word_rules.h"
#include "tool/xlsx_reader.h"

namespace {

constexpr std::size_t kGradeCells = GradeList::MAX_GRADES;
constexpr std::size_t kFirstGradeCell = 2;
constexpr std::size_t kCellsWithoutAverage = kFirstGradeCell + kGradeCells;

// Where a record's cells go: how many it has, and the cell of each grade.
struct RecordLayout {
  std::size_t cellCount = 0;
  std::array<std::size_t, kGradeCells> gradeCells{};
};

// Collects the problems of one text, each with the line of its record (a
// sheet's: its row, and the cell where there is one).
class ProblemList {
 public:
  explicit ProblemList(std::vector<CsvProblem>& problems, std::string sheet = "")
      : problems_(problems), sheet_(std::move(sheet)) {}
  void add(int64_t line, std::string what, std::size_t cell = kWholeRecord) {
    problems_.push_back({line, std::move(what), cell, sheet_});
  }
  bool empty() const { return problems_.empty(); }
  std::size_t size() const { return problems_.size(); }
  const std::string& sheet() const { return sheet_; }

 private:
  std::vector<CsvProblem>& problems_;
  std::string sheet_;
};

// A cell without the formula guard of a CSV; a sheet's as it is.
std::string unguarded(std::string_view cell, bool guarded) {
  return guarded ? unguardFormulas(cell) : std::string(cell);
}

// The encoding of the text, and the text without a byte-order mark.
CsvEncoding settleEncoding(std::string_view& csv, CsvEncoding encoding) {
  bool marked = csv.starts_with(utf8::kByteOrderMark);
  if (encoding == CsvEncoding::kAuto) {
    encoding = marked || isValidUtf8(csv) ? CsvEncoding::kUtf8 : CsvEncoding::kBig5;
  }
  if (encoding == CsvEncoding::kUtf8 && marked) {
    csv.remove_prefix(utf8::kByteOrderMark.size());
  }
  return encoding;
}

// A cell as a message shows it: in UTF-8 through shownText, quoted, at most
// 20 characters or escapes.
std::string shown(std::string_view cell, CsvEncoding encoding, TextCoder& coder) {
  std::string text = shownText(encoding == CsvEncoding::kBig5 ? coder.big5Text(cell) : cell);
  std::string_view rest = text;
  for (int characters = 0; !rest.empty(); ++characters) {
    if (characters == 20) {
      text.resize(text.size() - rest.size());
      text += "...";
      break;
    }
    rest.remove_prefix(shownUnitLength(rest));
  }
  return "\"" + text + "\"";
}

// The Big5 bytes of a cell; false when they are not valid Big5, or when a
// character has no Big5 form: `lacking` then names it.
bool cellToBig5(std::string_view cell, CsvEncoding encoding, TextCoder& coder, std::string& big5,
                std::string& lacking) {
  lacking.clear();
  if (encoding == CsvEncoding::kBig5) {
    std::string ignored;
    big5.assign(cell);
    return coder.big5ToUtf8(cell, ignored);
  }
  if (coder.utf8ToBig5(cell, big5)) {
    return true;
  }
  lacking = coder.firstCharacterWithoutBig5(cell);
  return false;
}

// A grade cell: empty, or decimal digits with a value from 0 to 100.
bool gradeValue(std::string_view cell, int32_t& grade) {
  if (cell.empty() ||
      !std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  cell.remove_prefix(std::min(cell.find_first_not_of('0'), cell.size()));
  if (cell.size() > 3) {
    return false;
  }
  grade = 0;
  for (char digit : cell) {
    grade = grade * 10 + (digit - '0');
  }
  return limits::gradeInRange(grade);
}

// Reads the records after the header into students. Past the most students
// a table holds, a record is only counted: the import is refused anyway.
class TableBuilder {
 public:
  TableBuilder(CsvEncoding encoding, const RecordLayout& layout, int32_t maxStudents,
               ProblemList& problems, TextCoder& coder)
      : encoding_(encoding),
        layout_(layout),
        maxStudents_(maxStudents),
        problems_(problems),
        coder_(coder) {}

  void add(const CsvRecord& record) {
    line_ = record.line;
    ++records_;
    if (records_ > static_cast<int64_t>(maxStudents_)) {
      if (records_ == static_cast<int64_t>(maxStudents_) + 1) {
        report(fill(_("more than %1 students"), {std::to_string(maxStudents_)}));
      }
      return;
    }
    if (!record.problem.empty()) {
      report(record.problem);
      return;
    }
    if (record.cells.size() != layout_.cellCount) {
      report(fill(_("%1 cells where the header has %2"),
                  {std::to_string(record.cells.size()), std::to_string(layout_.cellCount)}));
      return;
    }
    std::string name;
    std::string id;
    bool nameOk = textField(0, record.cells[0], kNameMessages, name);
    bool idOk = textField(1, record.cells[1], kIdMessages, id);
    if (nameOk && onlyQuestionMarks(name)) {
      report(fill(translated(kQuestionMarkName), {display(record.cells[0])}), 0);
      questionMarksLine_ = questionMarksLine_ == 0 ? line_ : questionMarksLine_;
      nameOk = false;
    }
    if (nameOk) {
      nameOk = newName(name);
    }
    auto student = std::make_unique<Student>(name, id);
    if (grades(record, *student) && nameOk && idOk) {
      students_.push_back(std::move(student));
      lines_.push_back(line_);
    }
  }

  StudentList& students() { return students_; }
  std::vector<int64_t>& lines() { return lines_; }
  // The line of the first name made of question marks; 0 when none was.
  int64_t questionMarksLine() const { return questionMarksLine_; }

 private:
  void report(std::string what, std::size_t cell = kWholeRecord) {
    problems_.add(line_, std::move(what), cell);
  }
  std::string display(std::string_view cell) { return shown(cell, encoding_, coder_); }

  // A name or ID cell (the record's `at`) as Big5 bytes, its formula
  // guard taken off.
  bool textField(std::size_t at, std::string_view guarded, const FieldMessages& messages,
                 std::string& big5) {
    std::string text = unguarded(guarded, problems_.sheet().empty());
    std::string_view cell = text;
    std::string lacking;
    if (!cellToBig5(cell, encoding_, coder_, big5, lacking)) {
      report(lacking.empty() ? fill(translated(messages.notBig5Cell), {display(cell)})
                             : fill(translated(messages.lacksCell), {display(cell), lacking}),
             at);
      return false;
    }
    if (big5.empty()) {
      report(translated(messages.emptyCell), at);
      return false;
    }
    std::string_view ending = firstWordEnd(big5);
    if (!ending.empty()) {
      report(fill(translated(messages.holdsCell),
                  {display(cell), translated(std::string(ending).c_str())}),
             at);
      return false;
    }
    return true;
  }

  // Only the first of two students with one name could ever be reached.
  bool newName(const std::string& name) {
    auto [earlier, added] = names_.try_emplace(name, line_);
    if (!added && problems_.sheet().empty()) {
      report(fill(_("the name is already used by the record on line %1"),
                  {std::to_string(earlier->second)}),
             0);
    } else if (!added) {
      report(fill(_("the name is already used by the student of %1"),
                  {cellReference(problems_.sheet(), earlier->second, 0)}),
             0);
    }
    return added;
  }

  bool grades(const CsvRecord& record, Student& student) {
    bool ok = true;
    bool gap = false;
    for (std::size_t slot = 0; slot < kGradeCells; ++slot) {
      std::size_t at = layout_.gradeCells[slot];
      const std::string& cell = record.cells[at];
      std::string number = std::to_string(slot + 1);
      int32_t grade = 0;
      if (cell.empty()) {
        gap = true;
      } else if (!gradeValue(cell, grade)) {
        report(fill(_("grade %1 %2 is not a whole number from 0 to 100"), {number, display(cell)}),
               at);
        ok = false;
      } else if (gap) {
        report(fill(_("grade %1 follows an empty grade cell"), {number}), at);
        ok = false;
        gap = false;  // one report per gap
      } else {
        student.appendGrade(grade);
      }
    }
    return ok;
  }

  CsvEncoding encoding_;
  RecordLayout layout_;
  int32_t maxStudents_;
  ProblemList& problems_;
  TextCoder& coder_;
  int64_t line_ = 0;
  int64_t records_ = 0;
  std::unordered_map<std::string, int64_t> names_;  // name, line
  StudentList students_;
  std::vector<int64_t> lines_;  // of each student's record
  int64_t questionMarksLine_ = 0;
};

// After the problems of a header that was not found: why it looks like
// one a spreadsheet's character set mangled, and what to do, where it does.
void addHeaderHint(ProblemList& list, const CsvRecord& header, CsvEncoding requested,
                   CsvEncoding settled, TextCoder& coder) {
  if (std::string cause = headerEncodingCause(header, requested, settled, coder); !cause.empty()) {
    list.add(header.line, cause);
    list.add(header.line, saveAsUtf8Steps());
  }
}

// A fixed header cell in the text's encoding.
std::string expectedCell(std::string_view utf8, CsvEncoding encoding, TextCoder& coder) {
  std::string cell(utf8);
  if (encoding == CsvEncoding::kBig5) {
    coder.utf8ToBig5(utf8, cell);
  }
  return cell;
}

// Whether the record has the header's shape: 姓名, 學號, six grade cells,
// and after them 平均成績 and 學期成績, each optional, in that order. The
// layout takes the grades by position.
bool headerShape(const CsvRecord& record, CsvEncoding encoding, TextCoder& coder,
                 RecordLayout& layout) {
  const std::vector<std::string>& cells = record.cells;
  if (!record.problem.empty() || cells.size() < kCellsWithoutAverage ||
      cells[0] != expectedCell(kCsvHeader[0], encoding, coder) ||
      cells[1] != expectedCell(kCsvHeader[1], encoding, coder)) {
    return false;
  }
  std::size_t next = kCellsWithoutAverage;
  for (std::string_view optional : {kCsvHeader[std::size(kCsvHeader) - 1], kTermGradeLabel}) {
    if (next < cells.size() && cells[next] == expectedCell(optional, encoding, coder)) {
      ++next;
    }
  }
  if (next != cells.size()) {
    return false;
  }
  layout.cellCount = cells.size();
  for (std::size_t slot = 0; slot < kGradeCells; ++slot) {
    layout.gradeCells[slot] = kFirstGradeCell + slot;
  }
  return true;
}

// The headings of the grades of a class with these details, as a message
// lists them.
std::string headingsText(const ClassDetails& details) {
  std::string text;
  for (std::size_t slot = 0; slot < kGradeCells; ++slot) {
    text += slot == 0 ? "" : ",";
    text += shownText(gradeName(details, slot));
  }
  return text;
}

// Takes the header's grade cells by the names of the class's details, as
// csvToTable says, where the details name grades; "" when they fit, else
// what is wrong, the cell counted after `cellsBefore` (班級) that the
// header had before it.
std::string gradesByName(const CsvRecord& header, CsvEncoding encoding, TextCoder& coder,
                         const ClassDetails& details, RecordLayout& layout,
                         std::size_t cellsBefore = 0, bool guarded = true) {
  if (details.gradeNames.empty()) {
    return "";  // by position
  }
  std::array<std::string, kGradeCells> named;
  bool plain = true;  // 成績1 to 成績6, taken by position
  for (std::size_t slot = 0; slot < kGradeCells; ++slot) {
    named[slot] = expectedCell(gradeName(details, slot), encoding, coder);
    plain = plain && unguarded(header.cells[kFirstGradeCell + slot], guarded) ==
                         expectedCell(gradeName({}, slot), encoding, coder);
  }
  if (plain) {
    return "";
  }
  std::array<bool, kGradeCells> taken{};
  for (std::size_t column = 0; column < kGradeCells; ++column) {
    std::size_t cell = kFirstGradeCell + column;
    std::string text = unguarded(header.cells[cell], guarded);
    auto found = std::find(named.begin(), named.end(), text);
    if (found == named.end()) {
      return fill(_("the header's cell %1, %2, is none of the class's grade names (%3)"),
                  {std::to_string(cellsBefore + cell + 1), shown(text, encoding, coder),
                   headingsText(details)});
    }
    auto slot = static_cast<std::size_t>(found - named.begin());
    if (taken[slot]) {
      return fill(_("the header names the grade %1 twice"), {shown(text, encoding, coder)});
    }
    taken[slot] = true;
    layout.gradeCells[slot] = cell;
  }
  return "";
}

// The header of a CSV of several classes without its 班級 cell, which it
// must start with; nothing when it does not.
std::optional<CsvRecord> afterClassCell(const CsvRecord& record, CsvEncoding encoding,
                                        TextCoder& coder) {
  if (record.cells.empty() || record.cells.front() != expectedCell(kClassHeader, encoding, coder)) {
    return std::nullopt;
  }
  CsvRecord rest = record;
  rest.cells.erase(rest.cells.begin());
  return rest;
}

// The class's name of a record as UTF-8; false, after a problem, when it
// cannot serve as a file name.
bool classNameCell(std::string_view guarded, CsvEncoding encoding, TextCoder& coder,
                   std::string& name, std::string& why) {
  std::string cell = unguardFormulas(guarded);
  bool coded = encoding == CsvEncoding::kBig5 ? coder.big5ToUtf8(cell, name)
                                              : (name = cell, isValidUtf8(cell));
  if (!coded) {
    why = fill(_("the class %1 is not valid %2"),
               {shown(cell, encoding, coder), encoding == CsvEncoding::kBig5 ? "Big5" : "UTF-8"});
    return false;
  }
  ClassNameFault fault = classNameFault(name);
  if (fault != ClassNameFault::kNone) {
    why = classNameFaultText(fault, name, shown(cell, encoding, coder));
    return false;
  }
  return true;
}

// The header as the messages show it: the record appendCsvRecord writes,
// without its end; 班級 first in a CSV of several classes.
std::string headerText(bool classFirst, const ClassDetails& details) {
  CsvColumns columns = csvColumns(details);
  std::vector<std::string> cells;
  if (classFirst) {
    cells.emplace_back(kClassHeader);
  }
  cells.emplace_back(kCsvHeader[0]);
  cells.emplace_back(kCsvHeader[1]);
  cells.insert(cells.end(), columns.grades.begin(), columns.grades.end());
  cells.emplace_back(kCsvHeader[std::size(kCsvHeader) - 1]);
  if (columns.termGrade) {
    cells.emplace_back(kTermGradeLabel);
  }
  std::string text;
  appendCsvRecord(text, cells);
  text.resize(text.size() - kCsvRecordEnd.size());
  return shownText(text);
}

// Reads a sheet's students under its header, the grades taken by the names
// of `details`; false when `list` gained problems.
bool readSheet(const SheetRecords& sheet, int32_t maxStudents, ProblemList& list, TextCoder& coder,
               const ClassDetails& details, StudentList& students) {
  const std::vector<CsvRecord>& records = sheet.records;
  RecordLayout layout;
  if (records.empty() || !headerShape(records.front(), CsvEncoding::kUtf8, coder, layout)) {
    list.add(records.empty() ? 1 : records.front().line,
             fill(_("the first row is not the header %1 (the last cell optional)"),
                  {headerText(false, details)}));
    return false;
  }
  if (std::string why =
          gradesByName(records.front(), CsvEncoding::kUtf8, coder, details, layout, 0, false);
      !why.empty()) {
    list.add(records.front().line, why);
    return false;
  }
  std::size_t before = list.size();
  TableBuilder builder(CsvEncoding::kUtf8, layout, maxStudents, list, coder);
  for (std::size_t i = 1; i < records.size(); ++i) {
    builder.add(records[i]);
  }
  if (list.size() != before) {
    return false;
  }
  students = std::move(builder.students());
  return true;
}

}  // namespace

bool sheetToTable(const SheetRecords& sheet, int32_t maxStudents, StudentList& students,
                  std::vector<CsvProblem>& problems, TextCoder& coder,
                  const ClassDetails* details) {
  students.clear();
  problems.clear();
  ProblemList list(problems, sheet.name);
  return readSheet(sheet, maxStudents, list, coder, details != nullptr ? *details : ClassDetails{},
                   students);
}

bool sheetsToClasses(std::span<const SheetRecords> sheets, int32_t maxStudents,
                     std::vector<ClassTable>& classes, std::vector<CsvProblem>& problems,
                     const ClassDetailsLookup& detailsOf) {
  TextCoder coder;
  classes.clear();
  problems.clear();
  ClassNameSet classNames;
  std::vector<std::string> names;  // of the sheets so far
  for (const SheetRecords& sheet : sheets) {
    ProblemList list(problems, sheet.name);
    std::string shownName = shown(sheet.name, CsvEncoding::kUtf8, coder);
    ClassNameFault fault = classNameFault(sheet.name);
    if (fault != ClassNameFault::kNone) {
      list.add(1, classNameFaultText(fault, sheet.name, shownName));
      continue;
    }
    if (std::optional<std::size_t> earlier = classNames.add(sheet.name, names.size()); earlier) {
      // One file on a system that ignores case: refused on every system.
      list.add(1, fill(_("the sheets %1 and %2 differ only in case, so they would be one file "
                         "on Windows"),
                       {shownName, shown(names[*earlier], CsvEncoding::kUtf8, coder)}));
      continue;
    }
    names.push_back(sheet.name);
    ClassDetails details;
    if (detailsOf && !detailsOf(sheet.name, details)) {
      list.add(1, fill(_("the class %1 has details that cannot be used"), {shownName}));
      continue;
    }
    ClassTable table{sheet.name, {}, {}};
    if (readSheet(sheet, maxStudents, list, coder, details, table.students)) {
      classes.push_back(std::move(table));
    }
  }
  if (!problems.empty()) {
    classes.clear();
    return false;
  }
  return true;
}

bool csvToTable(std::string_view csv, CsvEncoding encoding, int32_t maxStudents,
                StudentList& students, std::vector<CsvProblem>& problems) {
  TextCoder coder;
  return csvToTable(csv, encoding, maxStudents, students, problems, coder);
}

bool csvToTable(std::string_view csv, CsvEncoding encoding, int32_t maxStudents,
                StudentList& students, std::vector<CsvProblem>& problems, TextCoder& coder,
                const ClassDetails* details, std::vector<int64_t>* lines) {
  students.clear();
  problems.clear();
  ProblemList list(problems);
  CsvEncoding settled = settleEncoding(csv, encoding);
  // The header, the most students, and one more to find that there are too many.
  std::vector<CsvRecord> records =
      readCsv(csv, static_cast<std::size_t>(std::max(maxStudents, 0)) + 2);
  RecordLayout layout;
  if (records.empty() || !headerShape(records.front(), settled, coder, layout)) {
    std::string what = fill(_("the first record is not the header %1 (the last cell optional)"),
                            {headerText(false, details != nullptr ? *details : ClassDetails{})});
    // A UTF-8 file with one stray byte is taken as Big5; say so.
    RecordLayout utf8Layout;
    bool strayByte = encoding == CsvEncoding::kAuto && settled == CsvEncoding::kBig5 &&
                     !records.empty() &&
                     headerShape(records.front(), CsvEncoding::kUtf8, coder, utf8Layout);
    if (strayByte) {
      what =
          _("the header is UTF-8, but the text is not valid UTF-8 throughout, so it was read "
            "as Big5 (--encoding=utf-8 shows where)");
    }
    list.add(records.empty() ? 1 : records.front().line, what);
    if (!strayByte && !records.empty()) {
      addHeaderHint(list, records.front(), encoding, settled, coder);
    }
    return false;
  }
  if (details != nullptr) {
    if (std::string why = gradesByName(records.front(), settled, coder, *details, layout);
        !why.empty()) {
      list.add(records.front().line, why);
      return false;
    }
  }
  TableBuilder builder(settled, layout, maxStudents, list, coder);
  for (std::size_t i = 1; i < records.size(); ++i) {
    builder.add(records[i]);
  }
  if (builder.questionMarksLine() != 0) {
    list.add(builder.questionMarksLine(), saveAsUtf8Steps());
  }
  if (!list.empty()) {
    return false;
  }
  students = std::move(builder.students());
  if (lines != nullptr) {
    *lines = std::move(builder.lines());
  }
  return true;
}

bool csvToClasses(std::string_view csv, CsvEncoding encoding, int32_t maxStudents,
                  std::vector<ClassTable>& classes, std::vector<CsvProblem>& problems,
                  const ClassDetailsLookup& detailsOf) {
  TextCoder coder;
  classes.clear();
  problems.clear();
  ProblemList list(problems);
  CsvEncoding settled = settleEncoding(csv, encoding);
  std::vector<CsvRecord> records = readCsv(csv);
  std::optional<CsvRecord> header =
      records.empty() ? std::nullopt : afterClassCell(records.front(), settled, coder);
  RecordLayout byPosition;
  if (!header || !headerShape(*header, settled, coder, byPosition)) {
    list.add(records.empty() ? 1 : records.front().line,
             fill(_("the first record is not the header %1 (the last cell optional)"),
                  {headerText(true, {})}));
    if (!records.empty()) {
      addHeaderHint(list, records.front(), encoding, settled, coder);
    }
    return false;
  }
  std::size_t cellCount = byPosition.cellCount;
  std::vector<std::unique_ptr<TableBuilder>> builders;
  ClassNameSet classNames;
  std::vector<int64_t> firstLines;           // of each class
  std::unordered_set<std::string> clashing;  // names refused as another's, said once
  for (std::size_t i = 1; i < records.size(); ++i) {
    CsvRecord& record = records[i];
    if (!record.problem.empty() || record.cells.size() != cellCount + 1) {
      list.add(record.line, !record.problem.empty() ? record.problem
                                                    : fill(_("%1 cells where the header has %2"),
                                                           {std::to_string(record.cells.size()),
                                                            std::to_string(cellCount + 1)}));
      continue;
    }
    std::string name;
    std::string why;
    if (!classNameCell(record.cells.front(), settled, coder, name, why)) {
      list.add(record.line, why);
      continue;
    }
    std::size_t index = builders.size();
    if (std::optional<std::size_t> earlier = classNames.add(name, index); !earlier) {
      RecordLayout layout = byPosition;
      ClassDetails details;
      if (detailsOf && !detailsOf(name, details)) {
        list.add(record.line, fill(_("the class %1 has details that cannot be used"),
                                   {shown(name, CsvEncoding::kUtf8, coder)}));
      } else if (std::string fault = gradesByName(*header, settled, coder, details, layout, 1);
                 !fault.empty()) {
        list.add(record.line,
                 fill(_("the class %1: %2"), {shown(name, CsvEncoding::kUtf8, coder), fault}));
      }
      builders.push_back(std::make_unique<TableBuilder>(settled, layout, maxStudents, list, coder));
      classes.push_back({name, {}, {}});
      firstLines.push_back(record.line);
    } else if (classes[*earlier].name == name) {
      index = *earlier;
    } else {
      // One file on a system that ignores case: refused on every system.
      if (clashing.insert(name).second) {
        list.add(record.line,
                 fill(_("the class %1 and the class %2 of line %3 differ only in case, so "
                        "they would be one file on Windows"),
                      {shown(name, CsvEncoding::kUtf8, coder),
                       shown(classes[*earlier].name, CsvEncoding::kUtf8, coder),
                       std::to_string(firstLines[*earlier])}));
      }
      continue;
    }
    record.cells.erase(record.cells.begin());
    builders[index]->add(record);
  }
  for (const auto& builder : builders) {
    if (builder->questionMarksLine() != 0) {
      list.add(builder->questionMarksLine(), saveAsUtf8Steps());
      break;
    }
  }
  if (!list.empty()) {
    classes.clear();
    return false;
  }
  for (std::size_t i = 0; i < classes.size(); ++i) {
    classes[i].students = std::move(builders[i]->students());
    classes[i].lines = std::move(builders[i]->lines());
  }
  return true;
}
