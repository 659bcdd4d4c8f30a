#!/usr/bin/env bash
# A school of CLASSES class files of 40 students each (six grades, Big5
# names) through gradebook-tool check, stats and export, against cat on
# the same files: the target is at most 2x cat's time for each command, the
# cost being opening and reading the files.
#
#   bench/school_bench.sh [BUILD_DIR] [RUNS] [CLASSES]
#       (defaults: build/bench, 5, 2000)
#
# Prints the median wall time of RUNS runs of each and its ratio to cat's.
# Each command's exit status is checked; a missed target is reported, not an
# error. The school is made in a temporary folder (GRADEBOOK_BENCH_DIR, else
# the system's) and removed afterwards. Needs python3.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build/bench}" && pwd)"
runs="${2:-5}"
classes="${3:-2000}"
tool="$build/gradebook-tool"
[[ -x "$tool" ]] || { echo "missing $tool: build the bench preset first" >&2; exit 1; }

work="$(mktemp -d "${GRADEBOOK_BENCH_DIR:-${TMPDIR:-/tmp}}/gradebook-school.XXXXXX")"
trap 'rm -rf "$work"' EXIT
python3 - "$work" "$classes" <<'PY'
import random, struct, sys
folder, classes = sys.argv[1], int(sys.argv[2])
random.seed(15)
def field(data):
    return struct.pack('<I', len(data)) + data
for c in range(classes):
    image = struct.pack('<I', 40)
    for s in range(40):
        name = bytes([0xA4 + s % 8, 0x40 + s]) + bytes([0xAA, 0x4C])
        grades = [random.randint(30, 100) for _ in range(6)]
        image += field(name) + field(b'S%04d%02d' % (c, s))
        image += struct.pack('<I', 6) + struct.pack('<6i', *grades)
    with open('%s/%04d.db' % (folder, c), 'wb') as out:
        out.write(image)
PY
cd "$work"
files=(*.db)

# Median wall time in seconds of RUNS runs of the command, output discarded.
median() {
  local times=()
  for ((i = 0; i < runs; ++i)); do
    local start end status=0
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || status=$?
    end=$(date +%s.%N)
    if ((status != 0)); then
      echo "$* exited with $status" >&2
      exit 1
    fi
    times+=("$(awk -v end="$end" -v start="$start" 'BEGIN { printf "%.6f", end - start }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

cat "${files[@]}" >/dev/null  # the files in the page cache for every run
base=$(median cat "${files[@]}")
printf '%-8s %8.3f s\n' cat "$base"
for command in check stats export; do
  took=$(median "$tool" "$command" "${files[@]}")
  ratio=$(awk -v took="$took" -v base="$base" 'BEGIN { printf "%.6f", took / base }')
  verdict=$(awk -v ratio="$ratio" 'BEGIN { print (ratio <= 2) ? 1 : 0 }')
  printf '%-8s %8.3f s  %5.2fx cat  %s\n' "$command" "$took" "$ratio" \
    "$([[ $verdict == 1 ]] && echo ok || echo 'OVER the 2x target')"
done
