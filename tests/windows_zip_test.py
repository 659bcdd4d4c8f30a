#!/usr/bin/env python3
"""Makes the Windows zip into a scratch folder, as `cpack --preset windows`
makes it, and checks what a teacher unpacks: exactly the files listed below
(the programs and the documents for users, no developer README), Chinese
file names marked as UTF-8 so that Explorer shows them, every link and
picture of each HTML page found inside the zip, and the manual pages'
Chinese text joined up, as it is written, with no space put between two
characters.

usage: windows_zip_test.py CPACK BUILD_DIR
"""

import html
import os
import posixpath
import re
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile
from html.parser import HTMLParser
from pathlib import Path

FILES = {
    "gradebook.exe",
    "gradebook-utf8.exe",
    "gradebook-tool.exe",
    "LICENSE",
    "使用說明.html",
    "pictures/report.png",
    "pictures/card.png",
    "gradebook.html",
    "gradebook-utf8.html",
    "gradebook-tool.html",
    "zh_TW/gradebook.html",
    "zh_TW/gradebook-utf8.html",
    "zh_TW/gradebook-tool.html",
}

# A phrase of each manual page that groff's html device would space out.
JOINED = {
    "gradebook.html": "請選擇下列功能",
    "gradebook-utf8.html": "請選擇下列功能",
    "gradebook-tool.html": "姓名,學號,成績1",
    "zh_TW/gradebook.html": "管理學生與成績的小型資料庫",
    "zh_TW/gradebook-utf8.html": "請選擇下列功能",
    "zh_TW/gradebook-tool.html": "說明檔案是否完整以及不完整之處",
}
# Chinese characters and the full-width punctuation between them.
CJK = "\u3000-\u303f\u3400-\u9fff\uff00-\uffef"
# The guide names each program and tells what a leftover temporary is.
GUIDE_SAYS = ["gradebook.exe", "gradebook-utf8.exe", "gradebook-tool.exe",
              "字碼頁 950", "Windows Terminal", "備份", ".gradebook-", ".tmp"]


class Links(HTMLParser):
    """The link targets of a page, and the anchors it offers."""

    def __init__(self):
        super().__init__()
        self.targets = []
        self.anchors = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src") and value is not None:
                self.targets.append(value)
            if name in ("id", "name") and value is not None:
                self.anchors.add(value)


def parse(text):
    links = Links()
    links.feed(text)
    return links


def main():
    cpack, build = sys.argv[1], Path(sys.argv[2])
    problems = []
    with tempfile.TemporaryDirectory(prefix="gradebook-zip.") as work:
        # cpack stores the names of the files it zips in the locale's
        # character set, and cannot store a Chinese name in the C locale.
        run = subprocess.run([cpack, "--config", str(build / "CPackConfig.cmake"), "-B", work],
                             capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        zips = list(Path(work).glob("*.zip"))
        if run.returncode != 0 or len(zips) != 1:
            print(run.stdout, run.stderr, sep="\n")
            print("windows_zip_test: cpack made no zip")
            return 1
        with zipfile.ZipFile(zips[0]) as archive:
            entries = [info for info in archive.infolist() if not info.is_dir()]
            top = zips[0].stem + "/"
            names = {}
            for info in entries:
                if not info.filename.startswith(top):
                    problems.append(f"{info.filename} is outside the folder {top}")
                    continue
                names[info.filename[len(top):]] = info
                if not info.filename.isascii() and not info.flag_bits & 0x800:
                    problems.append(f"{info.filename} is not marked as a UTF-8 name")
            for name in sorted(FILES - names.keys()):
                problems.append(f"the zip lacks {name}")
            for name in sorted(names.keys() - FILES):
                problems.append(f"the zip holds {name}, which is not for users")

            pages = {name: archive.read(info).decode("utf-8")
                     for name, info in names.items() if name.endswith(".html")}
            parsed = {name: parse(text) for name, text in pages.items()}
            for name, links in parsed.items():
                for target in links.targets:
                    problems += check_link(name, target, names, parsed)
            for name, phrase in JOINED.items():
                text = re.sub(r"<[^>]*>", "", html.unescape(pages.get(name, "")))
                if phrase not in text:
                    problems.append(f"{name} does not hold 「{phrase}」 joined up")
            guide = html.unescape(pages.get("使用說明.html", ""))
            for words in GUIDE_SAYS:
                if words not in guide:
                    problems.append(f"the guide does not say {words}")
            # A browser shows a line break as a space, even between two
            # Chinese characters: the guide's lines end elsewhere.
            prose = re.sub(r"<pre>.*?</pre>", "", guide, flags=re.S)
            for before, after in re.findall(f"([{CJK}])\n([{CJK}])", prose):
                problems.append(f"the guide breaks a line between {before} and {after}")
    for problem in problems:
        print("windows_zip_test:", problem)
    if not problems:
        print(f"windows_zip_test: {len(names)} files, {len(pages)} pages, every link found")
    return 1 if problems else 0


def check_link(page, target, names, parsed):
    """A relative link must name a file of the zip, and its anchor an id there."""
    parts = urllib.parse.urlsplit(target)
    if parts.scheme or parts.netloc:
        return [f"{page} links outside the zip: {target}"]
    path = urllib.parse.unquote(parts.path)
    resolved = posixpath.normpath(posixpath.join(posixpath.dirname(page), path)) if path else page
    if resolved not in names:
        return [f"{page} links to {target}, which is not in the zip"]
    anchor = urllib.parse.unquote(parts.fragment)
    if anchor and anchor not in parsed.get(resolved, Links()).anchors:
        return [f"{page} links to {target}, whose anchor is not there"]
    return []


if __name__ == "__main__":
    sys.exit(main())
