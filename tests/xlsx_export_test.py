#!/usr/bin/env python3
"""gradebook-tool export --format=xlsx, run as a program, its workbook read
back as a spreadsheet reads it: the ZIP container and its XML parts, and
openpyxl where it is installed.

Checked: a worksheet per class, named as Excel allows and each rename said;
names and IDs as text cells (leading zeros, "=1+1" and Chinese kept), grades
and averages as numbers, missing grades as no cell at all, no formula cell
anywhere; the header bold and frozen; columns wide enough for Chinese
names; the refusals that CSV export has, and a terminal refused.

usage: xlsx_export_test.py GRADEBOOK_TOOL [RUNNER]
RUNNER runs the tool (the Windows build's wine-run); its runs then skip
what needs a POSIX terminal or a folder for temporary files of their own.
"""

import io
import os
import pty
import re
import struct
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from database_images import database_image  # noqa: E402

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
RELS = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"

# Each student: name, ID (UTF-8, stored in Big5), grades.
STUDENTS = [
    ("歐陽林小明華", "0301", [90, 75]),     # average 82.5, as gradebook prints it: 83
    ("=1+1", "A02", []),                   # no grade: no average
    ("許功蓋", "007", [100, 0, 1, 2, 3, 4]),  # second bytes 0x5C
    ("王　明", "-5", [-5]),                # a full-width space; an ID like a number
]
AVERAGES = [83, None, 18, -4]  # -5 averages to -4, as gradebook rounds it
HEADER = ["姓名", "學號", "成績1", "成績2", "成績3", "成績4", "成績5", "成績6", "平均成績"]

LONG = "三年甲班的學生" * 5  # 35 characters
# The classes (file names without .db) and the sheets they must give, with
# the start of the reason said for a renamed one.
CLASSES = [
    ("3A", "3A", None),
    ("a[1]b", "a_1_b", "a sheet name cannot hold"),
    ("a_1_b", "a_1_b (2)", "no two sheets can have one name"),
    (LONG, LONG[:31], "a sheet name has at most 31 characters"),
    ("'q'", "_q_", "a sheet name cannot begin or end with '"),
    ("HISTORY", "HISTORY (2)", "no two sheets can have one name"),
]


class Checker:
    def __init__(self, tool, runner, work):
        self.tool = tool
        self.runner = runner
        self.work = work
        self.failures = 0

    def expect(self, condition, what):
        if not condition:
            print("FAILED: " + what)
            self.failures += 1
        return condition

    def run(self, args, stdout=subprocess.PIPE):
        # The system's folder for temporary files, watched: the tool's own
        # folder in it must be gone when the tool ends.
        env = dict(os.environ, LANGUAGE="", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   TMPDIR=os.path.join(self.work, "tmp"))
        return subprocess.run(self.runner + [self.tool] + args, cwd=self.work, env=env,
                              stdout=stdout, stderr=subprocess.PIPE, timeout=120)


def shared_strings(book):
    if "xl/sharedStrings.xml" not in book.namelist():
        return []
    root = ET.fromstring(book.read("xl/sharedStrings.xml"))
    return ["".join(t.text or "" for t in si.iter(MAIN + "t")) for si in root]


def sheet_parts(book):
    """The sheets in order: (name, part name)."""
    workbook = ET.fromstring(book.read("xl/workbook.xml"))
    rels = ET.fromstring(book.read("xl/_rels/workbook.xml.rels"))
    targets = {r.get("Id"): r.get("Target") for r in rels}
    return [(s.get("name"), "xl/" + targets[s.get(RELS + "id")].lstrip("/").replace("xl/", "", 1))
            for s in workbook.iter(MAIN + "sheet")]


def cells_of(book, part, strings):
    """Each cell by reference: ("s", text) or ("n", number)."""
    root = ET.fromstring(book.read(part))
    cells = {}
    for c in root.iter(MAIN + "c"):
        kind = c.get("t", "n")
        value = c.find(MAIN + "v")
        if kind == "s":
            cells[c.get("r")] = ("s", strings[int(value.text)], c.get("s"))
        elif kind == "inlineStr":
            cells[c.get("r")] = ("s", "".join(t.text or "" for t in c.iter(MAIN + "t")), c.get("s"))
        else:
            cells[c.get("r")] = (kind, float(value.text) if value is not None else None, c.get("s"))
    return root, cells


def bold_styles(book):
    styles = ET.fromstring(book.read("xl/styles.xml"))
    fonts = list(styles.find(MAIN + "fonts"))
    bold = set()
    for index, xf in enumerate(styles.find(MAIN + "cellXfs")):
        if fonts[int(xf.get("fontId", "0"))].find(MAIN + "b") is not None:
            bold.add(str(index))
    return bold


def column(index):
    return "ABCDEFGHIJ"[index]


def check_workbook(check, data, sheets):
    """The workbook's bytes hold `sheets` (names), each with STUDENTS."""
    import io
    with zipfile.ZipFile(io.BytesIO(data)) as book:
        for part in book.namelist():
            if part.endswith(".xml"):
                text = book.read(part).decode("utf-8")
                check.expect(not re.search(r"<f[ >/]", text), "no formula cell in " + part)
        parts = sheet_parts(book)
        check.expect([name for name, _ in parts] == sheets,
                     "sheet names %r, not %r" % ([n for n, _ in parts], sheets))
        strings = shared_strings(book)
        bold = bold_styles(book)
        for name, part in parts:
            root, cells = cells_of(book, part, strings)
            for i, heading in enumerate(HEADER):
                cell = cells.get(column(i) + "1")
                check.expect(cell is not None and cell[:2] == ("s", heading),
                             "%s!%s1 is the heading %s: %r" % (name, column(i), heading, cell))
                check.expect(cell is not None and cell[2] in bold,
                             "%s!%s1 is bold" % (name, column(i)))
            pane = root.find(".//" + MAIN + "pane")
            check.expect(pane is not None and pane.get("state") == "frozen"
                         and pane.get("ySplit") == "1" and pane.get("xSplit") is None,
                         "%s: the header row is frozen" % name)
            widths = {}
            for col in root.iter(MAIN + "col"):
                for index in range(int(col.get("min")), int(col.get("max")) + 1):
                    widths[index] = float(col.get("width"))
            for row, (student, average) in enumerate(zip(STUDENTS, AVERAGES), start=2):
                student_name, student_id, grades = student
                for i, text in enumerate((student_name, student_id)):
                    ref = "%s%d" % (column(i), row)
                    check.expect(cells.get(ref, ())[:2] == ("s", text),
                                 "%s!%s is the text %r: %r" % (name, ref, text, cells.get(ref)))
                numbers = grades + [None] * (6 - len(grades)) + [average]
                for i, number in enumerate(numbers, start=2):
                    ref = "%s%d" % (column(i), row)
                    if number is None:
                        check.expect(ref not in cells, "%s!%s is empty: %r" % (name, ref, cells.get(ref)))
                    else:
                        check.expect(cells.get(ref, ())[:2] == ("n", number),
                                     "%s!%s is the number %d: %r" % (name, ref, number, cells.get(ref)))
            widest_name = max(2 * len(s[0]) for s in STUDENTS)  # Chinese: two columns each
            check.expect(widths.get(1, 0) >= widest_name,
                         "%s: the name column (%r) fits %d columns" % (name, widths.get(1), widest_name))
            check.expect(widths.get(9, 0) >= 2 * len(HEADER[8]),
                         "%s: the average's column fits its heading" % name)


def check_with_openpyxl(check, path, sheets):
    try:
        import openpyxl
    except ImportError:
        # Debian's python3-openpyxl, pure Python, under another Python 3.
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import openpyxl
        except ImportError:
            print("openpyxl is not installed (package python3-openpyxl): its reading skipped")
            return
    book = openpyxl.load_workbook(path)
    check.expect(book.sheetnames == sheets, "openpyxl reads the sheets %r" % book.sheetnames)
    sheet = book[sheets[0]]
    check.expect(sheet.freeze_panes == "A2", "openpyxl: frozen at %r" % sheet.freeze_panes)
    check.expect(sheet["A1"].font.b, "openpyxl: the header is bold")
    for row, (student, average) in enumerate(zip(STUDENTS, AVERAGES), start=2):
        check.expect(sheet.cell(row, 1).value == student[0] and sheet.cell(row, 1).data_type == "s",
                     "openpyxl: the name %r" % sheet.cell(row, 1).value)
        check.expect(sheet.cell(row, 2).value == student[1] and sheet.cell(row, 2).data_type == "s",
                     "openpyxl: the ID %r" % sheet.cell(row, 2).value)
        check.expect(sheet.cell(row, 9).value == average,
                     "openpyxl: the average %r" % sheet.cell(row, 9).value)
    check.expect(sheet.cell(3, 3).value is None, "openpyxl: a missing grade is empty")


def main():
    tool = os.path.abspath(sys.argv[1])
    runner = sys.argv[2:]
    with tempfile.TemporaryDirectory(prefix="gradebook-xlsx.") as work:
        check = Checker(tool, runner, work)
        os.mkdir(os.path.join(work, "tmp"))
        image = database_image(STUDENTS)
        files = []
        for class_name, _, _ in CLASSES:
            files.append(class_name + ".db")
            with open(os.path.join(work, files[-1]), "wb") as f:
                f.write(image)
        sheets = [sheet for _, sheet, _ in CLASSES]

        result = check.run(["export", "--format=xlsx", "--output=out.xlsx"] + files)
        err = result.stderr.decode("utf-8", "replace")
        check.expect(result.returncode == 0, "export to a file: status %d: %s" % (result.returncode, err))
        said = err.splitlines()
        renamed = [c for c in CLASSES if c[2]]
        check.expect(len(said) == len(renamed), "one line per renamed sheet: %r" % said)
        for (class_name, sheet, reason), line in zip(renamed, said):
            start = 'gradebook-tool: %s.db: the class "%s" is on the worksheet "%s": %s' % (
                class_name, class_name, sheet, reason)
            check.expect(line.startswith(start), "said %r, not %r" % (line, start))
        with open(os.path.join(work, "out.xlsx"), "rb") as f:
            written = f.read()
        check_workbook(check, written, sheets)
        check_with_openpyxl(check, os.path.join(work, "out.xlsx"), sheets)

        # To a pipe: the same workbook.
        piped = check.run(["export", "--format=xlsx", "3A.db"])
        check.expect(piped.returncode == 0 and piped.stderr == b"",
                     "export to a pipe: %d %r" % (piped.returncode, piped.stderr))
        check_workbook(check, piped.stdout, ["3A"])

        # A class with details: its grade names head the grades, and its
        # term grade follows the average (-5 is no grade a weight counts).
        with open(os.path.join(work, "D.db"), "wb") as f:
            f.write(image)
        with open(os.path.join(work, "D.details.txt"), "w", encoding="utf-8") as f:
            f.write("grades = 段考一, 段考二\nweights = 1, 3\n")
        described = check.run(["export", "--format=xlsx", "D.db"])
        check.expect(described.returncode == 0, "export of D.db: %r" % described.stderr)
        with zipfile.ZipFile(io.BytesIO(described.stdout)) as book:
            _, cells = cells_of(book, sheet_parts(book)[0][1], shared_strings(book))
        header = ["段考一", "段考二"] + HEADER[4:] + ["學期成績"]
        got = [cells.get(column(i) + "1", ())[:2] for i in range(2, 2 + len(header))]
        check.expect(got == [("s", h) for h in header], "D's header: %r" % got)
        terms = [cells.get("J%d" % row, ())[:2] for row in range(2, 2 + len(STUDENTS))]
        check.expect(terms == [("n", 79), (), ("n", 25), ()], "D's term grades: %r" % terms)

        # A terminal gets no workbook.
        if not runner:
            controller, terminal = pty.openpty()
            refused = check.run(["export", "--format=xlsx", "3A.db"], stdout=terminal)
            os.close(terminal)
            os.close(controller)
            check.expect(refused.returncode == 2 and b"terminal" in refused.stderr,
                         "a terminal refused: %d %r" % (refused.returncode, refused.stderr))

        # What CSV export refuses, a workbook export refuses too, and writes nothing.
        with open(os.path.join(work, "bad.db"), "wb") as f:
            f.write(struct.pack("<II", 1, 1) + b"\xff" + struct.pack("<I", 1) + b"1" + struct.pack("<I", 0))
        refusals = [
            (["--output=3A.db", "a_1_b.db"], 1, "3A.db is a database; --force replaces it"),
            (["--output=new.xlsx", "3A.db", "bad.db"], 1, "bad.db: student 1: the name is not valid Big5"),
            (["--output=new.xlsx", "--encoding=big5", "3A.db"], 2, "--encoding and --bom are for CSV"),
            (["--output=new.xlsx", "--format=ods", "3A.db"], 2, "unknown format 'ods'"),
        ]
        for args, status, message in refusals:
            before = open(os.path.join(work, "3A.db"), "rb").read()
            refused = check.run(["export", "--format=xlsx"] + args)
            err = refused.stderr.decode("utf-8", "replace")
            check.expect(refused.returncode == status and message in err,
                         "%s: status %d, said %r" % (" ".join(args), refused.returncode, err))
            check.expect(not os.path.exists(os.path.join(work, "new.xlsx")),
                         "%s: nothing written" % " ".join(args))
            check.expect(open(os.path.join(work, "3A.db"), "rb").read() == before,
                         "%s: the database is as it was" % " ".join(args))
        forced = check.run(["export", "--format=xlsx", "--force", "--output=a_1_b.db", "3A.db"])
        check.expect(forced.returncode == 0, "--force replaces a database: %r" % forced.stderr)
        if not runner:  # Wine keeps files of its own there
            left = os.listdir(os.path.join(work, "tmp"))
            check.expect(left == [], "nothing left in the folder for temporary files: %r" % left)

    print("%d failed" % check.failures if check.failures else "all passed")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
