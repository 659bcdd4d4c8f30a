#!/bin/sh
# gradebook-tool.exe at Wine's console on a pseudo-terminal shows its
# Chinese whatever the console's code page (it writes the characters, not
# bytes for the code page to read), on standard output and standard error;
# through a pipe and into a file it writes the same UTF-8 bytes.
#
# usage: windows_console_tool_test.sh WINE_RUN TOOL
# Exit status 77 (skipped) without script(1) (package util-linux) or the
# zh_TW.UTF-8 locale that Wine's console needs to show Chinese.

wine_run=${1:?usage: windows_console_tool_test.sh WINE_RUN TOOL}
tool=${2:?usage: windows_console_tool_test.sh WINE_RUN TOOL}
fail=0
work=$(mktemp -d "${TMPDIR:-/tmp}/gradebook-console.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

problem() {
    echo "windows_console_tool_test: $*"
    fail=1
}

if ! command -v script >/dev/null 2>&1; then
    echo "windows_console_tool_test: no script(1) (package util-linux); skipped"
    exit 77
fi
if ! locale -a 2>/dev/null | grep -qix 'zh_TW\.utf-\{0,1\}8'; then
    echo "windows_console_tool_test: no zh_TW.UTF-8 locale for Wine's console; skipped"
    exit 77
fi
cd "$work" || exit 1

printf '%s\r\n' '姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6' '王小明,A1,90,85,,,,' >class.csv
"$wine_run" "$tool" import class.csv class.db </dev/null >import.out 2>&1 ||
    { cat import.out; problem "import failed"; exit 1; }

# At the console: cmd sets the code page, then runs the tool, whose output
# is what the terminal shows (line ends and the console's escapes dropped).
for page in 950 437 65001; do
    LANG=zh_TW.UTF-8 timeout 60 script -qec \
        "'$wine_run' cmd /c 'chcp $page >nul & $tool stats class.db & $tool check 王.db'" \
        /dev/null </dev/null >"console-$page.raw" 2>&1
    tr -d '\r' <"console-$page.raw" >"console-$page.txt"
    for shown in '學生人數：1' '最高平均：88  王小明' '無法開啟 王.db'; do
        grep -qF "$shown" "console-$page.txt" ||
            problem "code page $page: the console does not show '$shown'"
    done
done
[ "$fail" -eq 0 ] || cat console-950.txt

# A pipe and a file get the UTF-8 bytes, the same in both.
"$wine_run" "$tool" stats class.db </dev/null 2>&1 | cat >piped.out
"$wine_run" "$tool" stats class.db </dev/null >file.out 2>&1
cmp -s piped.out file.out || problem "a pipe and a file get different bytes"
grep -qF '學生人數：1' file.out || problem "the file lacks the UTF-8 of 學生人數：1"

exit "$fail"
