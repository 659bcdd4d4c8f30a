#!/usr/bin/env python3
"""Makes the README's picture of gradebook.exe in a console window
(console.png beside this script): Wine's console on a display of its own, a
class of six opened and listed with choice 6, as a teacher would see it.

usage: doc/pictures/make_console_picture.py WINDOWS_BUILD_DIR
The Windows build must be made (cmake --build --preset windows). Needs wine,
Xvfb, xdotool, ImageMagick and fonts-arphic-uming. The build's Wine folder
is made for the picture and removed after it, as the tests do.
"""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "..", "tests")
sys.path.insert(0, TESTS)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import report_printing  # noqa: E402
import wine_console_window  # noqa: E402
from wine_console_window import ConsoleWindow, program_running, wait_until  # noqa: E402

# The class listed, and what is typed at the first menus: open it, list it.
CLASS_SIZE = 3
ANSWERS = ["1", "3A.db", "6"]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[1])
    build = os.path.abspath(sys.argv[1])
    missing = wine_console_window.missing_tools()
    if missing:
        sys.exit("make_console_picture.py: missing %s" % ", ".join(missing))
    wine_run = os.path.join(build, "wine-run")
    prefix = os.path.join(build, "wine-prefix")
    program = os.path.join(build, "gradebook.exe")
    keeper = os.path.join(build, "tests", "console_keeper.exe")
    session = ["sh", os.path.join(TESTS, "wine_session.sh")]
    subprocess.run(session + ["start", prefix, wine_run], check=True)
    try:
        with tempfile.TemporaryDirectory(prefix="gradebook-picture.") as folder:
            with open(os.path.join(folder, "3A.db"), "wb") as file:
                file.write(report_printing.database_image(report_printing.sample_class(CLASS_SIZE)))
            window = ConsoleWindow(wine_run, keeper, folder)
            try:
                window.type("cls")
                if not window.start(program):
                    sys.exit("make_console_picture.py: gradebook.exe did not start")
                for answer in ANSWERS:
                    window.type(answer)
                    time.sleep(0.5)
                png = os.path.join(HERE, "console.png")
                window.picture(png)
                print(png)
                window.type("8")
                wait_until(lambda: not program_running(program), 10)
            finally:
                window.close()
    finally:
        subprocess.run(session + ["stop", prefix, wine_run], check=False)


if __name__ == "__main__":
    main()
