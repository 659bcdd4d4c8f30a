#!/usr/bin/env bash
# CPU instructions of the large session, counted by callgrind (user space,
# start-up included), for three programs:
#   - replay: the session's console I/O alone, with the bytes worked out
#     beforehand (the same read(2) and write(2) calls as the program);
#   - gradebook on the session (target: at most 2x the replay);
#   - gradebook-utf8 on the UTF-8 form of the session (target: at most 2x
#     gradebook);
# and, for start-up, "2" at the first menu against empty_program.
# Each output is first checked byte for byte (gradebook-utf8's against the
# UTF-8 form of the expected output, and its saved database against
# gradebook's), then the counts, the ratios and each program's hottest
# functions are printed.
#
#   bench/instructions.sh [BUILD_DIR] [TOP]      (defaults: build/bench, 8)
#
# Needs BUILD_DIR/{gradebook,gradebook-utf8,replay} (cmake --preset bench &&
# cmake --build --preset bench), valgrind, python3 and iconv. Exits non-zero
# when an output is wrong; a missed target is reported, not an error.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build/bench}" && pwd)"
top="${2:-8}"

for program in gradebook gradebook-utf8 replay empty_program; do
  [[ -x "$build/$program" ]] || { echo "missing $build/$program: build the bench preset first" >&2; exit 1; }
done
for tool in valgrind callgrind_annotate python3 iconv; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/gradebook-instructions.XXXXXX")"
trap 'rm -rf "$work"' EXIT
in="$work/in"
mkdir -p "$in"
python3 "$here/session_model.py" generate "$in"
# The session's only file name is ASCII, so both programs use the same file.
iconv -f CP950 -t UTF-8 "$in/session.txt" >"$in/session.utf8.txt"
iconv -f CP950 -t UTF-8 "$in/session.expected" >"$in/session.utf8.expected"

failed=0
# count LABEL INPUT EXPECTED PROGRAM [ARGUMENTS...]: runs the program under
# callgrind in a fresh folder and checks its output.
count() {
  local label=$1 input=$2 expected=$3
  shift 3
  rm -rf "$work/run-$label"
  mkdir -p "$work/run-$label"
  (cd "$work/run-$label" && valgrind --tool=callgrind --callgrind-out-file="$work/$label.cg" \
    "$@" <"$input" >"$work/$label.out" 2>"$work/$label.log")
  if ! cmp -s "$work/$label.out" "$expected"; then
    echo "$label: output differs from $(basename "$expected"):"
    cmp "$work/$label.out" "$expected" || true
    failed=1
  fi
  sed -n 's/^summary: //p' "$work/$label.cg" >"$work/$label.ir"
}
count replay "$in/session.txt" "$in/session.expected" \
  "$build/replay" "$in/session.replay" "$in/session.expected"
count gradebook "$in/session.txt" "$in/session.expected" "$build/gradebook"
count gradebook-utf8 "$in/session.utf8.txt" "$in/session.utf8.expected" "$build/gradebook-utf8"
if ! cmp -s "$work/run-gradebook/gb.db" "$work/run-gradebook-utf8/gb.db"; then
  echo "gradebook-utf8 saved a database that differs from gradebook's"
  failed=1
fi

ir() { cat "$work/$1.ir"; }
writes=$(sed -n 's/^flush_points_with_bytes=//p' "$in/session.counts")
echo "== large session: CPU instructions (callgrind, user space, start-up included)"
printf '%-16s %14s %14s %16s\n' program instructions "per write(2)" "per output byte"
for label in replay gradebook gradebook-utf8; do
  out_bytes=$(stat -c %s "$work/$label.out")
  awk -v l="$label" -v i="$(ir "$label")" -v w="$writes" -v b="$out_bytes" 'BEGIN {
    n = sprintf("%d", i); while (n ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]($|,)/, ",&", n)
    printf "%-16s %14s %14.1f %16.2f\n", l, n, i / w, i / b }'
done
ratio() {
  awk -v a="$(ir "$1")" -v b="$(ir "$2")" -v l="$3" \
    'BEGIN { r = a / b; printf "%-36s %6.2fx  (target: at most 2x, %s)\n", l, r, r <= 2 ? "met" : "MISSED" }'
}
ratio gradebook replay "gradebook against the replay"
ratio gradebook-utf8 gradebook "gradebook-utf8 against gradebook"
echo

echo "== start-up: \"2\" at the first menu (callgrind)"
count start-empty "$in/quit.txt" /dev/null "$build/empty_program"
printf '%-16s %10s\n' empty_program "$(ir start-empty)"
iconv -f CP950 -t UTF-8 "$in/quit.expected" >"$in/quit.utf8.expected"
for label in gradebook gradebook-utf8; do
  expected="$in/quit.expected"
  [[ $label == gradebook ]] || expected="$in/quit.utf8.expected"
  count "start-$label" "$in/quit.txt" "$expected" "$build/$label"
  awk -v l="$label" -v i="$(ir "start-$label")" -v e="$(ir start-empty)" \
    'BEGIN { printf "%-16s %10d  (%+.0f%% against empty_program)\n", l, i, (i / e - 1) * 100 }'
done
echo

# Self cost of each program's hottest functions, names without their
# argument lists and the binary's path.
for label in gradebook gradebook-utf8; do
  echo "== $label: hottest functions (own instructions, callgrind_annotate)"
  callgrind_annotate --threshold=100 "$work/$label.cg" 2>/dev/null |
    sed -n '/file:function/,$p' | sed -n '3,$p' | awk -v n="$top" 'NF > 0 && ++k <= n' |
    sed -e 's/???://' -e 's/ \[[^]]*\]$//' -e 's/(\(std::\|char\|int\|unsigned\|Console\|Byte\)[^)]*)/(...)/'
  echo
done
exit "$failed"
