"""A real console window of Wine's, typed to as a teacher types: wineconsole
on a Wine desktop on a display of its own (Xvfb), keys sent by xdotool, pictures taken by
ImageMagick's import. The window runs tests/support/console_keeper_windows.cc,
which starts cmd and starts it again when Ctrl+C ends it, so the console
outlives every way a program can end.

Wine runs under zh_TW.UTF-8, as a Taiwanese teacher's Windows would: its
console then takes a Chinese character as two cells wide and draws it with
the font below.
"""

import os
import shutil
import subprocess
import time

# The console's font (Debian's fonts-arphic-uming) and its size: 80 columns
# by 25 rows, each cell 16 pixels high.
FACE_NAME = "AR PL UMing TW"
CONSOLE_SETTINGS = [
    ("FaceName", "REG_SZ", FACE_NAME),
    ("FontSize", "REG_DWORD", str(16 << 16)),
    ("ScreenBufferSize", "REG_DWORD", str((25 << 16) | 80)),
    ("WindowSize", "REG_DWORD", str((25 << 16) | 80)),
]

# The Wine desktop the console window sits on, in pixels: room for the
# window's 80 columns and 25 rows, and Wine's task bar below.
DESKTOP_SIZE = "820x460"

# What the window needs: the display, the keys and the pictures.
TOOLS = ("Xvfb", "xdotool", "import")

# The status of cmd's "exit" that ends the keeper, and with it the window.
KEEPER_ENDS = 7

# A Windows program started in the window shows in the process list with
# its Windows path; it is taken as started once listed this long.
SETTLE_SECONDS = 1.0


def missing_tools():
    """The tools this machine lacks, by name."""
    return [tool for tool in TOOLS if shutil.which(tool) is None]


def windows_path(path):
    """The path of a Linux file as Wine's drive Z: names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def program_running(path):
    """True while a Windows program started from `path` is running."""
    wanted = windows_path(path).lower().encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                command = file.read().split(b"\0")[0]
        except OSError:
            continue
        if command.lower() == wanted:
            return True
    return False


def wait_until(test, seconds):
    """Polls `test` until it holds or `seconds` pass; whether it held."""
    deadline = time.monotonic() + seconds
    while True:
        if test():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.1)


class ConsoleWindow:
    """One console window of Wine's on a display of its own."""

    def __init__(self, wine_run, keeper, folder):
        self.wine_run = wine_run
        self.folder = folder
        self.display = None
        self.xvfb = None
        self.console = None
        self.window = None
        self.answers = 0
        try:
            self._open(keeper)
        except BaseException:
            self.close()
            raise

    def _open(self, keeper):
        self._start_display()
        self.env = dict(os.environ, DISPLAY=self.display, LANG="zh_TW.UTF-8")
        self.env.pop("LC_ALL", None)
        self._settle_console_settings()
        # A Wine desktop of its own, made on this display: the session's own
        # desktop was made at its boot, with no display to draw on.
        self.desktop = f"gradebook-console-{os.getpid()}"
        self.console = subprocess.Popen(
            [self.wine_run, "explorer.exe", f"/desktop={self.desktop},{DESKTOP_SIZE}",
             "wineconsole.exe", windows_path(keeper)],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            cwd=self.folder,
            env=self.env,
        )
        if not wait_until(self._find_window, 60):
            raise RuntimeError("wineconsole showed no window within 60 seconds")
        self._xdotool("windowfocus", "--sync", self.window)
        # cmd is ready once it answers a line.
        if self.code_page() is None:
            raise RuntimeError("cmd in the console window does not answer")

    def _start_display(self):
        """Starts Xvfb on a free display, which it names on a pipe."""
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        with os.fdopen(read_end) as named:
            number = named.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def _settle_console_settings(self):
        for name, kind, value in CONSOLE_SETTINGS:
            subprocess.run(
                [self.wine_run, "reg", "add", "HKCU\\Console", "/v", name, "/t", kind, "/d", value, "/f"],
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
                env=self.env,
                check=True,
            )

    def _xdotool(self, *arguments):
        return subprocess.run(
            ["xdotool", *arguments], capture_output=True, text=True, env=self.env
        ).stdout.strip()

    def _find_window(self):
        found = self._xdotool("search", "--onlyvisible", "--name", f"^{self.desktop} ")
        self.window = found.split("\n")[0] if found else None
        return self.window is not None

    def type(self, line):
        """Types `line`, then Enter."""
        self._xdotool("type", "--delay", "5", line)
        self.key("Return")

    def key(self, *keys):
        """Presses keys one after the other, as xdotool names them (ctrl+z)."""
        self._xdotool("key", "--delay", "50", *keys)

    def start(self, program, arguments=""):
        """Types the line that starts `program`; whether it started."""
        self.type(f"{windows_path(program)} {arguments}".rstrip())
        if not wait_until(lambda: program_running(program), 15):
            return False
        time.sleep(SETTLE_SECONDS)  # its first menu shows, its handler is set
        return True

    def set_code_page(self, code_page, tries=3):
        """Sets the console's code page with chcp; whether it took."""
        for _ in range(tries):
            self.type(f"chcp {code_page} > nul")
            if self.code_page(tries=1) == code_page:
                return True
        return False

    def code_page(self, tries=3):
        """The console's code page, as `chcp` gives it on a `cmd /c` line.

        The first line typed after Ctrl+C ended cmd is lost now and then
        while the keeper starts cmd again, so the line is typed again (at
        most `tries` times) until its answer is there."""
        self.answers += 1
        name = f"chcp-{self.answers}.txt"  # in cmd's folder, the window's own
        answer = os.path.join(self.folder, name)
        for _ in range(tries):
            self.type(f"cmd /c chcp > {name}")
            if wait_until(lambda: os.path.exists(answer) and os.path.getsize(answer) > 0, 5):
                time.sleep(0.2)  # written whole
                with open(answer, "rb") as file:
                    digits = [word for word in file.read().split() if word.isdigit()]
                os.unlink(answer)
                return int(digits[-1]) if digits else None
        return None

    def picture(self, path):
        """Writes a PNG of the desktop that the window sits on to `path`."""
        subprocess.run(["import", "-window", self.window, path], env=self.env, check=True)

    def close(self):
        """Ends the window and the display."""
        if self.window is not None and self.console.poll() is None:
            self.type(f"exit {KEEPER_ENDS}")
            try:
                self.console.wait(10)
            except subprocess.TimeoutExpired:
                pass
        for name, _, _ in CONSOLE_SETTINGS if self.display else ():
            subprocess.run(
                [self.wine_run, "reg", "delete", "HKCU\\Console", "/v", name, "/f"],
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
                env=self.env,
            )
        for process in (self.console, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
