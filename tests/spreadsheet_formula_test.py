#!/usr/bin/env python3
"""Opens gradebook-tool's CSV export in LibreOffice Calc, split on the comma,
on ; and on TAB in turn, and checks that no cell became a formula.

usage: spreadsheet_formula_test.py GRADEBOOK_TOOL
Exit status 77 (skipped) when LibreOffice (soffice) is not installed.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

# Names and IDs that hide a formula behind each place where a spreadsheet
# may start a cell: ; and TAB (split on), LF (a line break the splitter
# does not see quoted), quotes next to them. Big5 bytes; AA 4C is 林.
STUDENTS = [
    (b"X;=1+1", b"A01"),
    (b"Y", b"a;=2+2"),
    (b"-1;+1;@SUM(1)", b'B;"=3+3";z'),
    (b"T\t=4+4", b"\t=5+5"),
    (b"L", b"x\n=6+6"),
    (b'Q";=7+7', b"C"),
    (b"\xaa\x4c;=8+8", b"'=9"),
    (b"=10+10", b"+11"),
    (b"M;;=12+12", b"a\t;-13"),
]

SEPARATORS = {"comma": 44, "semicolon": 59, "tab": 9}


def database_image():
    image = struct.pack("<I", len(STUDENTS))
    for name, student_id in STUDENTS:
        image += struct.pack("<I", len(name)) + name
        image += struct.pack("<I", len(student_id)) + student_id
        image += struct.pack("<Ii", 1, 90)
    return image


def formulas(fods_path):
    with open(fods_path, encoding="utf-8") as f:
        return re.findall(r'table:formula="([^"]*)"', f.read())


def main():
    tool = os.path.abspath(sys.argv[1])
    soffice = shutil.which("soffice")
    if soffice is None:
        print("spreadsheet_formula_test: soffice is not installed "
              "(package libreoffice-calc-nogui); skipped")
        return 77
    failed = False
    with tempfile.TemporaryDirectory(prefix="gradebook-calc.") as work:
        with open(os.path.join(work, "class.db"), "wb") as f:
            f.write(database_image())
        subprocess.run([tool, "export", "--output=export.csv", "class.db"],
                       cwd=work, check=True, timeout=60)
        # A private profile and home, so that no user setting takes part.
        env = dict(os.environ, HOME=work)
        profile = "file://" + os.path.join(work, "profile")
        for what, code in SEPARATORS.items():
            # An unguarded formula, split off the same way: shows that Calc
            # runs formulas here, so that finding none means something.
            separator = chr(code)
            with open(os.path.join(work, "control.csv"), "w", encoding="utf-8") as f:
                f.write("X" + separator + "=1+1\r\n")
            out = os.path.join(work, what)
            subprocess.run([soffice, "--headless", "-env:UserInstallation=" + profile,
                            "--infilter=CSV:%d,34,76,1" % code, "--convert-to", "fods",
                            "--outdir", out, "export.csv", "control.csv"],
                           cwd=work, env=env, check=True, timeout=120,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not formulas(os.path.join(out, "control.fods")):
                print("split on the %s: Calc ran no formula in the control file" % what)
                failed = True
            found = formulas(os.path.join(out, "export.fods"))
            if found:
                print("split on the %s: the export holds formulas %s" % (what, found))
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
