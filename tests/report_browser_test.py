#!/usr/bin/env python3
"""gradebook-tool's report, printed by headless Chromium to A4 PDF and read
back with pdftotext: two classes, one of 100 students with Chinese names,
the other with hostile and long names and grades outside 0 to 100; then the
report cards of both; then a class whose name holds a right-to-left
override. No word may stand over another on any page.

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


def check_row(problem, pages, student):
    """The student's row: on one page only, with the ID and the average (none
    without grades) on one line, the name too unless it wraps, and every
    word of the name on that same page."""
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
    if average is None:
        if any(re.fullmatch(r"[\d.]+", w) for w in after):
            problem("%s has no grades, but its line has numbers: %r" % (student.shown_id, line))
    elif not after or after[-1] != str(average):
        problem("%s: the line does not end with the average %d: %r" %
                (student.shown_id, average, line))


def check_table(problem, pages, students):
    """Each page of the class's table starts with the table's header."""
    for n, page in enumerate(pages):
        rows = [i for i, line in enumerate(page.splitlines())
                if any(s.shown_id in line.split() for s in students)]
        if not rows:
            continue
        header = [i for i, line in enumerate(page.splitlines()) if HEADER.search(line)]
        if not header or header[0] > rows[0]:
            problem("page %d: rows without the table's header above them" % (n + 1))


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


def check_report(problem, pages, classes):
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
    for students in classes:
        check_table(problem, pages, students)
        for student in students:
            check_row(problem, pages, student)


def ranked(students):
    """Each graded student's rank by rounded average, equal averages sharing
    one (1, 2, 2, 4), by ID."""
    graded = [s for s in students if s.average() is not None]
    averages = sorted((s.average() for s in graded), reverse=True)
    return {s.shown_id: averages.index(s.average()) + 1 for s in graded}


def check_cards(problem, pages, classes):
    everyone = [s for students in classes for s in students]
    if len(pages) != len(everyone):
        problem("%d pages of cards for %d students" % (len(pages), len(everyone)))
    for students in classes:
        ranks = ranked(students)
        graded = len(ranks)
        for student in students:
            found = pages_with_id(pages, student)
            if len(found) != 1:
                problem("the card of %s is on pages %s, wanted one" %
                        (student.shown_id, [n + 1 for n in found]))
                continue
            page = pages[found[0]]
            if "".join(student.shown_name.split()) not in "".join(page.split()):
                problem("card of %s, page %d: no %r" %
                        (student.shown_id, found[0] + 1, student.shown_name))
            rank = ranks.get(student.shown_id)
            if rank and not re.search(r"第\s*%d\s*名\W*共\s*%d\s*人" % (rank, graded), page):
                problem("card of %s, page %d: no rank %d of %d" %
                        (student.shown_id, found[0] + 1, rank, graded))


def check_isolation(problem, tool, work):
    database = os.path.join(work, OVERRIDDEN_CLASS + ".db")
    with open(database, "wb") as f:
        f.write(report_printing.database_image([Student("林", "U01", [90]),
                                                Student("陳", "U02", [70])]))
    for cards, after in ((False, "學生成績"), (True, "成績單")):
        pdf = os.path.join(work, "overridden%s.pdf" % ("-cards" if cards else ""))
        report_printing.print_report(tool, [database], pdf, cards=cards)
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
    classes = [report_printing.sample_class(100), HOSTILE + long_names(16)]
    found = []
    problem = found.append
    with tempfile.TemporaryDirectory(prefix="gradebook-report.") as work:
        databases = []
        for name, students in zip((FIRST_CLASS, SECOND_CLASS), classes):
            databases.append(os.path.join(work, name + ".db"))
            with open(databases[-1], "wb") as f:
                f.write(report_printing.database_image(students))
        report = os.path.join(work, "report.pdf")
        report_printing.print_report(tool, databases, report)
        check_a4(problem, report)
        check_no_overlap(problem, report)
        check_report(problem, report_printing.page_texts(report), classes)
        cards = os.path.join(work, "cards.pdf")
        report_printing.print_report(tool, databases, cards, cards=True)
        check_a4(problem, cards)
        check_no_overlap(problem, cards)
        check_cards(problem, report_printing.page_texts(cards), classes)
        for pdf in (report, cards):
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
