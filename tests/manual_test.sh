#!/bin/sh
# Checks that the manual page renders without a single warning, in UTF-8,
# and fits an 80-column terminal (Chinese characters take two columns).
# The same for the Traditional Chinese page.
#
# usage: manual_test.sh PAGE [SEE_ALSO]
# SEE_ALSO, when given, is a page that the SEE ALSO section must name.
# Exit status 77 (skipped) when groff is not installed.

page=${1:?usage: manual_test.sh PAGE [SEE_ALSO]}
see_also=${2:-}
fail=0
work=$(mktemp -d "${TMPDIR:-/tmp}/gradebook-manual.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

if ! command -v groff >/dev/null 2>&1; then
    echo "manual_test: groff is not installed (package groff-base); skipped"
    exit 77
fi

# groff itself, every warning turned on, input read as UTF-8.
if ! groff -man -Tutf8 -K utf8 -ww -z "$page" 2>"$work/groff.err"; then
    echo "manual_test: groff failed on $page"
    fail=1
fi
if [ -s "$work/groff.err" ]; then
    echo "manual_test: groff warns about $page:"
    cat "$work/groff.err"
    fail=1
fi

# man(1) as a reader would run it, in a UTF-8 locale.
if command -v man >/dev/null 2>&1; then
    if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" \
            >"$work/page.txt" 2>"$work/man.err"; then
        echo "manual_test: man -l failed on $page"
        fail=1
    fi
    if [ -s "$work/man.err" ]; then
        echo "manual_test: man -l warns about $page:"
        cat "$work/man.err"
        fail=1
    fi
    width=$(LC_ALL=C.UTF-8 wc -L <"$work/page.txt")
    if [ "$width" -gt 80 ]; then
        echo "manual_test: the rendered page is $width columns wide, more than 80"
        fail=1
    fi
else
    echo "manual_test: man is not installed; only groff was checked"
fi

# The sections a reader looks for, in English or, in a Traditional Chinese
# page, in Chinese.
sections='NAME SYNOPSIS DESCRIPTION COMMANDS INPUT DIAGNOSTICS FILES EXIT_STATUS EXAMPLES SEE_ALSO'
if grep -q '^\.SH 名稱$' "$page"; then
    sections='名稱 概要 說明 指令 輸入 診斷訊息 檔案 結束狀態 範例 參見'
fi
for section in $sections; do
    section=$(echo "$section" | tr _ ' ')
    if ! grep -q "^\.SH \"*$section\"*\$" "$page"; then
        echo "manual_test: section $section is missing"
        fail=1
    fi
done
if [ -n "$see_also" ] && ! grep -q "^\.BR $see_also (1)" "$page"; then
    echo "manual_test: SEE ALSO does not name $see_also(1)"
    fail=1
fi

[ "$fail" -eq 0 ] && echo "manual_test: $page renders cleanly"
exit "$fail"
