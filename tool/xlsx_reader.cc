// xlsx_reader.h: the workbook's parts in the order they lead to each other
// (_rels/.rels to the workbook, its relationships to the sheets and the
// shared strings), each read within the limits below.

#include "tool/xlsx_reader.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "tool/shown_text.h"
#include "tool/translation.h"
#include "tool/xml_events.h"
#include "tool/zip_parts.h"

namespace {

// A class's workbook is some ten kilobytes; these leave room for any
// spreadsheet's own parts and stop well short of harm.
constexpr ZipLimits kZipLimits{.mostEntries = 1000,
                               .mostPartBytes = std::size_t{8} << 20,
                               .mostTotalBytes = std::size_t{32} << 20};
constexpr std::size_t kMostSharedStrings = 100000;
// A cell holds at most 32767 UTF-16 units, each at most 3 bytes of UTF-8
// (or 4 for a pair).
constexpr std::size_t kMostCellBytes = std::size_t{32767} * 3;

// The letters of a column: A for 0, AA for 26.
std::string columnName(std::size_t column) {
  // Letters have no zero digit, so 1 is taken off before each division: 27 gives rest 28, then B
  // and rest 1, then A, which makes AB. 701 is ZZ and 702 is AAA.
  std::string letters;
  for (std::size_t rest = column + 1; rest > 0; rest = (rest - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (rest - 1) % 26));
  }
  return letters;
}

// A link from one part to another. Its target is kept as targetPart resolved it, a part's full
// name in the archive, ready for readPart.
struct Relationship {
  std::string id;
  std::string type;  // the last part of its type's address: worksheet, sharedStrings, ...
  std::string target;
};

// The attribute's value; "" when it has none.
std::string_view attribute(std::span<const XmlAttribute> attributes, std::string_view name) {
  // The first match counts. The result is a view into the parser's attribute, so a handler that
  // keeps it copies it into a string.
  for (const XmlAttribute& each : attributes) {
    if (each.name == name) {
      return each.value;
    }
  }
  return {};
}

// The workbook's part as a message names it.
std::string partShown(const std::string& part) { return quotedText(part); }

// Reads one part as XML; "" when read, else why not. A handler that stops
// the reading has set `why` itself.
std::string readPart(ZipParts& zip, const std::string& part, const XmlHandlers& handlers,
                     std::string& why) {
  std::string text;
  switch (zip.read(part, text)) {
    case ZipStatus::kRead:
      break;
    case ZipStatus::kMissing:
      return fill(_("the workbook has no part %1"), {partShown(part)});
    case ZipStatus::kTooLarge:
      return fill(_("the workbook's part %1 unpacks to more than %2 bytes, or all its parts to "
                    "more than %3"),
                  {partShown(part), std::to_string(kZipLimits.mostPartBytes),
                   std::to_string(kZipLimits.mostTotalBytes)});
    case ZipStatus::kNotZip:
    case ZipStatus::kTooManyEntries:
    case ZipStatus::kDamaged:
      return fill(_("the workbook's part %1 is damaged, encrypted or packed in a way that "
                    "cannot be read"),
                  {partShown(part)});
  }
  // Set by readXml, and shown only for malformed XML.
  int64_t line = 0;
  switch (readXml(text, handlers, line)) {
    case XmlStatus::kRead:
      return "";
    case XmlStatus::kStopped:
      // Read after the handlers have run, so a reason they set during the reading is the one
      // returned.
      return why;
    case XmlStatus::kDeclaration:
      return fill(_("the workbook's part %1 declares a document type or entities, which a "
                    "workbook never has"),
                  {partShown(part)});
    case XmlStatus::kMalformed:
      break;
  }
  return fill(_("the workbook's part %1 is not well-formed XML (line %2)"),
              {partShown(part), std::to_string(line)});
}

// The folder of a part, with its closing /: "xl/" of "xl/workbook.xml".
std::string folderOf(const std::string& part) {
  std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// The part a relationship's target names, from the folder of the part it
// belongs to: "worksheets/sheet1.xml" from xl/ is xl/worksheets/sheet1.xml,
// "/xl/styles.xml" is from the top, and ".." steps out of a folder.
std::string targetPart(const std::string& folder, std::string_view target) {
  std::string path = target.starts_with('/') ? "" : folder;
  // The slash that marks a path from the top is dropped, since part names in the archive have none
  // in front.
  if (target.starts_with('/')) {
    target.remove_prefix(1);
  }
  while (!target.empty()) {
    std::size_t end = std::min(target.find('/'), target.size());
    std::string_view step = target.substr(0, end);
    if (step == "..") {
      // Here the path is empty or ends in a slash, so the search starts before that last slash:
      // "xl/worksheets/" becomes "xl/", and "xl/" becomes empty. A path shorter than 2 has no
      // folder to leave, and the test also keeps the subtraction from wrapping. A ".." at the top
      // stays at the top.
      std::size_t slash = path.size() < 2 ? std::string::npos : path.rfind('/', path.size() - 2);
      path.resize(slash == std::string::npos ? 0 : slash + 1);
    } else if (step != "." && !step.empty()) {
      path.append(step);
      // Only a step followed by a slash is a folder; the last one, the part's own name, gets none.
      if (end < target.size()) {
        path += '/';
      }
    }
    // The last step has no slash after it, so end + 1 would pass the end of the target.
    target.remove_prefix(std::min(end + 1, target.size()));
  }
  return path;
}

// The relationships of a part, from its _rels/NAME.rels.
std::string readRelationships(ZipParts& zip, const std::string& part,
                              std::vector<Relationship>& relationships) {
  std::string folder = folderOf(part);
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The empty part stands for the whole
  // package and gives "_rels/.rels", where the reading starts.
  std::string rels = folder + "_rels/" + part.substr(folder.size()) + ".rels";
  std::string why;
  XmlHandlers handlers;
  handlers.start = [&](std::string_view name, std::span<const XmlAttribute> attributes) {
    if (name == "Relationship") {
      std::string_view type = attribute(attributes, "Type");
      // Only the word after the last slash is compared later, because the address before it
      // differs between variants of the format. Without a slash, rfind gives npos, npos + 1 wraps
      // to 0, and the whole type stays.
      type.remove_prefix(std::min(type.rfind('/') + 1, type.size()));
      relationships.push_back({std::string(attribute(attributes, "Id")), std::string(type),
                               targetPart(folder, attribute(attributes, "Target"))});
    }
    // Tested after the push: 1000 relationships pass and the next one stops the reading.
    return relationships.size() <= kZipLimits.mostEntries;
  };
  // Set before the reading, since the limit is the handler's one reason to stop; readPart returns
  // it in no other case.
  why = fill(_("the workbook's part %1 has more than %2 relationships"),
             {partShown(rels), std::to_string(kZipLimits.mostEntries)});
  return readPart(zip, rels, handlers, why);
}

// Collects the text of <t> elements, outside <rPh> (phonetic guides),
// within a limit.
class TextGatherer {
 public:
  // Any other element that starts inside a <t> turns the gathering off. The phonetic guides are
  // counted by depth, so that text counts again only when the outermost one has ended.
  void start(std::string_view name) {
    inText_ = name == "t" && phonetic_ == 0;
    phonetic_ += name == "rPh" ? 1 : 0;
  }
  void end(std::string_view name) {
    inText_ = false;
    phonetic_ -= name == "rPh" && phonetic_ > 0 ? 1 : 0;
  }
  // False past the limit.
  bool text(std::string_view text, std::string& into) const {
    // Text is appended, so the runs of a formatted string join into one: "ab" and "c" in two <t>
    // elements give "abc". The limit is on the whole, not on a run.
    if (inText_) {
      into.append(text);
    }
    return into.size() <= kMostCellBytes;
  }

 private:
  bool inText_ = false;
  int phonetic_ = 0;
};

std::string tooLongText(const std::string& where) {
  return fill(_("%1: a text of more than %2 bytes, more than a cell holds"),
              {where, std::to_string(kMostCellBytes)});
}

// Cells name a shared string by its position, so each <si> adds an entry, even one without text;
// leaving one out would shift all those after it.
std::string readSharedStrings(ZipParts& zip, const std::string& part,
                              std::vector<std::string>& strings) {
  std::string why;
  TextGatherer gatherer;
  bool inString = false;
  XmlHandlers handlers;
  handlers.start = [&](std::string_view name, std::span<const XmlAttribute>) {
    if (name == "si") {
      // Tested before the entry is added, so exactly 100000 strings pass. Two different limits can
      // stop this reading, so each sets its own reason.
      if (strings.size() == kMostSharedStrings) {
        why = fill(_("the workbook has more than %1 shared strings"),
                   {std::to_string(kMostSharedStrings)});
        return false;
      }
      strings.emplace_back();
      inString = true;
    }
    gatherer.start(name);
    return true;
  };
  handlers.end = [&](std::string_view name) {
    inString = inString && name != "si";
    gatherer.end(name);
    return true;
  };
  handlers.text = [&](std::string_view text) {
    // inString is true only once an entry has been added, which is what makes back() valid here.
    if (inString && !gatherer.text(text, strings.back())) {
      why = tooLongText(partShown(part));
      return false;
    }
    return true;
  };
  return readPart(zip, part, handlers, why);
}

// A cell reference such as B7: its column from 0 and its row from 1.
// Nothing when it is not one, or one past any sheet (XFD1048576).
std::optional<std::pair<uint32_t, uint32_t>> parseReference(std::string_view reference) {
  // Letters count from 1 in base 26: B7 gives 2 and so column 1, row 7; AA gives 1 * 26 + 1 = 27
  // and so column 26. A long run of letters may wrap the unsigned number, but the test on their
  // count refuses it. Small letters and $ are not taken as letters, so "b7" and "$B$7" give
  // nothing.
  uint32_t column = 0;
  std::size_t letters = 0;
  for (; letters < reference.size() && reference[letters] >= 'A' && reference[letters] <= 'Z';
       ++letters) {
    column = column * 26 + static_cast<uint32_t>(reference[letters] - 'A' + 1);
  }
  uint32_t row = 0;
  std::string_view digits = reference.substr(letters);
  if (letters == 0 || letters > 3 || digits.empty() || digits.size() > 7 ||
      std::from_chars(digits.data(), digits.data() + digits.size(), row).ptr !=
          digits.data() + digits.size() ||
      row == 0) {
    return std::nullopt;
  }
  return std::pair{column - 1, row};
}

// A number cell's text: a whole number as one ("85.0" and "8.5E1" are
// "85"), anything else as written.
std::string numberText(const std::string& value) {
  double number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // An empty value fails to parse and comes back empty, which lets endCell drop the cell.
  // from_chars also accepts "inf" and "nan", hence isfinite. Below 1e15 a double holds every whole
  // number exactly and the cast to int64_t fits; 85.5 differs from its floor and stays as written.
  if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number) ||
      std::fabs(number) >= 1e15 || number != std::floor(number)) {
    return value;
  }
  return std::to_string(static_cast<int64_t>(number));
}

// What a cell shows, by its type.
std::optional<std::string> cellText(std::string_view type, std::string&& value,
                                    std::string&& inline_, std::span<const std::string> strings) {
  // The value is a position in the shared strings, from 0: with 3 strings, 2 is the last that is
  // good. An empty or partly numeric value is refused too. The string is copied, not moved,
  // because other cells may name the same one.
  if (type == "s") {
    std::size_t index = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
    if (error != std::errc() || end != value.data() + value.size() || index >= strings.size()) {
      return std::nullopt;
    }
    return strings[index];
  }
  if (type == "inlineStr") {
    return std::move(inline_);
  }
  if (type == "b") {
    return value == "1" ? "TRUE" : value == "0" ? "FALSE" : value;
  }
  // A cell without a type is a number, the format's default.
  if (type.empty() || type == "n") {
    return numberText(value);
  }
  return std::move(value);  // str (a formula's text), e (an error), d (a date)
}

// Reads a worksheet's cells, in order and within the bounds.
class SheetReader {
 public:
  // Keeps references to the sheet's name and to `why`, and a view of the shared strings, so all
  // three must outlive the reader. The rows are passed to each call instead.
  SheetReader(const XlsxSheet& sheet, const XlsxBounds& bounds,
              std::span<const std::string> strings, std::string& why)
      : name_(sheet.name), bounds_(bounds), strings_(strings), why_(why) {}

  // Follows the nesting sheetData, row, c by flags; rows and cells outside sheetData are ignored.
  // False stops the XML reading, with the reason already in why_.
  bool start(std::string_view name, std::span<const XmlAttribute> attributes,
             std::vector<XlsxRow>& rows) {
    if (name == "sheetData") {
      inData_ = true;
    } else if (inData_ && name == "row") {
      return startRow(attribute(attributes, "r"), rows);
    } else if (inData_ && name == "c") {
      return startCell(attribute(attributes, "r"), attribute(attributes, "t"));
    } else if (inCell_) {
      // Each element inside a cell sets inValue_ anew, so a formula's own text in <f> is not
      // gathered, only the result in <v>. formula_ stays set until the next cell starts, and
      // inInline_ until </is>, because the text lies deeper, in <t>.
      inValue_ = name == "v";
      formula_ = formula_ || name == "f";
      inInline_ = inInline_ || name == "is";
      gatherer_.start(name);
    }
    return true;
  }

  bool end(std::string_view name, std::vector<XlsxRow>& rows) {
    if (name == "sheetData") {
      inData_ = false;
    } else if (inCell_ && name == "c") {
      // There is a last row here: startCell refuses a cell before the first row and one in a row
      // past the bounds, the two cases where startRow has added none for it.
      return endCell(rows.back());
    } else if (inCell_) {
      inValue_ = false;
      inInline_ = inInline_ && name != "is";
      gatherer_.end(name);
    }
    return true;
  }

  bool text(std::string_view text) {
    if (inValue_) {
      value_.append(text);
    } else if (inInline_ && !gatherer_.text(text, inline_)) {
      return fail(tooLongText(here()));
    }
    // Checked after each piece of text, so an overlong value stops the reading early instead of
    // growing to the size of the part.
    if (value_.size() > kMostCellBytes) {
      return fail(tooLongText(here()));
    }
    return true;
  }

 private:
  std::string here() const { return cellReference(name_, row_, column_); }
  bool fail(std::string why) {
    why_ = std::move(why);
    return false;
  }

  // Takes the place as arguments, because row_ and column_ still hold the last accepted cell when
  // this is called.
  bool beyond(uint32_t row, uint32_t column) {
    return fail(
        fill(_("%1: a cell beyond what a class's sheet can have (%2 rows, columns A to %3)"),
             {cellReference(name_, row, column), std::to_string(bounds_.mostRows),
              columnName(bounds_.mostColumns - 1)}));
  }

  bool startRow(std::string_view number, std::vector<XlsxRow>& rows) {
    // Before the first row row_ is 0, so an unnumbered first row is 1; after a row 5 it is 6.
    uint32_t row = row_ + 1;  // a row without its number follows the one before
    if (!number.empty() &&
        (std::from_chars(number.data(), number.data() + number.size(), row).ptr !=
             number.data() + number.size() ||
         row == 0)) {
      return fail(
          fill(_("the sheet %1 has a row numbered %2"), {quotedText(name_), quotedText(number)}));
    }
    // Refuses a repeated number as well as a smaller one, so row numbers in the result strictly
    // rise. Column 0 makes the message name the row's A cell.
    if (row <= row_) {
      return outOfOrder(row, 0);
    }
    row_ = row;
    // Each row starts again at column A, both for messages and for cells without a reference.
    column_ = 0;
    nextColumn_ = 0;
    if (row <= bounds_.mostRows) {  // a cell in a row past them is refused
      rows.push_back({row, {}});
    }
    return true;
  }

  bool startCell(std::string_view reference, std::string_view type) {
    uint32_t column = nextColumn_;  // a cell without its reference follows the one before
    uint32_t row = row_;
    if (!reference.empty()) {
      std::optional<std::pair<uint32_t, uint32_t>> place = parseReference(reference);
      if (!place) {
        return fail(fill(_("the sheet %1 has a cell at %2, which is no cell"),
                         {quotedText(name_), quotedText(reference)}));
      }
      std::tie(column, row) = *place;
    }
    // Refuses a cell outside any row, one whose reference names another row (C5 inside row 4), and
    // one at or left of the cell before. A second B cell fails since nextColumn_ is then 2 and B
    // is 1. workbookSheets relies on this order when it takes the last cell for the row's reach.
    if (row_ == 0 || row != row_ || column < nextColumn_) {
      return outOfOrder(row, column);
    }
    // Tested before the cell is stored, so columns stay within the bounds however far right a
    // reference points. With mostColumns at 26, Z (25) passes and AA (26) does not.
    if (row > bounds_.mostRows || column >= bounds_.mostColumns) {
      return beyond(row, column);
    }
    column_ = column;
    nextColumn_ = column + 1;
    type_ = type;
    inCell_ = true;
    formula_ = false;
    // endCell may have moved from both strings, so they are emptied before this cell's text is
    // added.
    value_.clear();
    inline_.clear();
    return true;
  }

  bool outOfOrder(uint32_t row, uint32_t column) {
    return fail(fill(_("%1: a cell out of order (the rows must go down, and each row's cells "
                       "from left to right)"),
                     {cellReference(name_, row, column)}));
  }

  bool endCell(XlsxRow& row) {
    inCell_ = inValue_ = inInline_ = false;
    std::optional<std::string> text =
        cellText(type_, std::move(value_), std::move(inline_), strings_);
    if (!text) {
      return fail(fill(_("%1: a shared string that the workbook does not have"), {here()}));
    }
    // A cell with formatting but no text is dropped, so a row of such cells ends up without any. A
    // formula cell stays even when its value is empty, so that the import can warn of it.
    if (!text->empty() || formula_) {
      row.cells.push_back({column_, std::move(*text), formula_});
    }
    return true;
  }

  const std::string& name_;
  XlsxBounds bounds_;
  std::span<const std::string> strings_;
  std::string& why_;
  bool inData_ = false;
  bool inCell_ = false;
  bool inValue_ = false;
  bool inInline_ = false;
  bool formula_ = false;
  // The row last started, from 1; 0 before the first.
  uint32_t row_ = 0;
  uint32_t column_ = 0;
  // The lowest column the next cell may have, and the one it gets without a reference.
  uint32_t nextColumn_ = 0;
  std::string type_;
  std::string value_;
  std::string inline_;
  TextGatherer gatherer_;
};

// Rows are added to the sheet as they are read, so a failure leaves it half filled; readXlsx then
// drops all the sheets.
std::string readSheet(ZipParts& zip, const std::string& part, const XlsxBounds& bounds,
                      std::span<const std::string> strings, XlsxSheet& sheet) {
  std::string why;
  SheetReader reader(sheet, bounds, strings, why);
  XmlHandlers handlers;
  handlers.start = [&](std::string_view name, std::span<const XmlAttribute> attributes) {
    return reader.start(name, attributes, sheet.rows);
  };
  handlers.end = [&](std::string_view name) { return reader.end(name, sheet.rows); };
  handlers.text = [&](std::string_view text) { return reader.text(text); };
  return readPart(zip, part, handlers, why);
}

// A sheet of the workbook: its name, and the relationship to its part.
struct SheetEntry {
  std::string name;
  std::string relationship;
};

std::string readSheetList(ZipParts& zip, const std::string& part,
                          std::vector<SheetEntry>& entries) {
  std::string why =
      fill(_("the workbook lists more than %1 sheets"), {std::to_string(kZipLimits.mostEntries)});
  XmlHandlers handlers;
  handlers.start = [&](std::string_view name, std::span<const XmlAttribute> attributes) {
    if (name == "sheet") {
      // This id is matched with a relationship's Id in readSheets; the sheet's own number,
      // sheetId, plays no part.
      entries.push_back(
          {std::string(attribute(attributes, "name")), std::string(attribute(attributes, "id"))});
    }
    return entries.size() <= kZipLimits.mostEntries;
  };
  return readPart(zip, part, handlers, why);
}

// Gives the first of that type, or null. The pointer goes into the caller's list, which must not
// grow while it is used.
const Relationship* relationshipOfType(std::span<const Relationship> relationships,
                                       std::string_view type) {
  for (const Relationship& each : relationships) {
    if (each.type == type) {
      return &each;
    }
  }
  return nullptr;
}

std::string readSheets(ZipParts& zip, const XlsxBounds& bounds, std::vector<XlsxSheet>& sheets) {
  std::vector<Relationship> top;
  if (std::string why = readRelationships(zip, "", top); !why.empty()) {
    return why;
  }
  const Relationship* document = relationshipOfType(top, "officeDocument");
  // Without a relationship to the workbook, its usual place is tried; if nothing is there, the
  // next reading reports the missing part.
  std::string workbook = document != nullptr ? document->target : "xl/workbook.xml";
  std::vector<Relationship> relationships;
  std::vector<SheetEntry> entries;
  if (std::string why = readRelationships(zip, workbook, relationships); !why.empty()) {
    return why;
  }
  if (std::string why = readSheetList(zip, workbook, entries); !why.empty()) {
    return why;
  }
  std::vector<std::string> strings;
  // Read before any sheet, because cells look their text up here. A workbook may do without this
  // part; a cell that names a shared string is then refused.
  if (const Relationship* shared = relationshipOfType(relationships, "sharedStrings")) {
    if (std::string why = readSharedStrings(zip, shared->target, strings); !why.empty()) {
      return why;
    }
  }
  for (const SheetEntry& entry : entries) {
    const Relationship* found = nullptr;
    for (const Relationship& each : relationships) {
      // The loop runs to the end, so the last relationship with this Id counts.
      found = each.id == entry.relationship ? &each : found;
    }
    // One sheet of another type, such as a chart sheet, refuses the whole workbook rather than
    // being skipped.
    if (found == nullptr || found->type != "worksheet") {
      return fill(_("the sheet %1 is not a worksheet"), {quotedText(entry.name)});
    }
    // Added before it is read, so that its rows are built in place and the reader can refer to its
    // name.
    sheets.push_back({entry.name, {}});
    if (std::string why = readSheet(zip, found->target, bounds, strings, sheets.back());
        !why.empty()) {
      return why;
    }
  }
  if (sheets.empty()) {
    return _("the workbook has no worksheet");
  }
  return "";
}

// Whether the sheet's name can stand unquoted before the !.
bool plainSheetName(std::string_view name) {
  // Bytes from 0x80 up belong to UTF-8 characters beyond ASCII and count as plain. The cast
  // matters where char is signed: such a byte would be negative, below 0x80, and force quotes.
  // "Class_1" is plain, "Class 1" is not, and neither is an empty name.
  for (char c : name) {
    bool ascii = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ascii && c != '_' && static_cast<unsigned char>(c) < 0x80) {
      return false;
    }
  }
  return !name.empty();
}

}  // namespace

// Looks only at the mark that opens a ZIP entry, so true does not promise that readXlsx can read
// the rest.
bool isZipArchive(std::string_view bytes) { return bytes.starts_with("PK\x03\x04"); }

std::string readXlsx(std::string_view bytes, const XlsxBounds& bounds,
                     std::vector<XlsxSheet>& sheets) {
  sheets.clear();
  ZipParts zip(bytes, kZipLimits);
  std::string why;
  if (zip.status() == ZipStatus::kNotZip) {
    why = _("the workbook's ZIP directory cannot be read");
  } else if (zip.status() == ZipStatus::kTooManyEntries) {
    why = fill(_("the workbook has more than %1 parts"), {std::to_string(kZipLimits.mostEntries)});
  } else {
    why = readSheets(zip, bounds, sheets);
  }
  // A failure on a later sheet would otherwise leave the earlier ones in the list; the caller gets
  // all sheets or none.
  if (!why.empty()) {
    sheets.clear();
  }
  return why;
}

std::string quotedText(std::string_view text) {
  // Piece by piece: GCC 12 warns of a + chain of strings (-Wrestrict).
  std::string quoted = "\"";
  quoted += shownText(text);
  quoted += '"';
  return quoted;
}

// The row counts from 1 and the column from 0: sheet "5A's list", row 7, column 1 gives '5A''s
// list'!B7. An empty sheet name gives just B7.
std::string cellReference(std::string_view sheet, int64_t row, std::size_t column) {
  std::string reference;
  if (!sheet.empty()) {
    std::string name = shownText(sheet);
    if (plainSheetName(sheet)) {
      reference = name;
    } else {
      reference.assign(1, '\'');
      for (char c : name) {
        if (c == '\'') {
          reference += '\'';  // doubled inside the quotes
        }
        reference += c;
      }
      reference += '\'';
    }
    reference += '!';
  }
  reference += columnName(column);
  reference += std::to_string(row);
  return reference;
}
