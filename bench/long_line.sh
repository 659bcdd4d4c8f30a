#!/usr/bin/env bash
# One very long line from a pipe: a file name of SIZE bytes (all "A") typed
# at the first question, then quitting,
#   { printf '1\n'; head -c SIZE /dev/zero | tr '\0' A; printf '\n8\n2\n'; }
# through gradebook and through gradebook-utf8. The UTF-8 side holds the
# line until its end arrives, 512 bytes a read; the time it takes should
# grow with the line, as gradebook's does (target: at most 4x gradebook's
# time at every size).
#
#   bench/long_line.sh [BUILD_DIR] [RUNS] [SIZE...]
#       (defaults: build/bench, 3, 1048576 4194304 8388608)
#
# Prints the median wall and CPU time of RUNS runs of each program and their
# ratios; the target is judged on CPU time.
# Each output is checked first: gradebook-utf8's must be the UTF-8 form of
# gradebook's. Exits non-zero when an output is wrong; a missed target is
# reported, not an error. Needs iconv.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build/bench}" && pwd)"
runs="${2:-3}"
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
((${#sizes[@]})) || sizes=(1048576 4194304 8388608)

for program in gradebook gradebook-utf8; do
  [[ -x "$build/$program" ]] || { echo "missing $build/$program: build the bench preset first" >&2; exit 1; }
done
command -v iconv >/dev/null || { echo "missing iconv" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/gradebook-long-line.XXXXXX")"
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# seconds PROGRAM: one run on the input: wall and CPU (user + system) seconds.
seconds() {
  local TIMEFORMAT='%R %U %S'
  { time (cd "$work/run" && "$build/$1" <"$work/in" >"$work/$1.out"); } 2>"$work/time"
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

failed=0
echo "cpus: $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%10s  %-23s %-23s %s\n' "" "gradebook" "gradebook-utf8" "gradebook-utf8 against gradebook"
printf '%10s  %10s %12s %10s %12s %8s %8s\n' "line bytes" "wall s" "CPU s" "wall s" "CPU s" wall CPU
for size in "${sizes[@]}"; do
  { printf '1\n'; head -c "$size" /dev/zero | tr '\0' A; printf '\n8\n2\n'; } >"$work/in"
  results=()
  for program in gradebook gradebook-utf8; do
    : >"$work/samples"
    for ((run = 0; run < runs; run++)); do
      rm -rf "$work/run" && mkdir "$work/run"
      seconds "$program" >>"$work/samples"
    done
    results+=("$(cut -d' ' -f1 "$work/samples" | median)" "$(cut -d' ' -f2 "$work/samples" | median)")
  done
  if ! iconv -f CP950 -t UTF-8 "$work/gradebook.out" | cmp -s - "$work/gradebook-utf8.out"; then
    echo "$size: gradebook-utf8's output is not the UTF-8 form of gradebook's"
    failed=1
  fi
  # The target is judged on CPU time, which other work on the machine
  # disturbs less than wall time.
  awk -v s="$size" -v gw="${results[0]}" -v gc="${results[1]}" -v uw="${results[2]}" \
    -v uc="${results[3]}" 'BEGIN {
    rw = uw / (gw > 0.001 ? gw : 0.001); rc = uc / (gc > 0.001 ? gc : 0.001)
    printf "%10d  %10.3f %12.3f %10.3f %12.3f %7.1fx %7.1fx  (target: at most 4x, %s)\n",
      s, gw, gc, uw, uc, rw, rc, rc <= 4 ? "met" : "MISSED" }'
done
exit "$failed"
