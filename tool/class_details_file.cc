/*
 * Turns the text of a details file into a ClassDetails and back, working on strings alone.
 * parseDetails hands the text line by line to a DetailsReader, which finds the key, passes the
 * value to textFault, gradeNamesOf or weightsOf, and collects problems instead of stopping at the
 * first. Its finish must come after the last line, because weights may stand above the grades they
 * belong to. A single problem empties the result, so callers get whole details or none.
 * detailLines and detailsText go the other way, sharing the table of text keys with the reader.
 */
#include "tool/class_details_file.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "records/limits.h"
#include "text/utf8.h"
#include "tool/class_figures.h"
#include "tool/csv_table.h"
#include "tool/file_access.h"
#include "tool/shown_text.h"
#include "tool/text_coding.h"
#include "tool/translation.h"

namespace {

constexpr std::string_view kIdeographicSpace = "\xe3\x80\x80";  // U+3000, full-width space
constexpr std::string_view kFullWidthComma = "\xef\xbc\x8c";    // U+FF0C，

// The text details, by key, in the order the file has them.
struct TextKey {
  std::string_view key;
  std::string ClassDetails::*field;
};
// The reader and detailLines both walk this table, so a text detail added here is read and written
// alike, and the indexes below move along. The unknown-key message in DetailsReader spells the
// keys out by itself and has to be kept in step.
constexpr std::array<TextKey, 4> kTextKeys = {{{"school", &ClassDetails::school},
                                               {"term", &ClassDetails::term},
                                               {"subject", &ClassDetails::subject},
                                               {"teacher", &ClassDetails::teacher}}};
constexpr std::string_view kGradesKey = "grades";
constexpr std::string_view kWeightsKey = "weights";
// Where each key's line is kept: the text keys, then grades and weights.
constexpr std::size_t kGradesIndex = kTextKeys.size();
constexpr std::size_t kWeightsIndex = kGradesIndex + 1;
// With four text keys, grades is 4, weights is 5 and the count is 6, the size of given_.
constexpr std::size_t kKeyCount = kWeightsIndex + 1;

// The headings of a CSV's other columns, which no grade may take.
constexpr std::array<std::string_view, 5> kOtherHeadings = {kCsvHeader[0], kCsvHeader[1],
                                                            kCsvHeader[std::size(kCsvHeader) - 1],
                                                            kTermGradeLabel, kClassHeader};

// Appended piece by piece: GCC 12 takes "..." + std::string for an
// overlapping copy (GCC bug 105651).
std::string quoted(std::string_view text) {
  std::string shown = "\"";
  shown += shownText(text);
  shown += '"';
  return shown;
}

// `text` without the spaces (ASCII or full-width) and tabs around it.
std::string_view trimmed(std::string_view text) {
  // Repeats until a pass cuts nothing, since the kinds of space may be mixed: "\t x" loses its tab
  // in the first pass and its space in the second. The full-width space is matched as a whole, so
  // no character is cut in the middle.
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view space :
         {std::string_view(" "), std::string_view("\t"), kIdeographicSpace}) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        cut = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        cut = true;
      }
    }
  }
  return text;
}

// The items of a list, trimmed, split at each comma; none for an empty
// value.
std::vector<std::string_view> listItems(std::string_view value) {
  std::vector<std::string_view> items;
  value = trimmed(value);
  // An empty value is no items, while "," is two empty ones, which the callers refuse.
  if (value.empty()) {
    return items;
  }
  for (;;) {
    std::size_t ascii = value.find(',');
    std::size_t wide = value.find(kFullWidthComma);
    // npos is the largest value, so the minimum is the nearer comma, or npos when neither kind is
    // left.
    std::size_t at = std::min(ascii, wide);
    items.push_back(trimmed(value.substr(0, at)));
    // The last item is pushed before this test, so "a," gives "a" and an empty item.
    if (at == std::string_view::npos) {
      return items;
    }
    // A full-width comma takes three bytes: in "a，b" it stands at 1, and removing 4 bytes leaves
    // "b".
    value.remove_prefix(at + (at == ascii ? 1 : kFullWidthComma.size()));
  }
}

// Reads the lines of a details file into `details`, each problem with its
// line; the line of each key is kept, for the rule that joins the lists.
class DetailsReader {
 public:
  DetailsReader(ClassDetails& details, std::vector<DetailsProblem>& problems)
      : details_(details), problems_(problems) {}

  void line(int64_t number, std::string_view text) {
    line_ = number;
    // trimmed does not take a CR, so one left here would end up in the value and be refused as a
    // control character.
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
    if (!isValidUtf8(text)) {
      report(_("the line is not valid UTF-8"));
      return;
    }
    text = trimmed(text);
    if (text.empty() || text.front() == '#') {
      return;
    }
    // Only the first = divides the line, so "school = A=B" has the value "A=B".
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      report(fill(_("%1 is not a line of KEY = VALUE"), {quoted(text)}));
      return;
    }
    std::string_view key = trimmed(text.substr(0, equals));
    std::string_view value = trimmed(text.substr(equals + 1));
    if (std::optional<std::size_t> index = keyIndex(key); !index) {
      report(fill(_("unknown key %1 (the keys are school, term, subject, teacher, grades and "
                    "weights)"),
                  {quoted(key)}));
    } else if (int64_t& given = given_[*index]; given != 0) {
      report(fill(_("%1 is given again; line %2 gave it first"),
                  {std::string(key), std::to_string(given)}));
    } else {
      // Noted before the value is judged, so a second line with this key is reported even if the
      // first had a bad value. Lines count from 1, which leaves 0 free to mean not given.
      given = line_;
      take(*index, value);
    }
  }

  // The rule of the whole file: weights to go with the names.
  void finish() {
    if (std::string why = weightsFault(details_); !why.empty()) {
      // Weights can only be there if their line was taken, so the line number kept for them is a
      // real one.
      problems_.push_back({given_[kWeightsIndex], why});
    }
  }

 private:
  void report(std::string what) { problems_.push_back({line_, std::move(what)}); }

  static std::optional<std::size_t> keyIndex(std::string_view key) {
    for (std::size_t i = 0; i < kTextKeys.size(); ++i) {
      if (kTextKeys[i].key == key) {
        return i;
      }
    }
    if (key == kGradesKey) {
      return kGradesIndex;
    }
    if (key == kWeightsKey) {
      return kWeightsIndex;
    }
    return std::nullopt;
  }

  // A value with a fault leaves its detail as it was: the text field is set only after textFault
  // passes, and the list functions assign only once the whole list is good.
  void take(std::size_t index, std::string_view value) {
    std::string why;
    if (index < kTextKeys.size()) {
      why = textFault(value);
      if (why.empty()) {
        details_.*kTextKeys[index].field = std::string(value);
      }
    } else if (index == kGradesIndex) {
      why = gradeNamesOf(value, details_.gradeNames);
    } else {
      why = weightsOf(value, details_.weights);
    }
    if (!why.empty()) {
      report(std::move(why));
    }
  }

  ClassDetails& details_;
  std::vector<DetailsProblem>& problems_;
  int64_t line_ = 0;
  std::array<int64_t, kKeyCount> given_{};  // the line of each key, 0 when not given
};

}  // namespace

std::string detailsFileName(std::string_view database) {
  // The dot must lie past the first character of the last part. In "school.v2/3A" it is at 6 and
  // the part starts at 10, so nothing is cut, and the dot that starts ".db" is kept too.
  std::size_t separator = database.find_last_of(kSystemFolderSeparators);
  std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
  std::size_t dot = database.find_last_of('.');
  if (dot != std::string_view::npos && dot > start) {
    database = database.substr(0, dot);
  }
  return std::string(database) + std::string(kDetailsFileEnd);
}

bool parseDetails(std::string_view text, ClassDetails& details,
                  std::vector<DetailsProblem>& problems) {
  details = {};
  problems.clear();
  // Left in place, the mark would become part of the first line, and a key there would be unknown.
  if (text.starts_with(utf8::kByteOrderMark)) {
    text.remove_prefix(utf8::kByteOrderMark.size());
  }
  DetailsReader reader(details, problems);
  for (int64_t number = 1; !text.empty(); ++number) {
    std::size_t end = text.find('\n');
    reader.line(number, text.substr(0, end));
    // With no line feed left, end + 1 would wrap to 0 and remove nothing, so the loop would never
    // finish. A line feed at the very end does not add an empty line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  reader.finish();
  if (!problems.empty()) {
    details = {};
    return false;
  }
  return true;
}

std::vector<DetailLine> detailLines(const ClassDetails& details) {
  std::vector<DetailLine> lines;
  for (const TextKey& key : kTextKeys) {
    if (const std::string& value = details.*key.field; !value.empty()) {
      lines.push_back({key.key, value});
    }
  }
  auto joined = [](const auto& items, auto asText) {
    std::string list;
    for (const auto& item : items) {
      // An empty list means the first item, which holds only because no item's text is empty;
      // gradeNamesOf sees to that for names.
      list += list.empty() ? "" : ", ";
      list += asText(item);
    }
    return list;
  };
  if (!details.gradeNames.empty()) {
    lines.push_back(
        {kGradesKey, joined(details.gradeNames, [](const std::string& name) { return name; })});
  }
  if (!details.weights.empty()) {
    lines.push_back({kWeightsKey, joined(details.weights,
                                         [](int32_t weight) { return std::to_string(weight); })});
  }
  return lines;
}

// Values are written as they stand, so they must have passed the rules below: a line feed inside
// one would start a new line, and a comma in a grade name would split it when read back.
std::string detailsText(const ClassDetails& details) {
  std::string text(utf8::kByteOrderMark);
  text +=
      "# 班級資料（gradebook-tool describe）：每行「key = 內容」；"
      "grades 與 weights 以逗號分隔\r\n";
  for (const DetailLine& line : detailLines(details)) {
    text.append(line.key);
    text += " = ";
    text += line.value;
    text += "\r\n";
  }
  return text;
}

std::string textFault(std::string_view value) {
  if (!isValidUtf8(value)) {
    return _("it is not valid UTF-8");
  }
  // The cast matters where char is signed: bytes of 0x80 and up, found in all Chinese text, would
  // be negative and count as below 0x20.
  if (std::any_of(value.begin(), value.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return fill(_("%1 holds a control character"), {quoted(value)});
  }
  return "";
}

std::string textDetailOf(std::string_view value, std::string& text) {
  // Set even when a fault is returned, so the caller must look at the result before using the
  // text.
  text = trimmed(value);
  return textFault(text);
}

std::string gradeNamesOf(std::string_view value, std::vector<std::string>& names) {
  std::vector<std::string_view> items = listItems(value);
  if (items.size() > limits::kMaxGrades) {
    return fill(_("%1 grade names, where a class has at most %2 grades"),
                {std::to_string(items.size()), std::to_string(limits::kMaxGrades)});
  }
  ClassDetails named;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].empty()) {
      return fill(_("grade name %1 is empty"), {std::to_string(i + 1)});
    }
    if (std::string why = textFault(items[i]); !why.empty()) {
      return why;
    }
    if (std::find(kOtherHeadings.begin(), kOtherHeadings.end(), items[i]) != kOtherHeadings.end()) {
      return fill(_("%1 heads another column and cannot name a grade"), {quoted(items[i])});
    }
    named.gradeNames.emplace_back(items[i]);
  }
  // Goes over all the slots, not just the named ones, because unnamed grades have headings too:
  // with "成績2" as the only name, slot 0 clashes with the default heading of slot 1.
  for (std::size_t slot = 0; slot < limits::kMaxGrades; ++slot) {
    for (std::size_t earlier = 0; earlier < slot; ++earlier) {
      if (gradeName(named, slot) == gradeName(named, earlier)) {
        return fill(_("two grades would be headed %1"), {quoted(gradeName(named, slot))});
      }
    }
  }
  names = std::move(named.gradeNames);
  return "";
}

std::string weightsOf(std::string_view value, std::vector<int32_t>& weights) {
  std::vector<int32_t> read;
  for (std::string_view item : listItems(value)) {
    bool number = !item.empty() && std::all_of(item.begin(), item.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
    // Leading zeros do not count toward the length: "02" leaves "2" and "00" leaves nothing, read
    // as 0. With no other digit the search gives npos, which min brings down to the size, as
    // substr throws beyond it.
    std::string_view digits = item.substr(std::min(item.find_first_not_of('0'), item.size()));
    int32_t weight = 0;
    // At most four digits are added up, so the weight stays within 9999 and cannot overflow;
    // longer numbers are refused below without being computed.
    for (char digit : number&& digits.size() <= 4 ? digits : std::string_view()) {
      weight = weight * 10 + (digit - '0');
    }
    number = number && digits.size() <= 4;
    if (!number || weight > kMostWeight) {
      return fill(_("weight %1 is not a whole number from 0 to %2"),
                  {quoted(item), std::to_string(kMostWeight)});
    }
    read.push_back(weight);
  }
  weights = std::move(read);
  return "";
}

std::string weightsFault(const ClassDetails& details) {
  if (details.weights.empty()) {
    return "";
  }
  if (details.weights.size() != details.gradeNames.size()) {
    return fill(
        _("%1 weights for %2 grade names: give one weight for each named grade"),
        {std::to_string(details.weights.size()), std::to_string(details.gradeNames.size())});
  }
  // termGrade divides by the sum of the weights and gives no grade when it is 0, so weights that
  // are all 0 would leave the whole class without one.
  if (std::all_of(details.weights.begin(), details.weights.end(),
                  [](int32_t weight) { return weight == 0; })) {
    return _("the weights add up to 0");
  }
  return "";
}
