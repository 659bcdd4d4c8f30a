#!/usr/bin/env python3
"""Makes the guide's pictures (the README shows one too): a class of 100
students, its report and its cards printed by headless Chromium as the
browser test prints them, and the first page of each as PNG (report.png and
card.png beside this script).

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
            f.write(report_printing.database_image(report_printing.sample_class(100)))
        for name, cards in (("report", False), ("card", True)):
            pdf = os.path.join(work, name + ".pdf")
            report_printing.print_report(tool, [database], pdf, cards=cards)
            png = os.path.join(HERE, name + ".png")
            report_printing.page_png(pdf, 1, png, RESOLUTION)
            print(png)


if __name__ == "__main__":
    main()
