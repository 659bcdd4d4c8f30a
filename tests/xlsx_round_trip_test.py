#!/usr/bin/env python3
"""A workbook that gradebook-tool exports, edited or saved again by real
spreadsheet programs, imports back to the database byte for byte: a grade
changed and a student's grade added with openpyxl (Debian's
python3-openpyxl), and the workbook converted to xlsx by LibreOffice
headless. Classes with details have their grades taken by name.

usage: xlsx_round_trip_test.py GRADEBOOK_TOOL
Exit status 77 (skipped) when neither openpyxl nor LibreOffice is there.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from database_images import database_image  # noqa: E402

# name, ID (stored in Big5), grades
STUDENTS = [
    ("王小明", "0301", [90, 75]),
    ("=1+1", "A02", []),
    ("許功蓋", "007", [100, 0, 1, 2, 3, 4]),
]


def openpyxl_module():
    try:
        import openpyxl
    except ImportError:
        # Debian's python3-openpyxl, pure Python, under another Python 3.
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import openpyxl
        except ImportError:
            return None
    return openpyxl


def run(tool, work, *args):
    env = dict(os.environ, LANGUAGE="", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return subprocess.run([tool] + list(args), cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)


def imports_to(tool, work, workbook, expected, what):
    database = os.path.join(work, "back.db")
    if os.path.exists(database):
        os.unlink(database)
    result = run(tool, work, "import", workbook, "back.db")
    if result.returncode != 0:
        print("FAILED: %s: import: %d %s" % (what, result.returncode, result.stderr.decode()))
        return False
    with open(database, "rb") as f:
        if f.read() != expected:
            print("FAILED: %s: not the expected database bytes" % what)
            return False
    return True


def main():
    tool = os.path.abspath(sys.argv[1])
    openpyxl = openpyxl_module()
    soffice = shutil.which("soffice")
    if openpyxl is None and soffice is None:
        print("neither openpyxl (python3-openpyxl) nor soffice (libreoffice-calc-nogui); skipped")
        return 77
    ok = True
    with tempfile.TemporaryDirectory(prefix="gradebook-xlsx-round.") as work:
        for details in ("", "grades = 段考一, 段考二, 期末考\nweights = 1, 1, 2\n"):
            with open(os.path.join(work, "3A.db"), "wb") as f:
                f.write(database_image(STUDENTS))
            details_file = os.path.join(work, "3A.details.txt")
            if details:
                with open(details_file, "w", encoding="utf-8") as f:
                    f.write(details)
            elif os.path.exists(details_file):
                os.unlink(details_file)
            # The details sit beside the database being made as well.
            if details:
                shutil.copy(details_file, os.path.join(work, "back.details.txt"))
            what = "with details" if details else "without details"
            exported = run(tool, work, "export", "--format=xlsx", "--output=3A.xlsx", "3A.db")
            if exported.returncode != 0:
                print("FAILED: export: %s" % exported.stderr.decode())
                return 1
            ok &= imports_to(tool, work, "3A.xlsx", database_image(STUDENTS), "as exported " + what)

            if openpyxl is not None:
                book = openpyxl.load_workbook(os.path.join(work, "3A.xlsx"))
                sheet = book["3A"]
                sheet["D2"] = 80  # 王小明's second grade, 75 before
                sheet["C3"] = 66  # =1+1's first grade, none before
                book.save(os.path.join(work, "edited.xlsx"))
                edited = [("王小明", "0301", [90, 80]), ("=1+1", "A02", [66]), STUDENTS[2]]
                ok &= imports_to(tool, work, "edited.xlsx", database_image(edited),
                                 "edited by openpyxl " + what)
            if soffice is not None:
                env = dict(os.environ, HOME=work)
                profile = "file://" + os.path.join(work, "profile")
                subprocess.run([soffice, "--headless", "-env:UserInstallation=" + profile,
                                "--convert-to", "xlsx", "--outdir", "calc", "3A.xlsx"],
                               cwd=work, env=env, check=True, timeout=120,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                ok &= imports_to(tool, work, os.path.join("calc", "3A.xlsx"),
                                 database_image(STUDENTS), "saved by LibreOffice " + what)
            if details:
                os.unlink(os.path.join(work, "back.details.txt"))
    print("all passed" if ok else "failed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
