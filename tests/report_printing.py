"""Prints gradebook-tool's report page to PDF with headless Chromium and reads
the PDF back as text, page by page. Shared by the browser test
(report_browser_test.py) and the guide's pictures (doc/pictures).

Needs chromium, poppler-utils (pdftotext, pdfinfo, pdftoppm), fontconfig
and a Traditional Chinese font (fonts-arphic-uming).
"""

import html
import math
import os
import pathlib
import random
import re
import shutil
import struct
import subprocess
import tempfile

# Big5 surnames and given-name characters; 許, 功 and 蓋 end in the byte
# 0x5C (a backslash in ASCII).
SURNAMES = ["陳", "林", "黃", "張", "李", "王", "吳", "劉", "蔡", "楊", "許", "鄭",
            "謝", "郭", "洪", "曾", "廖", "賴", "徐", "周", "葉", "蘇", "莊", "呂",
            "歐陽", "司馬"]
GIVEN = ["志", "明", "美", "華", "淑", "芬", "俊", "傑", "家", "豪", "怡", "君",
         "雅", "婷", "宗", "翰", "佳", "穎", "冠", "宇", "承", "恩", "功", "蓋",
         "柏", "翔", "詩", "涵", "品", "妤"]


class Student:
    """One student: the name and ID as Big5 bytes, the text they show as,
    and the grades."""

    def __init__(self, name, student_id, grades, shown_name=None):
        self.name = name if isinstance(name, bytes) else name.encode("big5")
        self.student_id = student_id if isinstance(student_id, bytes) else student_id.encode("big5")
        self.grades = grades
        self.shown_name = shown_name if shown_name is not None else self.name.decode("big5")
        self.shown_id = self.student_id.decode("big5")

    def average(self):
        """The rounded average, as the programs round it, of the grades
        within 0 to 100 (the report counts no other), or None."""
        counted = [g for g in self.grades if 0 <= g <= 100]
        if not counted:
            return None
        return math.trunc(sum(counted) / len(counted) + 0.5)

    def term(self, weights):
        """The term grade: the mean of the grades within 0 to 100, each by
        the weight of its place (none beyond the weights), rounded half up;
        a grade the student lacks takes its weight with it. None when the
        weights of the grades held add up to nothing."""
        held = [(g, w) for g, w in zip(self.grades, weights) if 0 <= g <= 100]
        total = sum(w for _, w in held)
        if total == 0:
            return None
        return (2 * sum(g * w for g, w in held) + total) // (2 * total)


def database_image(students):
    """The database file's bytes: the count, then each student's name, ID
    and grades, little-endian."""
    image = struct.pack("<I", len(students))
    for s in students:
        image += struct.pack("<I", len(s.name)) + s.name
        image += struct.pack("<I", len(s.student_id)) + s.student_id
        image += struct.pack("<I", len(s.grades)) + struct.pack("<%di" % len(s.grades), *s.grades)
    return image


def sample_class(count, most_grades=6):
    """COUNT students with different Chinese names of two to four characters,
    IDs S001 on, one to six grades each (or at most MOST_GRADES); every
    eleventh has none."""
    rng = random.Random(15)
    names = set()
    students = []
    while len(students) < count:
        given = rng.choice([1, 2, 2, 2])
        name = rng.choice(SURNAMES) + "".join(rng.choice(GIVEN) for _ in range(given))
        if name in names:
            continue
        names.add(name)
        number = len(students) + 1
        grades = [] if number % 11 == 0 else [
            rng.randint(35, 100)
            for _ in range(min(most_grades, rng.choice([1, 3, 4, 5, 6, 6, 6])))]
        students.append(Student(name, "S%03d" % number, grades))
    return students


def missing_tools():
    """What the printing lacks on this machine, as package names."""
    missing = []
    if shutil.which("chromium") is None:
        missing.append("chromium")
    if not all(shutil.which(t) for t in ("pdftotext", "pdfinfo", "pdftoppm")):
        missing.append("poppler-utils")
    if shutil.which("fc-list") is None:
        missing.append("fontconfig")
    elif not subprocess.run(["fc-list", ":lang=zh-tw", "family"], capture_output=True,
                            text=True).stdout.strip():
        missing.append("fonts-arphic-uming (a Traditional Chinese font)")
    return missing


def print_to_pdf(html_path, pdf_path):
    """Prints the page at HTML_PATH to PDF_PATH as Chromium prints it, with a
    fresh profile of its own and no network. Chromium's sandbox is off: it
    needs user namespaces, which root and many containers lack; the page
    is our own and runs no script."""
    with tempfile.TemporaryDirectory(prefix="gradebook-chromium.",
                                     ignore_cleanup_errors=True) as profile:
        env = dict(os.environ, HOME=profile, XDG_CONFIG_HOME=profile, XDG_CACHE_HOME=profile)
        command = ["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                   "--user-data-dir=" + profile, "--no-first-run", "--disable-extensions",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--host-resolver-rules=MAP * ~NOTFOUND",
                   "--no-pdf-header-footer", "--print-to-pdf=" + os.path.abspath(pdf_path),
                   pathlib.Path(html_path).resolve().as_uri()]
        try:
            done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            raise RuntimeError("chromium did not print %s within 60 s (a script that waits, "
                               "such as alert()?)" % html_path) from None
        if done.returncode != 0 or not os.path.exists(pdf_path):
            raise RuntimeError("chromium failed (%d):\n%s" % (done.returncode, done.stderr))


def print_report(tool, databases, pdf_path, options=()):
    """gradebook-tool report with OPTIONS over DATABASES, printed to
    PDF_PATH; the page is kept beside it (.html)."""
    html_path = os.path.splitext(pdf_path)[0] + ".html"
    command = [tool, "report"] + list(options) + ["--output=" + html_path]
    subprocess.run(command + list(databases), check=True, timeout=60)
    print_to_pdf(html_path, pdf_path)


class Details:
    """What gradebook-tool describe keeps of a class: the texts of its
    heading, the names of its grades and their weights."""

    def __init__(self, school, term, subject, teacher, grade_names, weights):
        self.school = school
        self.term = term
        self.subject = subject
        self.teacher = teacher
        self.grade_names = grade_names
        self.weights = weights

    def heading(self):
        """The texts the heading of each page and card shows."""
        return [self.school, self.term, self.subject, self.teacher]


def describe(tool, database, details):
    """Gives the class of DATABASE its DETAILS with gradebook-tool describe."""
    subprocess.run([tool, "describe", "--school=" + details.school, "--term=" + details.term,
                    "--subject=" + details.subject, "--teacher=" + details.teacher,
                    "--grades=" + ",".join(details.grade_names),
                    "--weights=" + ",".join(str(w) for w in details.weights), database],
                   check=True, timeout=60)


def page_texts(pdf_path):
    """The text of each page, laid out as printed (pdftotext -layout)."""
    text = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", pdf_path, "-"],
                          capture_output=True, check=True).stdout.decode("utf-8")
    pages = text.split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    return pages


def word_boxes(pdf_path):
    """The words of each page with where they stand, as pdftotext -bbox
    gives them: a list per page of (x_min, y_min, x_max, y_max, text)."""
    out = subprocess.run(["pdftotext", "-bbox", "-enc", "UTF-8", pdf_path, "-"],
                         capture_output=True, check=True).stdout.decode("utf-8")
    pages = []
    for page in re.split(r"<page\b", out)[1:]:
        pages.append([(float(a), float(b), float(c), float(d), html.unescape(text))
                      for a, b, c, d, text in re.findall(
                          r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                          r'yMax="([\d.]+)">([^<]*)</word>', page)])
    return pages


def page_info(pdf_path):
    """pdfinfo's fields: Pages, Page size, ..."""
    out = subprocess.run(["pdfinfo", pdf_path], capture_output=True, check=True,
                         text=True).stdout
    return dict(line.split(":", 1) for line in out.splitlines() if ":" in line)


def page_png(pdf_path, page, png_path, resolution):
    """Page PAGE (from 1) of the PDF as a PNG picture at RESOLUTION dpi."""
    stem = os.path.splitext(png_path)[0]
    subprocess.run(["pdftoppm", "-png", "-r", str(resolution), "-f", str(page), "-l", str(page),
                    "-singlefile", pdf_path, stem], check=True)
