#!/usr/bin/env python3
"""Scripted sessions for session_bench.sh, and what they must cost.

    session_model.py generate DIR
        Writes into DIR:
          session.txt        the large session (CR LF line ends)
          session.expected   the output it must give, byte for byte
          session.counts     key=value: input bytes, deliveries, flush points
                             that have bytes, reads, line ends, ...
          session.replay     the console I/O of the session in order, for
                             the replay program: little-endian 32-bit
                             values, 0 for one read(2) of a delivery, N > 0
                             for one write(2) of the next N bytes of
                             session.expected (one per flush point)
          quit.txt           "2" at the top menu: start, first menu, quit
          load.txt           name full.db (a full database), quit
          load_save.txt      name full.db, save and close it, quit
          missing.txt        name a file that does not exist, quit
          long_name.txt      name a file in a folder that does not exist, by
                             a 600-byte path (held whole by the program), so
                             that output fills the 512-byte buffer, quit
          NAME.expected, NAME.counts   for each of these, as for the session

    session_model.py sequence SCHEDULE TRACE
        Checks that the read(2) calls of fd 0 and the write(2) calls to fd 1
        in an `strace -o TRACE` log come in the order and with the write
        sizes of SCHEDULE (a session.replay file); prints the first
        difference, and exits non-zero, when they do not.

    session_model.py syscalls TRACE
        Reads an `strace -f -o TRACE` log and prints, for the part of the run
        after the first read of standard input, each kind of syscall with its
        count (read and write split by descriptor), then the file syscalls in
        order.

The expected output and counts are worked out here from the dialogue's own
rules (texts, when a line end flushes, that every read flushes first, a
512-byte buffer, LF written as CR LF), not from the program, so that the
program's real read(2) and write(2) counts can be checked against them.
"""

import collections
import os
import re
import struct
import sys

BUFFER = 512
DELIVERY = 512
READ = 0  # in Dialogue.io: a read(2) of one delivery
ENCODING = "cp950"


def big5(text):
    return text.encode(ENCODING)


# The program's texts. "\n" inside a text is a line end without a flush.
SEPARATOR = "---"
TOP_HEADING = "請選擇下列功能："
TOP_ITEMS = "1：輸入資料庫檔案名稱\n2：結束操作\n"
FILE_HEADING_START, FILE_HEADING_END = "<", ">請選擇下列功能："
FILE_ITEMS = ("1：增加一新學生\n2：對一學生增加一新成績\n3：查詢一學生之所有成績\n"
              "4：更改一學生之成績\n5：刪除某一學生\n6：列印顯示所有資料庫中之資料\n")
FILE_CLOSE_START, FILE_CLOSE_END = "7：存檔並關閉 ", " 檔案\n"
FILE_QUIT = "8：結束操作\n"
ASK_FILE = "請輸入檔案名稱："
INVALID = ">>輸入錯誤選項請重新輸入\n"
ASK_NAME = "請輸入學生姓名："
NOT_FOUND = ">>資料庫內找不到此學生"
ASK_ID = "請輸入學生學號："
EXISTS = ">>資料庫內已經有此一學生"
ASK_GRADE = "請輸入一成績："
RETRY = "輸入資料錯誤,請重新輸入："
ASK_POSITION = "請問要修改第幾筆成績 (1..N)："
ASK_NEW_GRADE = "請輸入成績："
EMPTY = ">>資料庫內沒有任何資料"
FULL_START, FULL_END = ">>本資料庫只能容納", "名學生目前人數已滿"
NAME_LABEL, ID_LABEL = ">>姓名：", ">>學號："
NO_GRADES = ">>目前沒有記錄任何資料"
GRADES_LABEL, AVERAGE_LABEL = ">>成績：", ">>平均成績是："
NO_POSITION_START = ">>目前成績中無第"
CANNOT_UPDATE_START = ">>無法更新第"
POSITION_RETRY_END = "筆資料, 請重新輸入"
CANNOT_OPEN_START, CANNOT_READ_END = "無法開啟 ", " 讀取資料!!\n"

MAX_STUDENTS = 100
MAX_GRADES = 6

FAMILY = "陳林黃張李王吳劉蔡楊"
GIVEN = "志明美玲家豪怡君俊傑"


def student_name(index):
    return big5(FAMILY[index // 10 % 10] + GIVEN[index % 10] + GIVEN[(index * 3 + index // 10) % 10])


def student_id(index):
    return b"B11%05d" % index


class Dialogue:
    """Builds the input of a session and, alongside, the output it must give
    and the points where output reaches the device."""

    def __init__(self):
        self.input = bytearray()
        self.output = bytearray()
        self.buffered = 0          # bytes as written (before CR LF) in the 512-byte buffer
        self.buffered_device = 0   # the same bytes as they go to the device
        self.flushes = 0           # flush points that deliver bytes
        self.full_flushes = 0      # of which because the buffer was full
        self.reads = 0
        self.line_ends = 0         # newline bytes in the output
        self.deliveries = 0        # 512-byte reads of the input so far
        self.io = []               # READ or the size of a write, in order
        self.file_name = b""
        self.students = []         # [name, id, grades] in table order

    # -- output side --------------------------------------------------------
    def write(self, data):
        if isinstance(data, str):
            data = big5(data)
        while data:
            if self.buffered == BUFFER:  # a full buffer goes out when one more byte comes
                self.full_flushes += 1
                self.flush()
            part = data[:BUFFER - self.buffered]
            data = data[len(part):]
            device = part.replace(b"\n", b"\r\n")
            self.line_ends += part.count(b"\n")
            self.output += device
            self.buffered += len(part)
            self.buffered_device += len(device)

    def flush(self):
        if self.buffered > 0:
            self.flushes += 1
            self.io.append(self.buffered_device)
            self.buffered = 0
            self.buffered_device = 0

    def end_line(self):
        self.write(b"\n")
        self.flush()

    def number(self, value):
        self.write(str(value).encode())

    # -- input side: every read flushes pending output first ---------------
    def answer(self, item, choice=False):
        """A choice is one byte, taken without looking further; a word or a
        number ends at the byte after it, which must be looked at (the CR,
        or the LF that stands for CR LF: both in the same delivery)."""
        if isinstance(item, (int, str)):
            item = str(item).encode()
        self.flush()
        self.reads += 1
        last_looked_at = len(self.input) + (0 if choice else len(item))
        while self.deliveries * DELIVERY <= last_looked_at:
            self.deliveries += 1
            self.io.append(READ)
        self.input += item + b"\r\n"

    # -- the dialogue -------------------------------------------------------
    def menu(self, choice):
        self.write(SEPARATOR)
        self.end_line()
        if not self.file_name:
            self.write(TOP_HEADING)
            self.end_line()
            self.write(TOP_ITEMS)
        else:
            self.write(FILE_HEADING_START)
            self.write(self.file_name)
            self.write(FILE_HEADING_END)
            self.end_line()
            self.write(FILE_ITEMS)
            self.write(FILE_CLOSE_START)
            self.write(self.file_name)
            self.write(FILE_CLOSE_END)
            self.write(FILE_QUIT)
        self.answer(choice, choice=True)
        self.end_line()

    def find(self, name):
        for index, student in enumerate(self.students):
            if student[0] == name:
                return index
        return -1

    def look_up(self, name):
        self.write(ASK_NAME)
        self.answer(name)
        index = self.find(name)
        if index < 0:
            self.write(NOT_FOUND)
            self.end_line()
        return index

    def print_student(self, student):
        name, sid, grades = student
        self.write(NAME_LABEL)
        self.write(name)
        self.end_line()
        self.write(ID_LABEL)
        self.write(sid)
        self.end_line()
        if not grades:
            self.write(NO_GRADES)
            self.end_line()
            return
        self.write(GRADES_LABEL)
        for grade in grades:
            self.number(grade)
            self.write(" ")
        self.end_line()
        self.write(AVERAGE_LABEL)
        total, count = sum(grades), len(grades)
        self.number((2 * total + count) // (2 * count))  # half up, grades 0..100
        self.end_line()

    def open_file(self, file_name, existing_students=None):
        """Top menu 1. `existing_students` is the table the file holds, or
        None when the file cannot be read."""
        self.menu("1")
        self.write(ASK_FILE)
        self.answer(file_name)
        self.file_name = file_name
        if existing_students is None:
            self.write(CANNOT_OPEN_START)
            self.write(file_name)
            self.write(CANNOT_READ_END)
        else:
            self.students = [[n, i, list(g)] for n, i, g in existing_students]

    def add_student(self, name, sid):
        self.menu("1")
        self.write(ASK_NAME)
        self.answer(name)
        self.write(ASK_ID)
        self.answer(sid)
        if self.find(name) >= 0:
            self.write(EXISTS)
            self.end_line()
        elif len(self.students) >= MAX_STUDENTS:
            self.write(FULL_START)
            self.number(MAX_STUDENTS)
            self.write(FULL_END)
            self.end_line()
        else:
            self.students.append([name, sid, []])

    def add_grade(self, name, answers):
        """`answers`: grades typed until one is taken (the list must not be
        full, and the last answer must be 0..100)."""
        self.menu("2")
        index = self.look_up(name)
        if index < 0:
            return
        grades = self.students[index][2]
        assert len(grades) < MAX_GRADES
        self.write(ASK_GRADE)
        for grade in answers:
            self.answer(grade)
            if 0 <= grade <= 100:
                grades.append(grade)
                return
            self.write(RETRY)
        raise AssertionError("no grade was taken")

    def show(self, name):
        self.menu("3")
        index = self.look_up(name)
        if index >= 0:
            self.print_student(self.students[index])

    def change_grade(self, name, attempts):
        """`attempts`: (position, grade) pairs until one is taken; the
        student must have grades."""
        self.menu("4")
        index = self.look_up(name)
        if index < 0:
            return
        student = self.students[index]
        grades = student[2]
        assert grades
        self.print_student(student)
        for position, grade in attempts:
            self.write(ASK_POSITION)
            self.answer(position)
            self.write(ASK_NEW_GRADE)
            self.answer(grade)
            if position > len(grades):
                self.write(NO_POSITION_START)
                self.number(position)
                self.write(POSITION_RETRY_END)
                self.end_line()
            elif position < 1:
                self.write(CANNOT_UPDATE_START)
                self.number(position)
                self.write(POSITION_RETRY_END)
                self.write("\n")
            elif 0 <= grade <= 100:
                grades[position - 1] = grade
                return
            self.write(RETRY)
        raise AssertionError("no change was taken")

    def delete(self, name):
        self.menu("5")
        index = self.look_up(name)
        if index >= 0:
            del self.students[index]

    def list_all(self):
        self.menu("6")
        if not self.students:
            self.write(EMPTY)
            self.end_line()
        for student in self.students:
            self.print_student(student)

    def save_and_close(self):
        self.menu("7")
        self.file_name = b""
        return [(n, i, list(g)) for n, i, g in self.students]

    def invalid(self, choice):
        self.menu(choice)
        self.write(INVALID)

    def quit(self):
        self.menu("8" if self.file_name else "2")
        self.flush()  # at exit

    def counts(self):
        # The last item is the quit choice: the program takes it and never
        # looks at the line end after it, so the bytes it needs end there.
        needed = len(self.input) - 2
        assert self.deliveries == -(-needed // DELIVERY)
        assert self.io.count(READ) == self.deliveries
        assert len(self.io) - self.deliveries == self.flushes
        assert sum(self.io) == len(self.output)
        return collections.OrderedDict([
            ("input_bytes", len(self.input)),
            ("input_bytes_needed", needed),
            ("deliveries", -(-needed // DELIVERY)),
            ("reads", self.reads),
            ("output_bytes", len(self.output)),
            ("line_ends", self.line_ends),
            ("flush_points_with_bytes", self.flushes),
            ("full_buffer_flushes", self.full_flushes),
            ("students_at_end", len(self.students)),
        ])


def grade_for(index, slot):
    return 55 + (index * 7 + slot * 13) % 46


def give_grades(dialogue, index, name):
    for slot in range(MAX_GRADES):
        grade = grade_for(index, slot)
        if (index + slot) % 4 == 0:
            refused = 101 if slot % 2 == 0 else -1
            dialogue.add_grade(name, [refused, grade])
        else:
            dialogue.add_grade(name, [grade])


def large_session():
    d = Dialogue()
    d.open_file(b"gb.db")  # does not exist yet: the save creates it
    for index in range(MAX_STUDENTS):
        d.add_student(student_name(index), student_id(index))
    d.add_student(big5("林\u3000新"), b"B1199999")  # a 101st student, full table
    d.add_student(student_name(0), b"B1100000")     # a name already there
    for index in range(MAX_STUDENTS):
        give_grades(d, index, student_name(index))
    d.add_grade(big5("無名氏"), [])                  # not in the table
    d.invalid("9")
    for _ in range(200):
        d.list_all()
    for index in range(MAX_STUDENTS):
        d.show(student_name(index))
    for index in range(0, MAX_STUDENTS, 2):
        d.change_grade(student_name(index),
                       [(7, 50), (0, 50), (-2, 60), (2, 101), (2, 77 + index % 20)])
    for index in range(10, 20):
        d.delete(student_name(index))
    d.delete(big5("無名氏"))
    for index in range(10, 20):
        d.add_student(student_name(index), student_id(index))
        give_grades(d, index, student_name(index))
    d.list_all()
    saved = d.save_and_close()
    d.open_file(b"gb.db", saved)
    d.list_all()
    d.quit()
    return d, saved


def small_sessions(saved):
    quit_only = Dialogue()
    quit_only.quit()
    load = Dialogue()
    load.open_file(b"full.db", saved)
    load.quit()
    load_save = Dialogue()
    load_save.open_file(b"full.db", saved)
    load_save.save_and_close()
    load_save.quit()
    missing = Dialogue()
    missing.open_file(b"missing.db")
    missing.quit()
    long_name = Dialogue()
    long_name.open_file(b"no-such-folder/" + b"/".join([b"x" * 99] * 6))
    long_name.quit()
    return {"quit": quit_only, "load": load, "load_save": load_save, "missing": missing,
            "long_name": long_name}


def generate(folder):
    session, saved = large_session()
    with open(os.path.join(folder, "session.txt"), "wb") as f:
        f.write(session.input)
    with open(os.path.join(folder, "session.expected"), "wb") as f:
        f.write(session.output)
    with open(os.path.join(folder, "session.counts"), "w") as f:
        for key, value in session.counts().items():
            f.write(f"{key}={value}\n")
    with open(os.path.join(folder, "session.replay"), "wb") as f:
        f.write(struct.pack(f"<{len(session.io)}I", *session.io))
    for name, dialogue in small_sessions(saved).items():
        with open(os.path.join(folder, name + ".txt"), "wb") as f:
            f.write(dialogue.input)
        with open(os.path.join(folder, name + ".expected"), "wb") as f:
            f.write(dialogue.output)
        with open(os.path.join(folder, name + ".counts"), "w") as f:
            for key, value in dialogue.counts().items():
                f.write(f"{key}={value}\n")


CALL = re.compile(r"^(?:\[pid\s+\d+\]\s+)?(?:\d+\s+)?([a-z_0-9]+)\((.*)$")


def syscalls(trace):
    kinds = collections.Counter()
    whole_run = collections.Counter()
    file_calls = []
    started = False
    with open(trace, errors="replace") as f:
        for line in f:
            match = CALL.match(line)
            if not match:
                continue
            name, rest = match.groups()
            if name in ("read", "write"):
                fd = rest.split(",", 1)[0]
                whole_run[f"{name}(fd {fd})"] += 1
                if not started and name == "read" and fd == "0":
                    started = True
                if started:
                    kinds[f"{name}(fd {fd})"] += 1
                    if fd not in ("0", "1"):
                        file_calls.append(f"{name}(fd {fd}, ...)")
                continue
            if started:
                kinds[name] += 1
                file_calls.append(line[match.start(1):].strip()[:110])
    print("whole run: %d read(2) of fd 0, %d write(2) to fd 1"
          % (whole_run["read(fd 0)"], whole_run["write(fd 1)"]))
    print("syscalls after the first read of standard input:")
    for kind, count in sorted(kinds.items(), key=lambda kv: (-kv[1], kv[0])):
        print(f"  {count:8d}  {kind}")
    print("in order, other than reads of fd 0 and writes to fd 1:")
    for call in file_calls:
        print("  " + call)


CONSOLE_IO = re.compile(r"^(?:\[pid\s+\d+\]\s+)?(?:\d+\s+)?(read|write)\(([01]),.*\)\s+=\s+(-?\d+)")


def describe(call):
    return "read(2)" if call == READ else f"write(2) of {call} bytes"


def sequence(schedule_path, trace):
    with open(schedule_path, "rb") as f:
        data = f.read()
    expected = list(struct.unpack(f"<{len(data) // 4}I", data))
    measured = []
    with open(trace, errors="replace") as f:
        for line in f:
            match = CONSOLE_IO.match(line)
            if match and (match[1], match[2]) in (("read", "0"), ("write", "1")):
                measured.append(READ if match[1] == "read" else int(match[3]))
    for index, (want, got) in enumerate(zip(expected, measured)):
        if want != got:
            print(f"console I/O differs at call {index + 1}: expected {describe(want)},"
                  f" measured {describe(got)}")
            return 1
    if len(expected) != len(measured):
        print(f"console I/O: expected {len(expected)} calls, measured {len(measured)}")
        return 1
    print(f"console I/O: the {len(expected)} calls ({expected.count(READ)} reads, "
          f"{len(expected) - expected.count(READ)} writes) come in the session's order,"
          " each write of the session's size")
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "generate":
        generate(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "sequence":
        sys.exit(sequence(sys.argv[2], sys.argv[3]))
    elif len(sys.argv) == 3 and sys.argv[1] == "syscalls":
        syscalls(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
