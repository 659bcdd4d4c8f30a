#!/usr/bin/env python3
"""gradebook-tool's report, printed by headless Chromium to A4 PDF and read
back with pdftotext: two classes, one of 100 students with Chinese names,
described (school, term, subject, teacher, grade names and weights) and
with grades missing, the other without details, with hostile and long
names and grades outside 0 to 100; then the report cards of both, two and
four to a page, and without places; then a class whose name holds a
right-to-left override. No word may stand over another on any page.

usage: report_browser_test.py GRADEBOOK_TOOL
Exit status 77 (skipped) when chromium, poppler-utils or a Traditional
Chinese font is missing. With GRADEBOOK_KEEP set, a failed run keeps its
pages and PDFs.
"""

import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import report_printing  # noqa: E402
from report_printing import Student  # noqa: E402

FIRST_CLASS = "三年甲班"
SECOND_CLASS = "三年乙班"

# The first class's details, given with gradebook-tool describe, and the
# date every page is printed with.
DETAILS = report_printing.Details("臺北市立木柵國民中學", "114 學年度第一學期", "數學", "王美華",
                                  ["第一次段考", "第二次段考", "期末考", "平時成績"],
                                  [20, 20, 20, 40])
DATE = "2026-09-01"

# The most a card holds: six grades with long names, and long heading
# details, for the second class's cards four to a page.
LONG_DETAILS = report_printing.Details(
    "臺北市立大安高級工業職業學校附設進修學校", "一百一十四學年度第一學期第二次定期評量",
    "數學與生活應用綜合實作", "歐陽司馬功蓋世界",
    ["第一次定期評量筆試成績", "第二次定期評量筆試成績", "期末定期評量筆試總分",
     "平時作業與課堂表現成績", "實驗報告與專題實作成績", "校外教學學習單心得報告"],
    [1, 2, 3, 4, 5, 6])

# Names and IDs that are markup or entities must show as typed (quotes
# show either way outside attributes; they are here for double escapes);
# a byte that is not Big5 (0xFF here, between 陳 and 明) as U+FFFD.
HOSTILE = [
    Student(b"<b>x</b>", b"T01", [90]),
    Student(b"<script>alert(1)</script>", b"T02", [80, 70]),
    Student(b"&amp;", b"T03", [60]),
    Student(b"O'Neil \"Jr\"", b"T04", [75]),
    Student(b"\xb3\xaf\xff\xa9\xfa", b"T05", [85], shown_name="陳\ufffd明"),
    Student(b"Ann", b"T06<i>", [65]),
    # No place to break a line: must wrap, not push the columns off the page.
    Student(b"Q" * 150, b"T07", [55]),
    # Grades outside 0 to 100 (a crafted file): marked, kept inside their
    # cells however long, and left out of the average (70) and the rank.
    Student(b"Grace", b"T08", [2147483647, -2147483648, 99999, 101, -1, 70]),
]

# A class named with a right-to-left override (U+202E) after 3C: the page
# keeps the name as it is, its end turned round, but nothing around it:
# the caption's 學生成績 and the card's 成績單 after the name read forwards.
OVERRIDDEN_CLASS = "3C\u202eabc"
OVERRIDDEN_SHOWN = "3Ccba"

# The table's header line, as pdftotext lays it out (a narrow column may
# wrap 名次 or 成績1, so the two widest headings stand for it).
HEADER = re.compile(r"姓名\s+學號")

TERM = "學期成績"


def long_names(count):
    """Students whose names wrap over many lines in the table, rows of
    differing heights, so that page breaks are bound to fall inside some of
    them; each word of a name names its student."""
    words = ["Ouyang", "Zhiming", "Alexander", "Maximilian", "Wolfgang", "Sebastian"]
    first = len(HOSTILE) + 1
    return [Student(" ".join("%s%02d%d" % (words[k % 6], n, k // 6)
                             for k in range(18 + 6 * (n % 4))).encode(),
                    b"T%02d" % n, [50 + n, 70])
            for n in range(first, first + count)]


def id_line(page, student):
    """The line of PAGE where the student's ID stands as a word, or None."""
    for line in page.splitlines():
        if student.shown_id in line.split():
            return line
    return None


def pages_with_id(pages, student):
    return [n for n, page in enumerate(pages) if id_line(page, student) is not None]


def check_row(problem, pages, student, details):
    """The student's row: on one page only, with the ID and the average (none
    without grades) on one line, then the term grade where the class has
    weights, the name too unless it wraps, and every word of the name on
    that same page."""
    found = pages_with_id(pages, student)
    if not found:
        problem("%s: the ID %s is on no page (markup, or past the page's edge?)" %
                (student.shown_name[:40], student.shown_id))
        return
    if len(found) > 1:
        problem("%s: the ID %s is on pages %s, wanted one page" %
                (student.shown_name[:40], student.shown_id, [n + 1 for n in found]))
        return
    page = pages[found[0]]
    line = id_line(page, student)
    if len(student.shown_name) <= 30:
        if student.shown_name not in line:
            problem("page %d: the line of %s lacks the name %r: %r" %
                    (found[0] + 1, student.shown_id, student.shown_name, line))
        words = []
    else:
        words = [w for w in student.shown_name.split() if len(w) <= 30]
    for word in words:
        if word not in page:
            problem("page %d: the row of %s is split: %r is not on its page" %
                    (found[0] + 1, student.shown_id, word))
    after = line.split(student.shown_id, 1)[1].split()
    average = student.average()
    if details:
        term = student.term(details.weights)
        wanted = ["-" if average is None else str(average), "-" if term is None else str(term)]
        if after[-2:] != wanted:
            problem("%s: the line does not end with the average and %s %s: %r" %
                    (student.shown_id, TERM, " ".join(wanted), line))
        missing = len(details.grade_names) - len(student.grades)
        if after.count("—") != missing:
            problem("%s: %d grades missing, but the line has %d 「—」: %r" %
                    (student.shown_id, missing, after.count("—"), line))
    elif average is None:
        if any(re.fullmatch(r"[\d.]+", w) for w in after):
            problem("%s has no grades, but its line has numbers: %r" % (student.shown_id, line))
    elif not after or after[-1] != str(average):
        problem("%s: the line does not end with the average %d: %r" %
                (student.shown_id, average, line))


def header_cells(words, students):
    """The texts of the header's cells right of 學號 on a page of words
    (report_printing.word_boxes), each put together from the lines it
    wraps over: the words from two lines above 姓名 (which stands in the
    middle of its row) down to the first row's ID, those that stand over
    one another in one cell. None without a header or rows."""
    name = [w for w in words if w[4] == "姓名"]
    number = [w for w in words if w[4] == "學號"]
    ids = {s.shown_id for s in students}
    rows = [w for w in words if w[4] in ids]
    if not name or not number or not rows:
        return None
    top = name[0][1] - 2 * (name[0][3] - name[0][1])
    first_row = min(w[1] for w in rows)
    band = sorted((w for w in words if top <= w[1] < first_row - 0.5 and w[0] > number[0][2]),
                  key=lambda w: w[0])
    cells = []  # [x_min, x_max, [words]]
    for word in band:
        if cells and word[0] < cells[-1][1] - 0.5:
            cells[-1][1] = max(cells[-1][1], word[2])
            cells[-1][2].append(word)
        else:
            cells.append([word[0], word[2], [word]])
    return ["".join(w[4] for w in sorted(cell[2], key=lambda w: w[1])) for cell in cells]


def check_table(problem, pages, boxes, students, details):
    """Each page of the class's table starts with the table's header, which
    names the grades as the details do, and 學期成績 where there are
    weights."""
    wanted = details.grade_names + ["平均", TERM] if details else []
    for n, page in enumerate(pages):
        rows = [i for i, line in enumerate(page.splitlines())
                if any(s.shown_id in line.split() for s in students)]
        if not rows:
            continue
        header = [i for i, line in enumerate(page.splitlines()) if HEADER.search(line)]
        if not header or header[0] > rows[0]:
            problem("page %d: rows without the table's header above them" % (n + 1))
        # Rows of long names stand higher than their IDs: only the class of
        # short names has its header cells read.
        cells = header_cells(boxes[n], students) or [] if details else wanted
        if not all(name in cells for name in wanted):
            problem("page %d: the table's header is %s, wanted %s among them" %
                    (n + 1, cells, wanted))


def check_no_overlap(problem, pdf):
    """No word on any page stands over another: a cell's text that spilled
    out of its cell would cover its neighbour's."""
    for n, words in enumerate(report_printing.word_boxes(pdf)):
        words = sorted(words)
        for i, (x0, y0, x1, y1, text) in enumerate(words):
            for (u0, v0, u1, v1, other) in words[i + 1:]:
                if u0 >= x1 - 0.5:
                    break
                if min(y1, v1) - max(y0, v0) > 0.5:
                    problem("%s, page %d: %r overlaps %r" %
                            (os.path.basename(pdf), n + 1, text, other))


def check_marked(problem, pages, student):
    """The student's grades outside 0 to 100 stand marked on its page."""
    found = pages_with_id(pages, student)
    outside = [g for g in student.grades if not 0 <= g <= 100]
    if found and pages[found[0]].count("※") < len(outside):
        problem("%s: page %d lacks the marks of its %d grades outside 0 to 100" %
                (student.shown_id, found[0] + 1, len(outside)))


def check_heading(problem, pages, students, details):
    """The first page of the class's table is headed with its details and the
    date, and says what 「—」 means and how the term grade is made."""
    found = sorted(n for s in students for n in pages_with_id(pages, s))
    if not found:
        return
    first = "".join(pages[found[0]].split())
    last = "".join(pages[found[-1]].split())
    for text in details.heading() + ["列印日期：" + DATE]:
        if "".join(text.split()) not in first:
            problem("page %d: the heading lacks %r" % (found[0] + 1, text))
    weights = "、".join("%s%d" % (name, weight)
                       for name, weight in zip(details.grade_names, details.weights))
    for text in ("「—」表示沒有這項成績", weights, "沒有的成績，它的權重不計"):
        if text not in last:
            problem("page %d: no %r under the table" % (found[-1] + 1, text))


def check_report(problem, pages, boxes, classes, details):
    first, second = classes
    first_pages = {n for s in first for n in pages_with_id(pages, s)}
    second_pages = {n for s in second for n in pages_with_id(pages, s)}
    if first_pages & second_pages:
        problem("pages %s hold rows of both classes" % sorted(first_pages & second_pages))
    if first_pages and max(first_pages) + 1 > 3:
        problem("the class of %d students takes %d pages, wanted at most 3" %
                (len(first), max(first_pages) + 1))
    heading = [n for n, page in enumerate(pages) if SECOND_CLASS in page]
    if not heading or heading[0] in first_pages:
        problem("the second class does not start on a page of its own (its name is on "
                "pages %s, the first class's rows on %s)" %
                ([n + 1 for n in heading], sorted(n + 1 for n in first_pages)))
    check_heading(problem, pages, first, details)
    for students, described in zip(classes, (details, None)):
        check_table(problem, pages, boxes, students, described)
        for student in students:
            check_row(problem, pages, student, described)


def ranked(students, details):
    """Each graded student's rank by rounded average, or by term grade where
    the class has weights, equal ones sharing one (1, 2, 2, 4), by ID."""
    def score(s):
        return s.term(details.weights) if details else s.average()
    scores = sorted((score(s) for s in students if score(s) is not None), reverse=True)
    return {s.shown_id: scores.index(score(s)) + 1 for s in students if score(s) is not None}


def card_words(boxes):
    """The cards of each page, top down, by where their words stand: a card
    reaches from the line of the 家長簽章 above it (or the page's top) to
    its own; as (page from 0, top, bottom, words), bottom None for words
    below the last card."""
    cards = []
    for n, words in enumerate(boxes):
        ends = sorted(w[3] for w in words if w[4].startswith("家長簽章"))
        tops = [0.0] + ends
        page_cards = [(n, tops[i], end, []) for i, end in enumerate(ends)]
        rest = []
        for word in words:
            middle = (word[1] + word[3]) / 2
            card = next((c for c in page_cards if middle <= c[2]), None)
            (card[3] if card else rest).append(word)
        cards += page_cards
        if rest:
            cards.append((n, tops[-1], None, rest))
    return cards


def read_text(words):
    """The words as read, line by line, without spaces: a line the words
    whose middles are within 3 points of its first one's."""
    lines = []
    for word in sorted(words, key=lambda w: w[1] + w[3]):
        middle = (word[1] + word[3]) / 2
        if lines and middle - lines[-1][0] <= 3:
            lines[-1][1].append(word)
        else:
            lines.append((middle, [word]))
    return "".join("".join(w[4] for w in sorted(line, key=lambda w: w[0])) for _, line in lines)


def column_text(words):
    """The words read column by column, without spaces: a column the words
    whose middles across are within 3 points of its first one's (the lines
    of a centred cell that wraps, such as a long grade name), read down."""
    columns = []
    for word in sorted(words, key=lambda w: w[0] + w[2]):
        middle = (word[0] + word[2]) / 2
        if columns and middle - columns[-1][0] <= 3:
            columns[-1][1].append(word)
        else:
            columns.append((middle, [word]))
    return "".join("".join(w[4] for w in sorted(column, key=lambda w: w[1]))
                   for _, column in columns)


def check_cards(problem, pdf, classes, details, per_page, places=True):
    """Each student's card, PER_PAGE to a page and each class from a page of
    its own: every word of it inside its share of the page, across and
    down; its heading, grade names, average, term grade and place as the
    test works them out; a box for the teacher's comment, a line for the
    parent's signature."""
    boxes = report_printing.word_boxes(pdf)
    width = float(report_printing.page_info(pdf)["Page size"].split()[0])
    margin = 12 / 25.4 * 72 - 1  # 12 mm, in points, less a point for rounding
    wanted_pages = sum(-(-len(students) // per_page) for students in classes)
    if len(boxes) != wanted_pages:
        problem("%s: %d pages of cards, wanted %d" % (os.path.basename(pdf), len(boxes),
                                                        wanted_pages))
    cards = card_words(boxes)
    by_id = {}
    for page, top, bottom, words in cards:
        if bottom is None:
            problem("page %d: words after the last card's signature line: %r" %
                    (page + 1, " ".join(w[4] for w in words)[:80]))
            continue
        for x0, y0, x1, y1, text in words:
            if y0 < top - 0.5 or y1 > bottom + 0.5 or x0 < margin or x1 > width - margin:
                problem("page %d: %r stands outside its card" % (page + 1, text[:40]))
        texts = {w[4] for w in words}
        held = [s.shown_id for students in classes for s in students if s.shown_id in texts]
        if len(held) != 1:
            problem("page %d: a card holds the IDs %s, wanted one (a signature line lost?)" %
                    (page + 1, held))
        for student_id in held:
            by_id.setdefault(student_id, []).append((page, words))
    for page in range(len(boxes)):
        count = sum(1 for c in cards if c[0] == page and c[2] is not None)
        if count > per_page:
            problem("page %d holds %d cards, wanted at most %d" % (page + 1, count, per_page))
    for students, described in zip(classes, (details, None)):
        ranks = ranked(students, described)
        graded = len(ranks)
        for student in students:
            found = by_id.get(student.shown_id, [])
            if len(found) != 1:
                problem("the card of %s is on %d cards, wanted one" %
                        (student.shown_id, len(found)))
                continue
            page, words = found[0]
            text = "".join(read_text(words).split())
            where = "card of %s, page %d" % (student.shown_id, page + 1)
            wanted = ["列印日期：" + DATE, "導師評語", "家長簽章："]
            if described:
                wanted += described.heading()
                columns = column_text(words)
                for name in described.grade_names:
                    if name not in text and name not in columns:
                        problem("%s: no grade name %r" % (where, name))
            for part in wanted + ["".join(student.shown_name.split())]:
                if "".join(part.split()) not in text:
                    problem("%s: no %r" % (where, part[:60]))
            average = student.average()
            if not re.search(r"(?<!班)平均%s(?!\d)" % ("-" if average is None else average), text):
                problem("%s: no average %s" % (where, average))
            if described:
                term = student.term(described.weights)
                if not re.search(r"%s%s(?!\d)" % (TERM, "-" if term is None else term), text):
                    problem("%s: no %s %s" % (where, TERM, term))
            rank = ranks.get(student.shown_id)
            if places and rank and not re.search(r"第%d名\W*共%d人" % (rank, graded), text):
                problem("%s: no rank %d of %d" % (where, rank, graded))
    if not places:
        for n, page in enumerate(report_printing.page_texts(pdf)):
            if "名次" in page:
                problem("%s, page %d: 名次 with --no-rank" % (os.path.basename(pdf), n + 1))


def check_isolation(problem, tool, work):
    database = os.path.join(work, OVERRIDDEN_CLASS + ".db")
    with open(database, "wb") as f:
        f.write(report_printing.database_image([Student("林", "U01", [90]),
                                                Student("陳", "U02", [70])]))
    for cards, after in ((False, "學生成績"), (True, "成績單")):
        pdf = os.path.join(work, "overridden%s.pdf" % ("-cards" if cards else ""))
        report_printing.print_report(tool, [database], pdf, ["--cards"] if cards else [])
        # pdftotext marks a run of the other direction with bidi controls.
        text = re.sub("[\u202a-\u202e\u2066-\u2069]", "",
                      "".join(report_printing.page_texts(pdf)))
        if not re.search(OVERRIDDEN_SHOWN + r"\s*" + after, text) or after[::-1] in text:
            problem("%s: the override in the class's name turns the text after it round: %r"
                    % (os.path.basename(pdf), text[:200]))


def check_a4(problem, pdf):
    size = report_printing.page_info(pdf).get("Page size", "")
    if "(A4)" not in size:
        problem("%s: pages are not A4: %s" % (os.path.basename(pdf), size.strip()))


def main():
    tool = os.path.abspath(sys.argv[1])
    missing = report_printing.missing_tools()
    if missing:
        print("report_browser_test: missing %s; skipped" % ", ".join(missing))
        return 77
    classes = [report_printing.sample_class(100, len(DETAILS.grade_names)),
               HOSTILE + long_names(16)]
    found = []
    problem = found.append
    with tempfile.TemporaryDirectory(prefix="gradebook-report.") as work:
        databases = []
        for name, students in zip((FIRST_CLASS, SECOND_CLASS), classes):
            databases.append(os.path.join(work, name + ".db"))
            with open(databases[-1], "wb") as f:
                f.write(report_printing.database_image(students))
        report_printing.describe(tool, databases[0], DETAILS)
        dated = ["--date=" + DATE]
        report = os.path.join(work, "report.pdf")
        report_printing.print_report(tool, databases, report, dated)
        check_a4(problem, report)
        check_no_overlap(problem, report)
        check_report(problem, report_printing.page_texts(report),
                     report_printing.word_boxes(report), classes, DETAILS)
        runs = [("cards.pdf", classes, [], 2, True),
                ("cards-4.pdf", classes, ["--per-page=4"], 4, True),
                ("cards-no-rank.pdf", classes[:1], ["--per-page=4", "--no-rank"], 4, False)]
        for name, students, options, per_page, places in runs:
            cards = os.path.join(work, name)
            report_printing.print_report(tool, databases[:len(students)], cards,
                                         ["--cards"] + dated + options)
            check_a4(problem, cards)
            check_no_overlap(problem, cards)
            check_cards(problem, cards, students, DETAILS, per_page, places)
        # 150 letters, Latin and Chinese (許 ends in the byte 0x5C), beside
        # the longest details.
        described = os.path.join(work, "described.db")
        longest = HOSTILE + [Student("許" * 150, "T90", [90, 80, 70, 60, 50, 40])]
        with open(described, "wb") as f:
            f.write(report_printing.database_image(longest))
        report_printing.describe(tool, described, LONG_DETAILS)
        long_cards = os.path.join(work, "cards-long-details.pdf")
        report_printing.print_report(tool, [described], long_cards,
                                     ["--cards", "--per-page=4"] + dated)
        check_no_overlap(problem, long_cards)
        check_cards(problem, long_cards, [longest], LONG_DETAILS, 4)
        unranked = os.path.join(work, "report-no-rank.pdf")
        report_printing.print_report(tool, databases[:1], unranked, dated + ["--no-rank"])
        if any("名次" in page for page in report_printing.page_texts(unranked)):
            problem("report-no-rank.pdf: 名次 with --no-rank")
        for pdf in (report, os.path.join(work, "cards.pdf")):
            check_marked(problem, report_printing.page_texts(pdf), HOSTILE[-1])
        check_isolation(problem, tool, work)
        if found and os.environ.get("GRADEBOOK_KEEP"):
            kept = tempfile.mkdtemp(prefix="gradebook-report-kept.")
            for f in os.listdir(work):
                os.rename(os.path.join(work, f), os.path.join(kept, f))
            print("the pages and PDFs are kept in", kept)
    for what in found[:40]:
        print(what)
    if len(found) > 40:
        print("... and %d more" % (len(found) - 40))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
