#!/usr/bin/env python3
"""Both interactive programs at Wine's console on a pseudo-terminal, typed to
as a teacher types: open a new file, add 王小明 (A01), give him a 90, show
him, save, quit. The terminal must show the menus and the printout in
Chinese, and the saved file must hold exactly the database written out
below, the name in Big5 whatever the console's code page.

Wine's console takes the terminal over from script(1); with LANG set to
zh_TW.UTF-8 it shows the program's text as UTF-8 there and hands what is
typed to the program in the console's code page. Each answer is typed once
its prompt has been shown, and each session gives up after 15 seconds.

usage: windows_console_session_test.py WINE_RUN GRADEBOOK GRADEBOOK_UTF8
Exit status 77 (skipped) without script(1) (package util-linux) or the
zh_TW.UTF-8 locale.
"""

import os
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

# Each program's session; the two take a few seconds in all.
DEADLINE_SECONDS = 15

# What the program shows, then what is typed once it shows.
SESSION = [
    ("請選擇下列功能：", "1"),
    ("請輸入檔案名稱：", "t.db"),
    ("<t.db>請選擇下列功能：", "1"),
    ("請輸入學生姓名：", "王小明"),
    ("請輸入學生學號：", "A01"),
    ("<t.db>請選擇下列功能：", "2"),
    ("請輸入學生姓名：", "王小明"),
    ("請輸入一成績：", "90"),
    ("<t.db>請選擇下列功能：", "3"),
    ("請輸入學生姓名：", "王小明"),
    (">>姓名：王小明\n>>學號：A01\n>>成績：90\n>>平均成績是：90\n", None),
    ("<t.db>請選擇下列功能：", "7"),
    ("---\n請選擇下列功能：", "2"),
]

# 王小明 in Big5, as the file keeps it.
NAME_BIG5 = b"\xa4\xfd\xa4\x70\xa9\xfa"


def le32(value):
    return struct.pack("<I", value)


def field(data):
    return le32(len(data)) + data


# One student: the count, then name, ID and grades, each after its length.
EXPECTED_FILE = le32(1) + field(NAME_BIG5) + field(b"A01") + le32(1) + le32(90)

# The console's cursor and colour escapes; its lines end in CR CR LF, and
# spaces at a line's end are not drawn.
ESCAPE = re.compile(r"\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[@-Z\\-_])")


def shown(raw):
    """The text the terminal shows: no escapes, no CR, no spaces at line ends."""
    text = ESCAPE.sub("", raw.decode("utf-8", "replace")).replace("\r", "")
    return re.sub(" +\n", "\n", text)


class Console:
    """A program at Wine's console on the pseudo-terminal of script(1)."""

    def __init__(self, wine_run, program, folder, deadline):
        env = dict(os.environ, LANG="zh_TW.UTF-8", SHELL="/bin/sh")
        env.pop("LC_ALL", None)
        # The terminal starts raw, as Wine's console sets it later (after
        # the first menu may already show): a line typed before then ends
        # in CR, not in a cooked terminal's LF, which Wine shows as ^J.
        command = f"stty raw -echo && exec {shlex.quote(wine_run)} {shlex.quote(program)}"
        self.deadline = deadline
        self.raw = b""
        self.seen = 0
        self.process = subprocess.Popen(
            ["script", "-qefc", command, "/dev/null"],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            cwd=folder,
            env=env,
            start_new_session=True,
        )

    def _read(self, seconds):
        """Takes what the terminal shows within `seconds`; False at its end."""
        ready, _, _ = select.select([self.process.stdout], [], [], max(seconds, 0))
        if not ready:
            return True
        chunk = os.read(self.process.stdout.fileno(), 65536)
        self.raw += chunk
        return bool(chunk)

    def wait_for(self, text):
        """Waits until `text` shows after what was waited for before."""
        while True:
            at = shown(self.raw).find(text, self.seen)
            if at >= 0:
                self.seen = at + len(text)
                return True
            left = self.deadline - time.monotonic()
            if left <= 0 or not self._read(min(left, 0.5)):
                return False

    def type(self, line):
        """Types `line` and Enter; a program already ended shows no next prompt."""
        try:
            self.process.stdin.write(line.encode("utf-8") + b"\r")
            self.process.stdin.flush()
        except BrokenPipeError:
            pass

    def finish(self):
        """Waits for the program to end; its exit status, None past the deadline."""
        while self._read(min(self.deadline - time.monotonic(), 0.5)):
            if time.monotonic() >= self.deadline:
                return None
        try:
            return self.process.wait(max(self.deadline - time.monotonic(), 0))
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        """Ends script(1), which ends the program, if either is still running."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()


def run_session(wine_run, program, deadline):
    """Types the session at `program`; a list of what went wrong."""
    name = os.path.basename(program)
    problems = []
    with tempfile.TemporaryDirectory(prefix="gradebook-console.") as folder:
        console = Console(wine_run, program, folder, deadline)
        try:
            for prompt, answer in SESSION:
                if not console.wait_for(prompt):
                    problems.append(f"{name}: the console never showed {prompt!r}")
                    break
                if answer is not None:
                    console.type(answer)
            else:
                status = console.finish()
                if status != 0:
                    problems.append(f"{name}: ended with status {status} (None: still running)")
        finally:
            console.stop()
        text = shown(console.raw)
        for wanted in ("請選擇下列功能", "王小明"):
            if wanted not in text:
                problems.append(f"{name}: the console does not show {wanted}")
        saved = os.path.join(folder, "t.db")
        if not os.path.exists(saved):
            problems.append(f"{name}: no t.db saved")
        else:
            with open(saved, "rb") as file:
                data = file.read()
            if data != EXPECTED_FILE:
                problems.append(f"{name}: t.db holds {data.hex(' ')}, not {EXPECTED_FILE.hex(' ')}")
        if problems:
            problems.append(f"{name}: what the terminal showed:\n{text}")
    return problems


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: windows_console_session_test.py WINE_RUN GRADEBOOK GRADEBOOK_UTF8")
    if "王小明".encode("big5") != NAME_BIG5:
        sys.exit("windows_console_session_test: the Big5 of 王小明 is written wrong here")
    if shutil.which("script") is None:
        print("windows_console_session_test: no script(1) (package util-linux); skipped")
        return 77
    try:
        locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout
    except OSError:
        locales = ""
    if not re.search(r"(?im)^zh_TW\.utf-?8$", locales):
        print("windows_console_session_test: no zh_TW.UTF-8 locale for Wine's console; skipped")
        return 77
    problems = []
    wine_run = os.path.abspath(sys.argv[1])
    for program in sys.argv[2:]:
        deadline = time.monotonic() + DEADLINE_SECONDS
        problems += run_session(wine_run, os.path.abspath(program), deadline)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
