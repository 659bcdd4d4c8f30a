#!/usr/bin/env python3
"""gradebook-tool enter, run as a teacher runs it: answers piped in, one
line per student, each case's saved file compared byte for byte with a
database written out here by hand; a file changed by someone else while the
answers are typed; and (on Linux) a session on a pseudo-terminal in
canonical mode, where Backspace over a Chinese character must take the
whole character off the line, and Ctrl+C must leave the file as it was.

usage: tool_enter_test.py [--pipes-only] TOOL...
       tool_enter_test.py --wine-console WINE_RUN TOOL_EXE
TOOL is the command that runs gradebook-tool: its path, or a Wine runner
and the path of gradebook-tool.exe (--pipes-only: no pseudo-terminal).
--wine-console types at gradebook-tool.exe at Wine's console on a
pseudo-terminal (script(1)), at code pages 950 and 437; exit status 77
(skipped) without script(1) or the zh_TW.UTF-8 locale that it needs.
"""

import fcntl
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
import termios
import time

DEADLINE_SECONDS = 20
# Linux's UTF-8 erase mode, which some Pythons lack by name.
IUTF8 = getattr(termios, "IUTF8", 0o40000)


def iconv_big5(text):
    """The CP950 (Big5) bytes of a text, by iconv(1), as the files hold it."""
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP950"], input=text.encode(),
                          stdout=subprocess.PIPE, check=True).stdout


# The class's names in Big5, checked against iconv below.
WANG = b"\xa4\xfd\xa4\x70\xa9\xfa"  # 王小明
LIN = b"\xaa\x4c"  # 林
XU = b"\xb3\x5c\xa5\x5c\xbb\x5c"  # 許功蓋 (second bytes 0x5C)


def le32(value):
    return struct.pack("<i", value)


def record(name, student_id, grades):
    """A student record: name, ID, grade count, grades; each text after its length."""
    data = le32(len(name)) + name + le32(len(student_id)) + student_id
    return data + le32(len(grades)) + b"".join(le32(g) for g in grades)


def database(students):
    return le32(len(students)) + b"".join(record(*s) for s in students)


# The class in its file's order: one with a grade, one with all six, one
# with none. By ID the order is 林, 許功蓋, 王小明.
def class_of(wang, lin, xu):
    return database([(WANG, b"A0103", wang), (LIN, b"A0101", lin), (XU, b"A0102", xu)])


START = class_of([70], [1, 2, 3, 4, 5, 6], [])

WANG_PROMPT = "1/3 王小明 (A0103) 成績2: "
XU_PROMPT = "3/3 許功蓋 (A0102) 成績1: "
FULL_NOTE = "2/3 林 (A0101) has 6 grades already: skipped\n"
REFUSAL = "a grade is a whole number from 0 to 100, or an empty line to skip the student\n"
NOT_WRITTEN = "the input ended before saving; class.db was not written"

# (what, input, exit status, file after, texts the messages must hold,
#  how many times the refusal shows, and optionally the options and the
#  class's details file)
CASES = [
    ("good answers", b"85\n90\ny\n", 0, class_of([70, 85], [1, 2, 3, 4, 5, 6], [90]),
     [WANG_PROMPT + "\n" + FULL_NOTE + XU_PROMPT + "\n2 grades to add.\nSave? (y/n) \n",
      "gradebook-tool: class.db saved\n"], 0),
    ("refused answers asked again",
     b"85.5\n08 5\nabc\n101\n-1\n-0\n+5\n 85\n85 \n\xe7\x8e85\n" + b"0" * 300 + b"85\n85\n100\ny\n",
     0, class_of([70, 85], [1, 2, 3, 4, 5, 6], [100]),
     [(WANG_PROMPT + "\n" + REFUSAL) * 11 + WANG_PROMPT + "\n" + FULL_NOTE], 11),
    ("empty line skips, CR LF, leading zero, the lowest grade", b"\r\n0\r\ny\r\n", 0,
     class_of([70], [1, 2, 3, 4, 5, 6], [0]), ["1 grade to add."], 0),
    ("leading zeros", b"085\n\ny\n", 0, class_of([70, 85], [1, 2, 3, 4, 5, 6], []), [], 0),
    ("n at the end", b"85\n90\nn\n", 1, START, ["gradebook-tool: class.db was not written\n"], 0),
    ("neither y nor n asked again", b"85\n90\nyes\nY\ny", 0,
     class_of([70, 85], [1, 2, 3, 4, 5, 6], [90]), ["Save? (y/n) \nanswer y or n\n" * 2], 0),
    ("input ends before the question", b"85\n", 1, START, [NOT_WRITTEN], 0),
    ("input ends at the question", b"85\n90\n", 1, START, ["Save? (y/n) \n" + "gradebook-tool: " +
                                                            NOT_WRITTEN], 0),
    ("nothing entered: no question", b"\n\n", 0, START,
     ["gradebook-tool: no grade was entered; class.db was not changed\n"], 0),
    ("by ID", b"1\n2\ny\n", 0, class_of([70, 2], [1, 2, 3, 4, 5, 6], [1]),
     [FULL_NOTE + XU_PROMPT + "\n" + WANG_PROMPT + "\n"], 0, ["--order=id"]),
    ("the grades named by the class's details", b"85\n90\ny\n", 0,
     class_of([70, 85], [1, 2, 3, 4, 5, 6], [90]),
     ["1/3 王小明 (A0103) 期中考: \n", "3/3 許功蓋 (A0102) 段考一: \n"], 0, [],
     "grades = 段考一, 期中考\n".encode()),
]


def run(tool, folder, args, data):
    result = subprocess.run(tool + ["enter"] + args + ["class.db"], cwd=folder, input=data,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=DEADLINE_SECONDS, check=False)
    return result.returncode, result.stdout, result.stderr.decode("utf-8", "replace")


def check(failures, what, condition, detail):
    if not condition:
        failures.append(f"{what}: {detail}")


def piped_cases(tool, failures):
    for case in CASES:
        what, data, status, after, texts, refusals = case[:6]
        args = case[6] if len(case) > 6 else []
        details = case[7] if len(case) > 7 else None
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "class.db")
            with open(path, "wb") as out:
                out.write(START)
            if details is not None:
                with open(os.path.join(folder, "class.details.txt"), "wb") as out:
                    out.write(details)
            code, out, err = run(tool, folder, args, data)
            with open(path, "rb") as saved:
                got = saved.read()
            check(failures, what, code == status, f"exit status {code}, not {status}\n{err}")
            check(failures, what, got == after, f"the file holds {got!r}")
            check(failures, what, out == b"", f"standard output {out!r}")
            for text in texts:
                check(failures, what, text in err, f"no {text!r} in:\n{err}")
            check(failures, what, err.count(REFUSAL) == refusals,
                  f"{err.count(REFUSAL)} refusals, not {refusals}:\n{err}")


def changed_meanwhile(tool, failures):
    """Another program replaces the file while the answers are typed: the
    save is refused and the other program's file stays."""
    what = "file changed meanwhile"
    theirs = class_of([70], [1, 2, 3, 4, 5, 6], [55])
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "class.db")
        with open(path, "wb") as out:
            out.write(START)
        child = subprocess.Popen(tool + ["enter", "class.db"], cwd=folder, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        child.stdin.write(b"85\n90\n")
        child.stdin.flush()
        err = b""
        end = time.monotonic() + DEADLINE_SECONDS
        while b"Save? (y/n) " not in err and time.monotonic() < end:
            ready, _, _ = select.select([child.stderr], [], [], 0.5)
            if ready:
                err += os.read(child.stderr.fileno(), 4096)
        with open(path + ".new", "wb") as out:
            out.write(theirs)
        os.rename(path + ".new", path)
        _, rest = child.communicate(b"y\n", timeout=DEADLINE_SECONDS)
        err = (err + rest).decode("utf-8", "replace")
        with open(path, "rb") as saved:
            got = saved.read()
        check(failures, what, child.returncode == 2, f"exit status {child.returncode}\n{err}")
        check(failures, what, got == theirs, f"the file holds {got!r}")
        check(failures, what, "class.db was changed by another program since it was read; "
              "nothing was written" in err, err)


class Terminal:
    """The tool with a pseudo-terminal as its controlling terminal and its
    three standard streams: canonical mode with echo, IUTF8 off."""

    def __init__(self, tool, folder):
        self.master, slave = os.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[0] &= ~IUTF8
        attributes[3] |= termios.ICANON | termios.ECHO | termios.ECHOE | termios.ISIG
        termios.tcsetattr(slave, termios.TCSANOW, attributes)

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.child = subprocess.Popen(tool + ["enter", "class.db"], cwd=folder, stdin=slave,
                                      stdout=slave, stderr=slave, preexec_fn=controlling_terminal)
        os.close(slave)
        self.screen = b""

    def wait_for(self, text):
        wanted = text.encode()
        end = time.monotonic() + DEADLINE_SECONDS
        while wanted not in self.screen:
            left = end - time.monotonic()
            ready, _, _ = select.select([self.master], [], [], max(left, 0))
            if not ready:
                return False
            try:
                self.screen += os.read(self.master, 4096)
            except OSError:
                return False
        self.screen = self.screen[self.screen.index(wanted) + len(wanted):]
        return True

    def type(self, keys):
        os.write(self.master, keys)

    def iutf8(self):
        return bool(termios.tcgetattr(self.master)[0] & IUTF8)

    def finish(self):
        """The exit status, and all that was shown since the last wait."""
        end = time.monotonic() + DEADLINE_SECONDS
        while time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    chunk = b""
                self.screen += chunk
                if chunk:
                    continue
            if self.child.poll() is not None:
                break
        if self.child.poll() is None:
            self.child.kill()
        status = self.child.wait()
        return status, self.screen.decode("utf-8", "replace")

    def close(self):
        os.close(self.master)


def at_terminal(tool, failures, keys_after_prompt, status_wanted, after, shown):
    what = f"at a terminal, typed {keys_after_prompt!r}"
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "class.db")
        with open(path, "wb") as out:
            out.write(START)
        terminal = Terminal(tool, folder)
        try:
            if not terminal.wait_for(WANG_PROMPT):
                failures.append(f"{what}: never asked\n{terminal.screen!r}")
                return
            check(failures, what, terminal.iutf8(), "IUTF8 is off while asking")
            for keys in keys_after_prompt:
                terminal.type(keys)
                time.sleep(0.05)
            status, screen = terminal.finish()
            check(failures, what, not terminal.iutf8(), "IUTF8 was left on")
        finally:
            terminal.close()
        with open(path, "rb") as saved:
            got = saved.read()
        check(failures, what, status == status_wanted, f"exit status {status}\n{screen}")
        check(failures, what, got == after, f"the file holds {got!r}\n{screen}")
        check(failures, what, REFUSAL.strip() not in screen, f"an answer refused:\n{screen}")
        check(failures, what, shown in screen, f"no {shown!r} in:\n{screen}")


# The console's cursor and colour escapes.
ESCAPE = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[@-Z\\-_])")


def at_wine_console(wine_run, tool, page, failures):
    """gradebook-tool.exe at Wine's console, on the pseudo-terminal of
    script(1), at code page `page`: the console's own line editing takes
    Backspace over 王 off, and the answers come as characters."""
    what = f"at Wine's console, code page {page}"
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "class.db")
        with open(path, "wb") as out:
            out.write(START)
        env = dict(os.environ, LANG="zh_TW.UTF-8", SHELL="/bin/sh")
        env.pop("LC_ALL", None)
        # Raw before Wine starts, as Wine's console sets it later: Enter is CR.
        command = (f"stty raw -echo && exec {shlex.quote(wine_run)} cmd /c "
                   f"'chcp {page} >nul & {tool} enter class.db'")
        child = subprocess.Popen(["script", "-qefc", command, "/dev/null"], cwd=folder, env=env,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        screen = b""
        end = time.monotonic() + 60

        def wait_for(text):
            nonlocal screen
            while text.encode() not in ESCAPE.sub(b"", screen).replace(b"\r", b""):
                ready, _, _ = select.select([child.stdout], [], [], 0.5)
                if time.monotonic() > end:
                    return False
                if ready:
                    chunk = os.read(child.stdout.fileno(), 65536)
                    if not chunk:
                        return False
                    screen += chunk
            screen = b""
            return True

        steps = [("王小明 (A0103) 成績2", "王\x7f85\r"), ("許功蓋 (A0102) 成績1", "90\r"),
                 ("(y/n)", "y\r")]
        for prompt, keys in steps:
            if not wait_for(prompt):
                failures.append(f"{what}: never showed {prompt}: {screen!r}")
                break
            child.stdin.write(keys.encode())
            child.stdin.flush()
        try:
            child.communicate(timeout=max(end - time.monotonic(), 1))
        except subprocess.TimeoutExpired:
            child.kill()
            child.communicate()
        with open(path, "rb") as saved:
            got = saved.read()
        check(failures, what, got == class_of([70, 85], [1, 2, 3, 4, 5, 6], [90]),
              f"the file holds {got!r}")


def main():
    args = sys.argv[1:]
    if args[:1] == ["--wine-console"] and len(args) == 3:
        if shutil.which("script") is None or not re.search(
                r"(?im)^zh_TW\.utf-?8$", subprocess.run(["locale", "-a"], capture_output=True,
                                                        text=True, check=False).stdout):
            print("tool_enter_test: no script(1) or zh_TW.UTF-8 locale; skipped")
            return 77
        failures = []
        for page in (950, 437):
            at_wine_console(os.path.abspath(args[1]), args[2], page, failures)
        for failure in failures:
            print("FAILED:", failure)
        return 1 if failures else 0
    pipes_only = args[:1] == ["--pipes-only"]
    tool = args[1:] if pipes_only else args
    if not tool:
        print(__doc__)
        return 2
    for big5, text in ((WANG, "王小明"), (LIN, "林"), (XU, "許功蓋")):
        assert big5 == iconv_big5(text), text
    failures = []
    piped_cases(tool, failures)
    changed_meanwhile(tool, failures)
    if not pipes_only:
        # Backspace over 王 (three bytes): the line holds 85 alone.
        at_terminal(tool, failures, [b"\xe7\x8e\x8b\x7f85\n", b"90\n", b"y\n"], 0,
                    class_of([70, 85], [1, 2, 3, 4, 5, 6], [90]), "class.db saved")
        at_terminal(tool, failures, [b"85\n", b"\x03"], 130, START,
                    "interrupted before saving; class.db was not written")
    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print("tool_enter_test: every case passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
