#!/bin/sh
# gradebook-tool installed into a scratch prefix speaks Traditional Chinese
# under a zh_TW.UTF-8 locale and English under any other, and its data (CSV
# and statistics) is the same byte for byte whatever the locale. Makes the
# zh_TW.UTF-8 locale with localedef when the machine lacks it. Given WINE_RUN,
# the same for the Windows build's gradebook-tool.exe under Wine, with the
# same texts byte for byte, and its choice by the user's UI language.
#
# usage: tool_chinese_test.sh CMAKE BUILD_DIR [WINE_RUN]
# Exit status 77 (skipped) when the locale cannot be made or the build has
# no catalog (msgfmt was missing).

cmake=${1:?usage: tool_chinese_test.sh CMAKE BUILD_DIR [WINE_RUN]}
build=${2:?usage: tool_chinese_test.sh CMAKE BUILD_DIR [WINE_RUN]}
wine_run=${3:-}
fail=0
work=$(mktemp -d "${TMPDIR:-/tmp}/gradebook-chinese.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

problem() {
    echo "tool_chinese_test: $*"
    fail=1
}

catalog=$build/po/zh_TW/gradebook-tool.mo
[ -z "$wine_run" ] || catalog=$build/tool/catalogs/zh_TW.mo
if [ ! -f "$catalog" ]; then
    echo "tool_chinese_test: built without the zh_TW catalog (no msgfmt); skipped"
    exit 77
fi
has_locale() {
    locale -a 2>/dev/null | grep -qix 'zh_TW\.utf-\{0,1\}8'
}
if ! has_locale; then
    if [ "$(id -u)" -eq 0 ] && command -v localedef >/dev/null 2>&1; then
        localedef -i zh_TW -f UTF-8 zh_TW.UTF-8 >"$work/localedef.log" 2>&1
    fi
    if ! has_locale; then
        cat "$work/localedef.log" 2>/dev/null
        echo "tool_chinese_test: no zh_TW.UTF-8 locale, and localedef could not make it" \
             "(needs root and the package locales); skipped"
        exit 77
    fi
fi

if ! "$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    problem "cmake --install $build failed"
    exit 1
fi
tool=$work/prefix/bin/gradebook-tool
[ -z "$wine_run" ] || tool=$work/prefix/gradebook-tool.exe
cd "$work" || exit 1

# Runs the tool with only the given locale variables, in $work:
# run NAME "VARIABLES" ARGS...; NAME.out, NAME.err and NAME.status result.
run() {
    name=$1
    variables=$2
    shift 2
    # shellcheck disable=SC2086 # the variables are words on purpose
    env -i PATH=/usr/bin:/bin $variables $wine_run "$tool" "$@" </dev/null >"$name.out" 2>"$name.err"
    echo $? >"$name.status"
}

# expect NAME FILE STATUS: FILE (out or err) of the run is the text on
# standard input, and the run ended with STATUS.
expect() {
    cat >"$1.$2.expected"
    if ! cmp -s "$1.$2.expected" "$1.$2"; then
        problem "$1: its $2 differs from what was expected:"
        diff "$1.$2.expected" "$1.$2"
    fi
    [ "$(cat "$1.status")" = "$3" ] || problem "$1: exit status $(cat "$1.status"), not $3"
}

zh="LANG=zh_TW.UTF-8"
printf '\310\000\000\000' >damaged.db      # 200 students, where at most 100 fit
printf '\000\000\000\000' >empty.db

run usage "$zh"
expect usage err 2 <<'TEXT'
gradebook-tool: 沒有指定指令
gradebook-tool: 請執行「gradebook-tool --help」查看說明。
TEXT

run option "$zh" stats --bogus empty.db
expect option err 2 <<'TEXT'
gradebook-tool: stats：不明的選項「--bogus」
gradebook-tool: 請執行「gradebook-tool stats --help」查看說明。
TEXT

run check "$zh" check empty.db damaged.db
expect check out 1 <<'TEXT'
empty.db：正常：0 名學生，0 筆成績
damaged.db：在第 0 個位元組處損壞：學生人數 200 不在 0 到 100 之間
TEXT

# A file that loads but that the programs would mishandle: a grade of
# 99999, and a name whose bytes after a zero byte are dropped.
printf '\002\000\000\000\002\000\000\000Bo\002\000\000\000A1\002\000\000\000Z\000\000\000\237\206\001\000' >odd.db
printf '\006\000\000\000Ann\000ie\002\000\000\000A2\000\000\000\000' >>odd.db
run warned "$zh" check odd.db
expect warned out 3 <<'TEXT'
odd.db：正常：2 名學生，2 筆成績
odd.db：警告：第 1 位學生：第 2 次成績是 99999，不在 0 到 100 之間
odd.db：警告：第 2 位學生：姓名含有零位元組，每個程式都會捨去其後的 2 個位元組：「ie」
TEXT

mkdir folder.db
run folder "LC_ALL=zh_TW.UTF-8 LANG=C" stats folder.db
expect folder err 2 <<'TEXT'
gradebook-tool: 無法開啟 folder.db：這是一個資料夾
TEXT

# Each reason a database does not load, in English and in Chinese: a small
# file per reason, told by check and by export. Each line of the table: the
# file, the exit status, and the message without "gradebook-tool: " in
# English and in Chinese.
mkdir dir.db
mkfifo fifo.db
printf '\001\000' >cut-off.db                     # the count cut off
printf '\145\000\000\000' >students.db            # 101 students
# One student A with ID B, and 7 grades where at most 6 fit; 2 grades with
# 1 there; a name of 1000 bytes with 4 there.
printf '\001\0\0\0\001\0\0\0A\001\0\0\0B\007\0\0\0' >grades.db
printf '\001\0\0\0\001\0\0\0A\001\0\0\0B\002\0\0\0Z\0\0\0' >announced.db
printf '\001\0\0\0\350\003\0\0AAAA' >length.db
while IFS='|' read -r file status english chinese; do
    # Windows has no FIFO, and its C library's texts for system errors are
    # English only.
    if [ -n "$wine_run" ] && { [ "$file" = fifo.db ] || [ "$file" = gone.db ]; }; then
        continue
    fi
    for language in english chinese; do
        line=$english
        variables="LANG=C"
        if [ "$language" = chinese ]; then
            line=$chinese
            variables=$zh
        fi
        run "reason-check-$language-$file" "$variables" check "$file"
        run "reason-export-$language-$file" "$variables" export "$file"
        # check says damage on standard output, and export on standard error.
        if [ "$status" = 1 ]; then
            expect "reason-check-$language-$file" out 1 <<TEXT
$line
TEXT
        else
            expect "reason-check-$language-$file" err 2 <<TEXT
gradebook-tool: $line
TEXT
        fi
        expect "reason-export-$language-$file" err "$status" <<TEXT
gradebook-tool: $line
TEXT
    done
done <<'TABLE'
gone.db|2|cannot open gone.db: No such file or directory|無法開啟 gone.db：沒有此一檔案或目錄
dir.db|2|cannot open dir.db: it is a folder|無法開啟 dir.db：這是一個資料夾
fifo.db|2|cannot open fifo.db: it is not a regular file|無法開啟 fifo.db：這不是一般檔案
cut-off.db|1|cut-off.db: damaged at byte 0: the file ends inside a 4-byte field|cut-off.db：在第 0 個位元組處損壞：檔案在一個 4 位元組的欄位中途結束
students.db|1|students.db: damaged at byte 0: student count 101 is not between 0 and 100|students.db：在第 0 個位元組處損壞：學生人數 101 不在 0 到 100 之間
grades.db|1|grades.db: damaged at byte 14: grade count 7 is not between 0 and 6|grades.db：在第 14 個位元組處損壞：成績筆數 7 不在 0 到 6 之間
announced.db|1|announced.db: damaged at byte 14: grade count 2 announces more bytes than the file has left|announced.db：在第 14 個位元組處損壞：成績筆數 2 所需的位元組比檔案剩下的還多
length.db|1|length.db: damaged at byte 4: length 1000 is more than the bytes left in the file|length.db：在第 4 個位元組處損壞：長度 1000 超過檔案剩下的位元組數
TABLE

# Two files of one class, and a class name Windows refuses, in Chinese.
mkdir A B
cp empty.db A/3A.db
cp empty.db B/3a.db
cp empty.db x..db
run same-class "$zh" stats A/3A.db B/3a.db
expect same-class err 1 <<'TEXT'
gradebook-tool: A/3A.db 與 B/3a.db 是班級 "3A" 與 "3a"，只有大小寫不同，所以是同一個班級；請把其中一個改名
TEXT
run windows-name "$zh" export A/3A.db x..db
expect windows-name err 1 <<'TEXT'
gradebook-tool: x..db: 班級 "x." 以句點或空格結尾，Windows 會把它從檔名中去掉，所以含有它的 CSV 將無法匯入
TEXT

# A class whose name Excel refuses for a sheet, in Chinese.
cp empty.db 'a[1].db'
run sheet-name "$zh" export --format=xlsx --output=book.xlsx 'a[1].db'
expect sheet-name err 0 <<'TEXT'
gradebook-tool: a[1].db：班級 "a[1]" 寫在工作表 "a_1_"：工作表名稱不能含有 [ ] : * ? / \ 或控制字元
TEXT

run help "$zh" --help
head -n 1 help.out >help.first
expect help first 0 <<'TEXT'
用法：gradebook-tool 指令 [選項] 引數
TEXT

# enter's dialogue in Chinese, answered from a pipe: a refused answer, a
# grade, y. The student is 王小明 (Big5 A4 FD A4 70 A9 FA), ID A0103, no grades.
printf '\001\0\0\0\006\0\0\0\244\375\244\160\251\372\005\0\0\0A0103\0\0\0\0' >enter.db
printf '85.5\n85\ny\n' | env -i PATH=/usr/bin:/bin $zh $wine_run "$tool" enter enter.db \
    >enter.out 2>enter.err
echo $? >enter.status
expect enter err 0 <<'TEXT'
1/1 王小明 (A0103) 成績1：
成績是 0 到 100 的整數，或以空白行略過這位學生
1/1 王小明 (A0103) 成績1：
將加入 1 筆成績。
存檔？(y/n)
gradebook-tool: enter.db 已存檔
TEXT
printf '\001\0\0\0\006\0\0\0\244\375\244\160\251\372\005\0\0\0A0103\001\0\0\0\125\0\0\0' \
    >enter.expected
cmp -s enter.db enter.expected || problem "enter: the saved file is not 王小明 with 85"

# A language list that leads out of the catalog folder is not used: a
# catalog planted elsewhere is never read, and LANG still holds.
mkdir -p planted/LC_MESSAGES
printf '%s\n' 'msgid ""' 'msgstr "Content-Type: text/plain; charset=UTF-8\n"' \
    'msgid "no command given"' 'msgstr "PLANTED"' >planted.po
msgfmt -o planted/LC_MESSAGES/gradebook-tool.mo planted.po ||
    problem "msgfmt could not make the planted catalog"
up=../../../../../../../../../../../../../../../..
for list in "$up$work/planted" "zh_TW:$up$work/planted" "en:..:zh_TW"; do
    run planted "$zh LANGUAGE=$list"
    expect planted err 2 <<'TEXT'
gradebook-tool: 沒有指定指令
gradebook-tool: 請執行「gradebook-tool --help」查看說明。
TEXT
done

# Any other locale, or none, gives the English.
for variables in "LANG=C" "LANG=en_US.UTF-8" "LANG=C.UTF-8" ""; do
    run english "$variables" check empty.db damaged.db
    expect english out 1 <<'TEXT'
empty.db: ok: 0 students, 0 grades
damaged.db: damaged at byte 0: student count 200 is not between 0 and 100
TEXT
    run english-usage "$variables" stats --bogus empty.db
    expect english-usage err 2 <<'TEXT'
gradebook-tool: stats: unknown option '--bogus'
gradebook-tool: Try 'gradebook-tool stats --help'.
TEXT
done

# The data does not change with the locale: the CSV and the statistics of
# a class, with decimals, under the Chinese locale and under C.
printf '%s\r\n' '姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6' \
    '王小明,A1,90,85,,,,' '李大同,A2,61,,,,,' '陳美,A3,,,,,,' >class.csv
run import "LANG=C" import class.csv class.db
[ "$(cat import.status)" = 0 ] || problem "import failed: $(cat import.err)"
for command in stats export; do
    run "$command-c" "LANG=C" "$command" class.db
    run "$command-zh" "LC_ALL=zh_TW.UTF-8" "$command" class.db
    cmp -s "$command-c.out" "$command-zh.out" ||
        problem "$command writes other bytes under zh_TW.UTF-8 than under C"
    [ -s "$command-c.out" ] || problem "$command wrote nothing"
done

# On Windows, with no locale variable, the user's UI language chooses: Wine
# takes it from LANG, which cmd then removes for the tool; a variable set
# there still overrides it.
if [ -n "$wine_run" ]; then
    for settings in "set LANG=|沒有指定指令" "set LANG=&& set LANGUAGE=en|no command given" \
                    "set LANG=C|no command given" "set LANG=zh_TW.UTF-8|沒有指定指令"; do
        commands=${settings%%|*}
        wanted="gradebook-tool: ${settings#*|}"
        env -i PATH=/usr/bin:/bin LANG=zh_TW.UTF-8 $wine_run cmd /c "$commands&& $tool" \
            </dev/null >ui.out 2>ui.err
        [ "$(head -n 1 ui.err)" = "$wanted" ] ||
            problem "UI language zh-TW, $commands: '$(head -n 1 ui.err)', not '$wanted'"
    done
    env -i PATH=/usr/bin:/bin LANG=C $wine_run cmd /c "set LANG=&& $tool" </dev/null >ui.out 2>ui.err
    [ "$(head -n 1 ui.err)" = "gradebook-tool: no command given" ] ||
        problem "UI language en-US: '$(head -n 1 ui.err)', not English"
fi

exit "$fail"
