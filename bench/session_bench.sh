#!/usr/bin/env bash
# Whole-program benchmark: a large scripted session run through the built
# programs, and start-up against an empty program.
#
#   bench/session_bench.sh [BUILD_DIR] [RUNS]      (defaults: build/bench, 5)
#
# Needs BUILD_DIR/{gradebook,gradebook-utf8,empty_program,replay,spawn_timer}
# (cmake --preset bench && cmake --build --preset bench), python3, iconv,
# strace, GNU time and valgrind.
#
# Reports:
#   - the large session's output checked byte for byte, through gradebook and
#     through gradebook-utf8 (on the UTF-8 form of the session; its output
#     must be the UTF-8 form of the expected output, its file gradebook's);
#   - median wall and CPU time and peak resident memory of both;
#   - gradebook's syscalls by kind (strace -c -f), and its read(2) of
#     standard input and write(2) to standard output beside the deliveries
#     and flush points that the session needs, worked out from the session
#     script itself by session_model.py, and in the session's order;
#   - gradebook-utf8's read(2) and write(2) calls beside gradebook's;
#   - the file syscalls of a load and of a save of a full database;
#   - time to the first menu and peak memory against the empty program;
#   - CPU instructions against the replay program and between the two
#     programs (instructions.sh).
# Exits non-zero when an output, a saved file or a count of console calls is
# not what the session needs (a missed speed target is only reported).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build/bench}" && pwd)"
runs="${2:-5}"
batch=200  # starts per start-up timing sample

gradebook="$build/gradebook"
gradebook_utf8="$build/gradebook-utf8"
empty="$build/empty_program"
replay="$build/replay"
spawn_timer="$build/spawn_timer"
for tool in "$gradebook" "$gradebook_utf8" "$empty" "$replay" "$spawn_timer"; do
  [[ -x "$tool" ]] || { echo "missing $tool: build the bench preset first" >&2; exit 1; }
done
for tool in python3 iconv strace /usr/bin/time valgrind; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/gradebook-session.XXXXXX")"
trap 'rm -rf "$work"' EXIT
in="$work/in"
mkdir -p "$in"
python3 "$here/session_model.py" generate "$in"
# gradebook-utf8 gets the UTF-8 form of the session; its only file name is
# ASCII, so both programs name the same file.
iconv -f CP950 -t UTF-8 "$in/session.txt" >"$in/session.utf8.txt"
iconv -f CP950 -t UTF-8 "$in/session.expected" >"$in/session.utf8.expected"

count() { sed -n "s/^$2=//p" "$in/$1.counts"; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s..%s", lo, hi }'; }

# A clean folder to run one session in; $1 names a database file to put there.
fresh_folder() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
  if [[ -n "${1:-}" ]]; then cp "$in/full.db" "$work/run/$1"; fi
}

now_ns() { date +%s%N; }

# check_counts SESSION SYSCALLS: the whole run's console calls against the session's.
check_counts() {
  local line
  line=$(head -1 "$2")
  [[ "$line" == "whole run: $(count "$1" deliveries) read(2) of fd 0, $(count "$1" flush_points_with_bytes) write(2) to fd 1" ]] ||
    wrong "$1: console calls differ from what the session needs"
}

failed=0
# wrong WHAT: reports a result that is not what the session needs.
wrong() {
  echo "WRONG: $*"
  failed=1
}

echo "== machine"
echo "cpus: $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg); kernel $(uname -r)"
echo "temp folder: $work ($(df -T "$work" | awk 'NR == 2 { print $2 }'))"
echo

# ---- the large session: correctness first ---------------------------------
echo "== large session"
fresh_folder
(cd "$work/run" && "$gradebook" <"$in/session.txt" >"$work/session.out")
if cmp -s "$work/session.out" "$in/session.expected"; then
  echo "output: $(stat -c %s "$work/session.out") bytes, identical to the expected dialogue"
else
  wrong "output differs from the expected dialogue:"
  cmp "$work/session.out" "$in/session.expected" || true
fi
cp "$work/run/gb.db" "$in/full.db"
echo "input: $(count session input_bytes) bytes, $(count session reads) items read;" \
  "saved database: $(stat -c %s "$in/full.db") bytes, $(count session students_at_end) students"
fresh_folder
(cd "$work/run" && "$gradebook_utf8" <"$in/session.utf8.txt" >"$work/session.utf8.out")
if cmp -s "$work/session.utf8.out" "$in/session.utf8.expected"; then
  echo "gradebook-utf8 (input in UTF-8, $(stat -c %s "$in/session.utf8.txt") bytes): output" \
    "$(stat -c %s "$work/session.utf8.out") bytes, identical to the UTF-8 form of the expected dialogue"
else
  wrong "gradebook-utf8: output differs from the UTF-8 form of the expected dialogue:"
  cmp "$work/session.utf8.out" "$in/session.utf8.expected" || true
fi
if cmp -s "$work/run/gb.db" "$in/full.db"; then
  echo "gradebook-utf8: saved database identical to gradebook's"
else
  wrong "gradebook-utf8: saved database differs from gradebook's"
fi

# ---- time and memory --------------------------------------------------------
# timed LABEL PROGRAM INPUT: RUNS runs of the session, output to /dev/null.
timed() {
  local label=$1 program=$2 input=$3
  : >"$work/wall" ; : >"$work/cpu" ; : >"$work/user" ; : >"$work/sys" ; : >"$work/rss"
  for ((run = 1; run <= runs; run++)); do
    fresh_folder
    start=$(now_ns)
    (cd "$work/run" && /usr/bin/time -f '%U %S %M' -o "$work/time" "$program" \
      <"$input" >/dev/null)
    end=$(now_ns)
    echo "$(( (end - start) / 1000 ))" | awk '{ printf "%.1f\n", $1 / 1000 }' >>"$work/wall"
    read -r user sys rss <"$work/time"
    awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f\n", (u + s) * 1000 }' >>"$work/cpu"
    awk -v u="$user" 'BEGIN { printf "%.0f\n", u * 1000 }' >>"$work/user"
    awk -v s="$sys" 'BEGIN { printf "%.0f\n", s * 1000 }' >>"$work/sys"
    echo "$rss" >>"$work/rss"
  done
  echo "$label:"
  echo "  wall ms: median $(median <"$work/wall") (range $(spread <"$work/wall"))"
  echo "  cpu ms (user+sys, 10 ms ticks): median $(median <"$work/cpu") (range $(spread <"$work/cpu"));" \
    "user $(median <"$work/user"), sys $(median <"$work/sys")"
  echo "  peak resident KiB: median $(median <"$work/rss") (range $(spread <"$work/rss"))"
}
echo "runs: $runs each (output to /dev/null; includes one save with two fsyncs)"
timed gradebook "$gradebook" "$in/session.txt"
timed gradebook-utf8 "$gradebook_utf8" "$in/session.utf8.txt"
echo

# ---- syscalls ---------------------------------------------------------------
echo "== large session: syscalls by kind (strace -c -f)"
fresh_folder
(cd "$work/run" && strace -f -c -o "$work/strace-summary" "$gradebook" \
  <"$in/session.txt" >/dev/null)
cat "$work/strace-summary"
echo

fresh_folder
(cd "$work/run" && strace -f -o "$work/trace" "$gradebook" <"$in/session.txt" >/dev/null)
python3 "$here/session_model.py" syscalls "$work/trace" >"$work/syscalls"
reads=$(sed -n 's/^whole run: \([0-9]*\) read.*/\1/p' "$work/syscalls")
writes=$(sed -n 's/^whole run: .*, \([0-9]*\) write.*/\1/p' "$work/syscalls")
python3 "$here/session_model.py" sequence "$in/session.replay" "$work/trace" >"$work/sequence" ||
  wrong "gradebook's console I/O is not in the session's order"
[[ "$reads" == "$(count session deliveries)" ]] || wrong "gradebook: read(2) calls"
[[ "$writes" == "$(count session flush_points_with_bytes)" ]] || wrong "gradebook: write(2) calls"
echo "== large session: console I/O against what the session needs"
printf '%-48s %10s %10s\n' "" "expected" "measured"
printf '%-48s %10s %10s\n' "read(2) of fd 0 = 512-byte deliveries" "$(count session deliveries)" "$reads"
printf '%-48s %10s %10s\n' "write(2) to fd 1 = flush points with bytes" \
  "$(count session flush_points_with_bytes)" "$writes"
printf '%-48s %10s\n' "  of which full 512-byte buffers" "$(count session full_buffer_flushes)"
printf '%-48s %10s\n' "  bound: reads + line ends in output" \
  "$(( $(count session reads) + $(count session line_ends) ))"
echo "(deliveries: ceil($(count session input_bytes_needed) / 512); the program stops at the" \
  "quit choice, so it never reads the final line end or the end of input)"
cat "$work/sequence"
echo
cat "$work/syscalls"
echo

echo "== large session: the replay program (the same console I/O, bytes worked out beforehand)"
(cd "$work/run" && strace -f -o "$work/trace" "$replay" "$in/session.replay" "$in/session.expected" \
  <"$in/session.txt" >"$work/replay.out")
if cmp -s "$work/replay.out" "$in/session.expected"; then
  echo "output identical to the expected dialogue"
else
  wrong "replay: output differs from the expected dialogue"
fi
python3 "$here/session_model.py" sequence "$in/session.replay" "$work/trace" ||
  wrong "replay: console I/O not in the session's order"
echo

echo "== large session through gradebook-utf8: console I/O against gradebook's"
fresh_folder
(cd "$work/run" && strace -f -o "$work/trace" "$gradebook_utf8" <"$in/session.utf8.txt" >/dev/null)
python3 "$here/session_model.py" syscalls "$work/trace" >"$work/syscalls-utf8"
utf8_reads=$(sed -n 's/^whole run: \([0-9]*\) read.*/\1/p' "$work/syscalls-utf8")
utf8_writes=$(sed -n 's/^whole run: .*, \([0-9]*\) write.*/\1/p' "$work/syscalls-utf8")
utf8_bytes=$(stat -c %s "$in/session.utf8.txt")
printf '%-48s %10s %10s\n' "" "gradebook" "-utf8"
printf '%-48s %10s %10s\n' "read(2) of fd 0" "$reads" "$utf8_reads"
printf '%-48s %10s %10s  (%s)\n' "write(2) to fd 1" "$writes" "$utf8_writes" \
  "$([[ "$writes" == "$utf8_writes" ]] && echo equal || echo DIFFERENT)"
[[ "$writes" == "$utf8_writes" ]] || wrong "gradebook-utf8: write(2) calls differ from gradebook's"
echo "(gradebook-utf8 reads $utf8_bytes bytes of UTF-8 in 512-byte reads, whole lines at a time" \
  "from a file: ceil($utf8_bytes / 512) = $(( (utf8_bytes + 511) / 512 )))"
echo

# ---- a full buffer ----------------------------------------------------------
echo "== 600-byte file name (output fills the 512-byte buffer)"
fresh_folder
(cd "$work/run" && strace -f -o "$work/trace" "$gradebook" <"$in/long_name.txt" >/dev/null)
python3 "$here/session_model.py" syscalls "$work/trace" >"$work/syscalls"
head -1 "$work/syscalls"
echo "expected: $(count long_name deliveries) read(2), $(count long_name flush_points_with_bytes)" \
  "write(2) of which $(count long_name full_buffer_flushes) for a full buffer"
check_counts long_name "$work/syscalls"
echo

# ---- load and save of a full database ----------------------------------------
for session in missing load load_save; do
  case $session in
    missing) echo "== name a file that does not exist, quit"; fresh_folder ;;
    load) echo "== load a full database, quit"; fresh_folder full.db ;;
    load_save) echo "== load a full database, save and close it, quit"; fresh_folder full.db ;;
  esac
  (cd "$work/run" && strace -f -o "$work/trace" "$gradebook" <"$in/$session.txt" >/dev/null)
  python3 "$here/session_model.py" syscalls "$work/trace" >"$work/syscalls"
  cat "$work/syscalls"
  echo "expected: $(count $session deliveries) read(2) of fd 0," \
    "$(count $session flush_points_with_bytes) write(2) to fd 1"
  check_counts "$session" "$work/syscalls"
  echo
done

# ---- start-up against the empty program ------------------------------------------
echo "== start-up: input \"2\" at the first menu, against the empty program"
echo "(spawn_timer: $runs samples of $batch posix_spawn + wait4 each; per start: median wall," \
  "median user+sys of the child; peak memory and minor faults from /usr/bin/time)"
startup() {
  local program=$1 label=$2
  : >"$work/s-wall" ; : >"$work/s-cpu" ; : >"$work/s-rss" ; : >"$work/s-faults"
  for ((run = 1; run <= runs; run++)); do
    "$spawn_timer" "$batch" "$in/quit.txt" "$program" >"$work/spawn"
    sed -n 's/.*wall_us_median=\([0-9.]*\).*/\1/p' "$work/spawn" >>"$work/s-wall"
    sed -n 's/.*cpu_us_median=\([0-9.]*\).*/\1/p' "$work/spawn" >>"$work/s-cpu"
    /usr/bin/time -f '%M %R' -o "$work/time" "$program" <"$in/quit.txt" >/dev/null
    read -r rss faults <"$work/time"
    echo "$rss" >>"$work/s-rss"
    echo "$faults" >>"$work/s-faults"
  done
  printf '%-25s wall us %7s (%s)  cpu us %7s (%s)  peak KiB %5s (%s)  minor faults %s\n' "$label" \
    "$(median <"$work/s-wall")" "$(spread <"$work/s-wall")" \
    "$(median <"$work/s-cpu")" "$(spread <"$work/s-cpu")" \
    "$(median <"$work/s-rss")" "$(spread <"$work/s-rss")" "$(median <"$work/s-faults")"
  echo "$(median <"$work/s-wall") $(median <"$work/s-cpu") $(median <"$work/s-rss")" \
    >"$work/startup-$label"
}
startup "$empty" empty_program
startup "$gradebook" gradebook
startup "$gradebook_utf8" gradebook-utf8
read -r empty_wall empty_cpu empty_rss <"$work/startup-empty_program"
for label in gradebook gradebook-utf8; do
  [[ -f "$work/startup-$label" ]] || continue
  read -r wall cpu rss <"$work/startup-$label"
  awk -v w="$wall" -v c="$cpu" -v r="$rss" -v ew="$empty_wall" -v ec="$empty_cpu" \
    -v er="$empty_rss" -v l="$label" 'BEGIN {
    printf "%-25s against the empty program: wall %+.0f%%, cpu %+.0f%%, peak memory %+.0f%% (target: within 10%%)\n",
      l, (w / ew - 1) * 100, (c / ec - 1) * 100, (r / er - 1) * 100 }'
done
echo
summary() {
  strace -f -c -o "$work/strace-summary" "$1" <"$in/quit.txt" >/dev/null
  awk 'NF >= 5 && $4 ~ /^[0-9]+$/ { printf " %s %s", $NF, $4 }' "$work/strace-summary"
  echo
}
echo "syscalls by kind (strace -c -f) of the first-menu run:"
echo "  gradebook:     $(summary "$gradebook")"
echo "  gradebook-utf8:$(summary "$gradebook_utf8")"
echo "  empty_program: $(summary "$empty")"
echo

# ---- instructions -----------------------------------------------------------------
"$here/instructions.sh" "$build" || failed=1
exit "$failed"
