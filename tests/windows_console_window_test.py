#!/usr/bin/env python3
"""Both interactive programs in a real console window of Wine's, typed to
by xdotool: each is ended at its first menu by its quit choice, by Ctrl+Z
then Enter, and by Ctrl+C. Each must end, and the console must then have
the code page it had before the program started (850 here, which neither
program uses), as chcp tells on a `cmd /c` line in the same console.

usage: windows_console_window_test.py WINE_RUN CONSOLE_KEEPER GRADEBOOK GRADEBOOK_UTF8
Exit status 77 (skipped) without Xvfb (package xvfb), xdotool or
ImageMagick's import.
"""

import os
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import wine_console_window  # noqa: E402
from wine_console_window import ConsoleWindow, wait_until, program_running  # noqa: E402

# A code page that neither program sets, set before each start.
BEFORE = 850

# Ctrl+C ends cmd too, and the keeper starts it again: what is typed
# waits for the prompt.
AFTER_END_SECONDS = 2

# How each is ended at its first menu: what is typed, then keys pressed.
ENDINGS = [
    ("its quit choice", "2", ()),
    ("Ctrl+Z then Enter", None, ("ctrl+z", "Return")),
    ("Ctrl+C", None, ("ctrl+c",)),
]


def end_once(window, program, ending):
    """Starts `program`, ends it one way; what went wrong, or None."""
    name = os.path.basename(program)
    what, line, keys = ending
    if not window.set_code_page(BEFORE):
        return f"{name}, {what}: chcp {BEFORE} did not take before the start"
    if not window.start(program):
        return f"{name}, {what}: did not start"
    if line is not None:
        window.type(line)
    if keys:
        window.key(*keys)
    if not wait_until(lambda: not program_running(program), 15):
        return f"{name}, {what}: still running 15 seconds later"
    time.sleep(AFTER_END_SECONDS)
    after = window.code_page()
    if after != BEFORE:
        return f"{name}, {what}: the console's code page is {after} afterwards, not {BEFORE}"
    return None


def main():
    if len(sys.argv) != 5:
        sys.exit(
            "usage: windows_console_window_test.py WINE_RUN CONSOLE_KEEPER GRADEBOOK GRADEBOOK_UTF8"
        )
    missing = wine_console_window.missing_tools()
    if missing:
        print(f"windows_console_window_test: no {', '.join(missing)}; skipped")
        return 77
    wine_run, keeper, *programs = sys.argv[1:]
    problems = []
    with tempfile.TemporaryDirectory(prefix="gradebook-window.") as folder:
        window = ConsoleWindow(wine_run, keeper, folder)
        try:
            for program in programs:
                for ending in ENDINGS:
                    problem = end_once(window, program, ending)
                    if problem:
                        problems.append(problem)
                        # A program left running would take the next lines.
                        if program_running(program):
                            break
            if problems:
                window.picture(os.path.join(os.getcwd(), "console-window-failed.png"))
        finally:
            window.close()
    for problem in problems:
        print(problem)
    if problems:
        print("the window at the end: console-window-failed.png in the test's folder")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
