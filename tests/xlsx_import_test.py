#!/usr/bin/env python3
"""gradebook-tool import of xlsx workbooks made here with zipfile, run as a
program: the workbook chosen by its content, its cells read as a
spreadsheet shows them, every check of CSV import reported by sheet and
cell, several sheets as several classes for --into, and hostile files
refused with their message, status 1 and nothing written, under a limit on
the tool's address space so that exhausting memory would fail.

usage: xlsx_import_test.py GRADEBOOK_TOOL [RUNNER]
RUNNER runs the tool (the Windows build's wine-run); its runs then have no
limit on memory (Wine reserves more address space than any limit allows),
nor do those of a tool that cannot start under it (a sanitizer build).
"""

import os
import struct
import subprocess
import sys
import tempfile
import zipfile
from xml.sax.saxutils import escape

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from database_images import database_image  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
DOC_RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
HEADER = ["姓名", "學號", "成績1", "成績2", "成績3", "成績4", "成績5", "成績6", "平均成績"]
MEMORY_LIMIT = 512 << 20


def column(index):
    return chr(ord("A") + index)


def cell_xml(reference, value, strings):
    """A cell of a Python value: str a shared string, int or float a number,
    ("inline", s), ("str", s), ("bool", "1"), ("formula", f, cached),
    ("raw", xml) as it is."""
    if isinstance(value, str):
        strings.append(value)
        return '<c r="%s" t="s"><v>%d</v></c>' % (reference, len(strings) - 1)
    if isinstance(value, (int, float)):
        return '<c r="%s"><v>%s</v></c>' % (reference, value)
    kind = value[0]
    if kind == "inline":
        return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (reference, escape(value[1]))
    if kind == "str":
        return '<c r="%s" t="str"><v>%s</v></c>' % (reference, escape(value[1]))
    if kind == "bool":
        return '<c r="%s" t="b"><v>%s</v></c>' % (reference, value[1])
    if kind == "formula":
        return '<c r="%s"><f>%s</f><v>%s</v></c>' % (reference, escape(value[1]), value[2])
    return value[1]


def sheet_xml(rows, strings):
    body = []
    for number, row in enumerate(rows, 1):
        if isinstance(row, str):  # a row as raw XML
            body.append(row)
            continue
        cells = "".join(cell_xml("%s%d" % (column(i), number), value, strings)
                        for i, value in enumerate(row) if value is not None)
        body.append('<row r="%d">%s</row>' % (number, cells))
    return '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, "".join(body))


def workbook(sheets, replace=None, extra=(), big=None):
    """The bytes of a workbook of (name, rows) sheets. `replace` maps a
    part's name to the bytes it holds instead; `extra` adds parts; `big`,
    (part, size), makes that part `size` bytes of strings, in pieces."""
    strings = []
    parts = {}
    for index, (_, rows) in enumerate(sheets, 1):
        parts["xl/worksheets/sheet%d.xml" % index] = sheet_xml(rows, strings)
    parts["xl/sharedStrings.xml"] = '<sst xmlns="%s">%s</sst>' % (
        MAIN, "".join("<si><t>%s</t></si>" % escape(s) for s in strings))
    listed = "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (escape(name), i, i)
                     for i, (name, _) in enumerate(sheets, 1))
    parts["xl/workbook.xml"] = ('<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>'
                                % (MAIN, DOC_RELS, listed))
    rels = "".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>'
                   % (i, DOC_RELS, i) for i in range(1, len(sheets) + 1))
    rels += ('<Relationship Id="rIdS" Type="%s/sharedStrings" Target="/xl/sharedStrings.xml"/>'
             % DOC_RELS)
    parts["xl/_rels/workbook.xml.rels"] = '<Relationships xmlns="%s">%s</Relationships>' % (
        PKG_RELS, rels)
    parts["_rels/.rels"] = ('<Relationships xmlns="%s"><Relationship Id="rId1" '
                            'Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>'
                            % (PKG_RELS, DOC_RELS))
    parts.update(replace or {})
    path = os.path.join(tempfile.gettempdir(), "gradebook-xlsx-import-%d.zip" % os.getpid())
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as book:
        for name, data in parts.items():
            if not big or name != big[0]:
                book.writestr(name, data.encode("utf-8") if isinstance(data, str) else data)
        for name, data in extra:
            book.writestr(name, data)
        if big:
            with book.open(big[0], "w", force_zip64=True) as entry:
                piece = b"<si><t>a</t></si>" * 65536
                for _ in range(big[1] // len(piece)):
                    entry.write(piece)
    with open(path, "rb") as f:
        data = f.read()
    os.unlink(path)
    return data


def lying_sizes(data, part, size):
    """The workbook with `part` declared, in its local header and in the
    central directory, to unpack to `size` bytes."""
    data = bytearray(data)
    name = part.encode()
    local = data.find(b"PK\x03\x04")
    while local != -1:
        if data[local + 30:local + 30 + len(name)] == name:
            struct.pack_into("<I", data, local + 22, size)
        local = data.find(b"PK\x03\x04", local + 4)
    central = data.find(b"PK\x01\x02")
    while central != -1:
        if data[central + 46:central + 46 + len(name)] == name:
            struct.pack_into("<I", data, central + 24, size)
        central = data.find(b"PK\x01\x02", central + 4)
    return bytes(data)


class Checker:
    def __init__(self, tool, runner, work):
        self.tool = tool
        self.runner = runner
        self.work = work
        self.failures = 0
        self.limited = not runner
        if self.limited and self.run(["--version"])[0] != 0:
            print("the tool cannot start under the limit on memory (a sanitizer build): "
                  "run without it")
            self.limited = False

    def expect(self, condition, what):
        if not condition:
            print("FAILED: " + what)
            self.failures += 1
        return condition

    def run(self, args):
        env = dict(os.environ, LANGUAGE="", LANG="C.UTF-8", LC_ALL="C.UTF-8")

        def limit():
            import resource
            resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))

        result = subprocess.run(self.runner + [self.tool] + args, cwd=self.work, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                                preexec_fn=limit if self.limited else None)
        return result.returncode, result.stderr.decode("utf-8", "replace")

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)


STUDENTS = [("王小明", "0301", [90, 75]), ("許功蓋", "007", [100, 0, 1, 2, 3, 4]),
            ("=1+1", "A02", [])]


def class_rows(students):
    rows = [HEADER]
    for name, student_id, grades in students:
        rows.append([name, student_id] + grades + [None] * (6 - len(grades)))
    return rows


def check_reading(check):
    """Cells of each kind, read as the database they stand for."""
    rows = [HEADER,
            [("inline", "王小明"), "0301", 90.0, ("str", "75"), None, None, None, None, 82.5],
            ["許功蓋", ("inline", "007"), 100, "0", 1, 2, 3, ("formula", "2*2", "4E0")],
            '<row r="4"/>',
            [("inline", "=1+1"), ("inline", "A02")]]
    check.write("cells.xlsx", workbook([("3A", rows)]))
    status, err = check.run(["import", "cells.xlsx", "cells.db"])
    check.expect(status == 0, "cells: status %d: %s" % (status, err))
    check.expect(err == "gradebook-tool: cells.xlsx: 3A!H3: a formula; its value as last "
                 'calculated, "4", is read instead\n', "cells: the formula said: %r" % err)
    if check.expect(os.path.exists(check.path("cells.db")), "cells: no database"):
        with open(check.path("cells.db"), "rb") as f:
            check.expect(f.read() == database_image(STUDENTS), "cells: the database's bytes")
    # Chosen by content: a workbook under any name, a CSV named .xlsx.
    os.rename(check.path("cells.xlsx"), check.path("cells.csv"))
    status, err = check.run(["import", "--force", "cells.csv", "cells.db"])
    check.expect(status == 0, "a workbook named .csv: %d %s" % (status, err))
    check.write("text.xlsx", ",".join(HEADER).encode() + b"\r\n\xe7\x8e\x8b,01,,,,,,,\r\n")
    status, err = check.run(["import", "text.xlsx", "text.db"])
    check.expect(status == 0, "a CSV named .xlsx: %d %s" % (status, err))


def check_classes(check):
    """Several sheets: a class each with --into, refused without it."""
    two = workbook([("3A", class_rows(STUDENTS)), ("3B", class_rows(STUDENTS[:1]))])
    check.write("two.xlsx", two)
    os.mkdir(check.path("out"))
    status, err = check.run(["import", "--into=out", "two.xlsx"])
    check.expect(status == 0, "--into: %d %s" % (status, err))
    for name, students in (("3A", STUDENTS), ("3B", STUDENTS[:1])):
        path = check.path(os.path.join("out", name + ".db"))
        if check.expect(os.path.exists(path), "--into: no %s.db" % name):
            with open(path, "rb") as f:
                check.expect(f.read() == database_image(students), "--into: %s's bytes" % name)
    status, err = check.run(["import", "--into=out", "two.xlsx"])
    check.expect(status == 1 and "out/3A.db exists; --force replaces it" in err,
                 "--into without --force: %d %s" % (status, err))


def refusals():
    """(what, workbook bytes, arguments after the workbook, message)."""
    good = class_rows(STUDENTS)
    many = "".join("<si><t>%d</t></si>" % i for i in range(100001))
    laughs = ('<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa">'
              '<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
              '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>'
              '<sst xmlns="%s"><si><t>&c;</t></si></sst>' % MAIN)
    sheet = "xl/worksheets/sheet1.xml"
    plain = sheet_xml(good, [])
    return [
        ("a grade not whole", workbook([("3A", [HEADER, ["王", "01", 85.5]])]), [],
         '3A!C2: grade 1 "85.5" is not a whole number from 0 to 100'),
        ("a gap in the grades", workbook([("3A", [HEADER, ["王", "01", None, 80]])]), [],
         "3A!D2: grade 2 follows an empty grade cell"),
        ("a name twice", workbook([("3年 A", [HEADER, ["王", "01"], ["王", "02"]])]), [],
         "'3年 A'!A3: the name is already used by the student of '3年 A'!A2"),
        ("an empty ID", workbook([("3A", [HEADER, ["王", None, 80]])]), [], "3A!B2: the ID is empty"),
        ("a cell past the header", workbook([("3A", [HEADER, ["王", "01"] + [1] * 8])]), [],
         "3A!A2: 10 cells where the header has 9"),
        ("no header", workbook([("3A", [["名", "號"]])]), [], "3A!A1: the first row is not the header"),
        ("two sheets for one class", workbook([("3A", good), ("3B", good)]), [],
         "has 2 worksheets; import --into=FOLDER makes a class of each"),
        ("--encoding", workbook([("3A", good)]), ["--encoding=big5"],
         "--encoding is for CSV; a workbook holds Unicode text"),
        ("a device's name as a class", workbook([("3A", good), ("CON", good)]), ["--into"],
         'CON!A1: the class "CON"'),
        ("sheets one but for case", workbook([("ab", good), ("AB", good)]), ["--into"],
         'AB!A1: the sheets "AB" and "ab" differ only in case'),
        ("no ZIP directory", b"PK\x03\x04" + b"\0" * 100, [],
         "the workbook's ZIP directory cannot be read"),
        ("a declared bomb", workbook([("3A", good)], {sheet: plain + " " * (9 << 20)}), [],
         'the workbook\'s part "xl/worksheets/sheet1.xml" unpacks to more than 8388608 bytes'),
        ("a bomb that lies", lying_sizes(workbook([("3A", good)], {sheet: plain + " " * (60 << 20)}),
                                         sheet, 1000), [],
         'the workbook\'s part "xl/worksheets/sheet1.xml" is damaged'),
        ("1 GB of shared strings", workbook([("3A", good)], big=("xl/sharedStrings.xml", 1 << 30)), [],
         'the workbook\'s part "xl/sharedStrings.xml" unpacks to more than 8388608 bytes'),
        ("too many strings", workbook([("3A", good)], {"xl/sharedStrings.xml":
                                                       '<sst xmlns="%s">%s</sst>' % (MAIN, many)}),
         [], "the workbook has more than 100000 shared strings"),
        ("too many parts", workbook([("3A", good)], extra=[("x%d" % i, "") for i in range(1001)]),
         [], "the workbook has more than 1000 parts"),
        ("entities", workbook([("3A", good)], {"xl/sharedStrings.xml": laughs}), [],
         'the workbook\'s part "xl/sharedStrings.xml" declares a document type or entities'),
        ("a row past a class", workbook([("3A", good + [["王", "01"]] * 99)]), [],
         "3A!A102: a cell beyond what a class's sheet can have (101 rows, columns A to Z)"),
        ("a column past a class", workbook([("3A", [HEADER, '<row r="2"><c r="AA2"><v>1</v></c></row>'])]),
         [], "3A!AA2: a cell beyond"),
        ("a far reference", workbook([("3A", [HEADER, '<row r="2"><c r="ZZZZ99999999"/></row>'])]),
         [], 'the sheet "3A" has a cell at "ZZZZ99999999", which is no cell'),
        ("one cell over and over", workbook([("3A", [HEADER, '<row r="2">%s</row>'
                                                     % ('<c r="A2"><v>1</v></c>' * 1000)])]),
         [], "3A!A2: a cell out of order"),
        ("a formula's odd value", workbook([("3A", [HEADER, ["王", "01", ("formula", "1/3", "0.333")]])]),
         [], '3A!C2: grade 1 "0.333" is not a whole number'),
        ("a missing string", workbook([("3A", [HEADER, '<row r="2"><c r="A2" t="s"><v>99</v></c></row>'])]),
         [], "3A!A2: a shared string that the workbook does not have"),
        ("bad XML", workbook([("3A", good)], {sheet: "<worksheet><sheetData>"}), [],
         'the workbook\'s part "xl/worksheets/sheet1.xml" is not well-formed XML (line 1)'),
    ]


def check_refusals(check):
    os.makedirs(check.path("into"), exist_ok=True)
    for what, data, args, message in refusals():
        check.write("in.xlsx", data)
        into = "--into" in args
        args = [a for a in args if a != "--into"]
        command = ["import"] + args + (["--into=into", "in.xlsx"] if into else ["in.xlsx", "new.db"])
        status, err = check.run(command)
        check.expect(status == 1, "%s: status %d: %s" % (what, status, err))
        check.expect(message in err, "%s: said %r, not %r" % (what, err, message))
        check.expect(not os.path.exists(check.path("new.db")) and not os.listdir(check.path("into")),
                     "%s: something was written" % what)


def main():
    tool = os.path.abspath(sys.argv[1])
    runner = sys.argv[2:]
    with tempfile.TemporaryDirectory(prefix="gradebook-xlsx-import.") as work:
        check = Checker(tool, runner, work)
        check_reading(check)
        check_classes(check)
        check_refusals(check)
    if check.failures:
        print("%d failures" % check.failures)
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
