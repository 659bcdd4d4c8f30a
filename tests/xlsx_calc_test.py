#!/usr/bin/env python3
"""Opens gradebook-tool's workbook (export --format=xlsx) in LibreOffice Calc,
headless, and reads what Calc made of it (saved as flat ODS): each class's
sheet by name, the Chinese names and the IDs with their leading zeros as
text, the grades and averages as numbers, and no formula anywhere.

usage: xlsx_calc_test.py GRADEBOOK_TOOL
Exit status 77 (skipped) when LibreOffice (soffice) is not installed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from database_images import database_image  # noqa: E402

TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"

# name, ID, grades; and the row Calc must show: text, text, numbers.
STUDENTS = [
    ("林小明", "0301", [90, 75]),
    ("=1+1", "007", []),
    ("許功蓋", "A03", [100, 0, 59]),
]
ROWS = [
    [("string", "林小明"), ("string", "0301"), ("float", "90"), ("float", "75"),
     None, None, None, None, ("float", "83")],
    [("string", "=1+1"), ("string", "007")] + [None] * 7,
    [("string", "許功蓋"), ("string", "A03"), ("float", "100"), ("float", "0"), ("float", "59"),
     None, None, None, ("float", "53")],
]
CLASSES = {"3A": "3A", "三年甲班": "三年甲班"}


def cell_value(cell):
    kind = cell.get(OFFICE + "value-type")
    if kind is None:
        return None
    if kind == "float":
        return (kind, cell.get(OFFICE + "value"))
    return (kind, "".join("".join(p.itertext()) for p in cell.iter(TEXT + "p")))


def tables(fods_path):
    """Each sheet's rows of cells, by the sheet's name; and the formulas."""
    root = ET.parse(fods_path).getroot()
    found = {}
    formulas = []
    for table in root.iter(TABLE + "table"):
        rows = []
        for row in table.iter(TABLE + "table-row"):
            cells = []
            for cell in row.iter(TABLE + "table-cell"):
                if cell.get(TABLE + "formula") is not None:
                    formulas.append(cell.get(TABLE + "formula"))
                repeat = int(cell.get(TABLE + "number-columns-repeated", "1"))
                cells.extend([cell_value(cell)] * min(repeat, 20))
            rows.append(cells[:9] + [None] * (9 - len(cells[:9])))
        found[table.get(TABLE + "name")] = rows
    return found, formulas


def main():
    tool = os.path.abspath(sys.argv[1])
    soffice = shutil.which("soffice")
    if soffice is None:
        print("xlsx_calc_test: soffice is not installed (package libreoffice-calc-nogui); skipped")
        return 77
    failed = False
    with tempfile.TemporaryDirectory(prefix="gradebook-calc-xlsx.") as work:
        files = []
        for name in CLASSES:
            files.append(name + ".db")
            with open(os.path.join(work, files[-1]), "wb") as f:
                f.write(database_image(STUDENTS))
        subprocess.run([tool, "export", "--format=xlsx", "--output=export.xlsx"] + files,
                       cwd=work, check=True, timeout=60)
        # A private profile and home, so that no user setting takes part.
        env = dict(os.environ, HOME=work)
        profile = "file://" + os.path.join(work, "profile")
        subprocess.run([soffice, "--headless", "-env:UserInstallation=" + profile,
                        "--convert-to", "fods", "--outdir", "out", "export.xlsx"],
                       cwd=work, env=env, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found, formulas = tables(os.path.join(work, "out", "export.fods"))
        if list(found) != list(CLASSES.values()):
            print("Calc shows the sheets %r, not %r" % (list(found), list(CLASSES.values())))
            failed = True
        if formulas:
            print("Calc found formulas: %r" % formulas)
            failed = True
        for sheet, rows in found.items():
            header = rows[0] if rows else []
            if not header or header[0] != ("string", "姓名") or header[8] != ("string", "平均成績"):
                print("%s: the header is %r" % (sheet, header))
                failed = True
            for want, got in zip(ROWS, rows[1:]):
                if got != want:
                    print("%s: Calc shows the row\n  %r\nnot\n  %r" % (sheet, got, want))
                    failed = True
            if len(rows) < 1 + len(ROWS):
                print("%s: only %d rows" % (sheet, len(rows)))
                failed = True
    print("1 failed" if failed else "all passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
