#!/usr/bin/env python3
"""Takes gradebook-tool's CSV export through LibreOffice Calc as the manual
says to (opened with --infilter=CSV:44,34,76,1, saved as xlsx or ods, then
saved as CSV with the UTF-8 filter), imports it back over the database,
and checks which damage remains: the Chinese names come back byte for
byte, the IDs lose their leading zeros and import warns of each by line
(status 3). Opened with the ID column as Text (CSV:44,34,76,1,2/2), the
import gives back the very file. Saved with Calc's default CSV filter, the
Chinese becomes "?" and import refuses it with the hint.

usage: spreadsheet_csv_calc_test.py GRADEBOOK_TOOL
Exit status 77 (skipped) when LibreOffice (soffice) is not installed.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HEADER = "姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績\r\n"
CLASS = HEADER + "林小明,0301,90,85,,,,,88\r\n王大同,0302,70,,,,,,70\r\n許功蓋,A0303,,,,,,,\r\n"
# The students whose IDs a spreadsheet takes for numbers, by line.
LOST = {2: ("0301", "301"), 3: ("0302", "302")}

OPEN_UTF8 = "CSV:44,34,76,1"
OPEN_ID_AS_TEXT = "CSV:44,34,76,1,2/2"
SAVE_UTF8 = "csv:Text - txt - csv (StarCalc):44,34,76,1"


class Calc:
    def __init__(self, soffice, work):
        self.soffice = soffice
        self.work = work
        # A private profile and home, so that no user setting takes part.
        self.env = dict(os.environ, HOME=work)
        self.profile = "file://" + os.path.join(work, "profile")

    def convert(self, source, to, folder, infilter=None):
        """Converts the file into `folder` and gives the new file's path."""
        args = [self.soffice, "--headless", "-env:UserInstallation=" + self.profile]
        if infilter:
            args.append("--infilter=" + infilter)
        args += ["--convert-to", to, "--outdir", folder, source]
        subprocess.run(args, cwd=self.work, env=self.env, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stem = os.path.splitext(os.path.basename(source))[0]
        return os.path.join(folder, stem + "." + to.split(":")[0])


def run(tool, work, *args):
    return subprocess.run([tool, *args], cwd=work, capture_output=True, timeout=60)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    tool = os.path.abspath(sys.argv[1])
    soffice = shutil.which("soffice")
    if soffice is None:
        print("spreadsheet_csv_calc_test: soffice is not installed "
              "(package libreoffice-calc-nogui); skipped")
        return 77
    problems = []
    with tempfile.TemporaryDirectory(prefix="gradebook-calc-csv.") as work:
        with open(os.path.join(work, "class.csv"), "w", encoding="utf-8", newline="") as f:
            f.write(CLASS)
        run(tool, work, "import", "class.csv", "class.db").check_returncode()
        run(tool, work, "export", "--output=export.csv", "class.db").check_returncode()
        original = read(os.path.join(work, "class.db"))
        calc = Calc(soffice, work)

        for kind in ("xlsx", "ods"):
            folder = os.path.join(work, kind)
            sheet = calc.convert("export.csv", kind, folder, OPEN_UTF8)
            csv = calc.convert(sheet, SAVE_UTF8, os.path.join(folder, "csv"))
            shutil.copy(os.path.join(work, "class.db"), os.path.join(folder, "class.db"))
            result = run(tool, folder, "import", "--force", csv, "class.db")
            err = result.stderr.decode("utf-8", "replace")
            if result.returncode != 3:
                problems.append("%s: import gave %d, not 3 (warned): %s"
                                % (kind, result.returncode, err))
            for line, (was, now) in LOST.items():
                warning = ':%d: the ID "%s" is "%s" in class.db without its leading zeros' % (
                    line, now, was)
                if warning not in err:
                    problems.append("%s: no warning %r in %r" % (kind, warning, err))
            # Back out, the names, the grades and the ID without zeros are
            # those of the class, the lost zeros alone aside.
            back = run(tool, folder, "export", "class.db").stdout.decode("utf-8")
            expected = CLASS.replace(",0301,", ",301,").replace(",0302,", ",302,")
            if back != expected:
                problems.append("%s: the class came back as %r" % (kind, back))

        # The ID column opened as Text: nothing lost, the very same file.
        folder = os.path.join(work, "text-ids")
        sheet = calc.convert("export.csv", "xlsx", folder, OPEN_ID_AS_TEXT)
        csv = calc.convert(sheet, SAVE_UTF8, os.path.join(folder, "csv"))
        result = run(tool, folder, "import", csv, "class.db")
        if result.returncode != 0 or result.stderr:
            problems.append("IDs as text: import gave %d: %r" % (result.returncode, result.stderr))
        elif read(os.path.join(folder, "class.db")) != original:
            problems.append("IDs as text: the database is not the original")

        # Calc's CSV filter as it comes, without the UTF-8 setting: "?".
        folder = os.path.join(work, "default")
        sheet = calc.convert("export.csv", "xlsx", folder, OPEN_UTF8)
        csv = calc.convert(sheet, "csv", os.path.join(folder, "csv"))
        if "??,??," not in read(csv).decode("utf-8", "replace"):
            problems.append("Calc's default CSV export kept the Chinese; nothing to hint at")
        result = run(tool, folder, "import", csv, "class.db")
        err = result.stderr.decode("utf-8", "replace")
        if result.returncode != 1 or 'the header holds "?"' not in err \
                or "save the CSV from the spreadsheet as UTF-8" not in err:
            problems.append("default CSV export: import gave %d: %s" % (result.returncode, err))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
