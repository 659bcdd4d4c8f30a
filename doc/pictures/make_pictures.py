#!/usr/bin/env python3
"""Makes the guide's pictures (the README shows one too): a class of 100
students, described with gradebook-tool describe (school, term, subject,
teacher, grade names and weights), its report and its cards printed by
headless Chromium as the browser test prints them, dated DATE so that the
pictures come out the same each time, and the first page of each as PNG
(report.png and card.png beside this script).

usage: doc/pictures/make_pictures.py BUILD_DIR
Needs chromium, poppler-utils and fonts-arphic-uming.
"""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import report_printing  # noqa: E402

# Pixels per inch: an A4 page 595 pixels wide, as wide as the guide's text.
RESOLUTION = 72

# What the class is described with, and the date its pages are printed with.
DETAILS = report_printing.Details("臺北市立木柵國民中學", "114 學年度第一學期", "數學", "王美華",
                                  ["第一次段考", "第二次段考", "期末考", "平時成績"],
                                  [20, 20, 20, 40])
DATE = "2026-09-01"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[1])
    tool = os.path.join(os.path.abspath(sys.argv[1]), "gradebook-tool")
    missing = report_printing.missing_tools()
    if missing:
        sys.exit("make_pictures.py: missing %s" % ", ".join(missing))
    with tempfile.TemporaryDirectory(prefix="gradebook-pictures.") as work:
        database = os.path.join(work, "三年甲班.db")
        with open(database, "wb") as f:
            f.write(report_printing.database_image(
                report_printing.sample_class(100, len(DETAILS.grade_names))))
        report_printing.describe(tool, database, DETAILS)
        for name, options in (("report", []), ("card", ["--cards"])):
            pdf = os.path.join(work, name + ".pdf")
            report_printing.print_report(tool, [database], pdf, options + ["--date=" + DATE])
            png = os.path.join(HERE, name + ".png")
            report_printing.page_png(pdf, 1, png, RESOLUTION)
            print(png)


if __name__ == "__main__":
    main()
