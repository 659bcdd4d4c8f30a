#!/bin/sh
# One scripted session of each installed program, as a teacher would run
# them after installing the package: gradebook and gradebook-utf8 make the
# same class file from the same answers (in Big5 and in UTF-8), and
# gradebook-tool exports it, as CSV and as a workbook, and answers in
# Chinese under zh_TW.UTF-8.
# Their manual pages are where man finds them, and the guide is beside the
# package's other documents.
#
# usage: package_test.sh BIN_DIR

bin=${1:?usage: package_test.sh BIN_DIR}
fail=0
work=$(mktemp -d "${TMPDIR:-/tmp}/gradebook-package.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

problem() {
    echo "package_test: $*"
    fail=1
}

answers='1\nclass.db\n1\n林小明\nA01\n2\n林小明\n85\n7\n2\n'
# One student 林小明 (Big5 AA 4C A4 70 A9 FA), ID A01, one grade 85.
image='01000000 06000000 aa4ca470a9fa 03000000 413031 01000000 55000000'
image=$(printf '%s' "$image" | tr -d ' ')

printf "$answers" | iconv -f UTF-8 -t CP950 | "$bin/gradebook" >big5.out 2>big5.err ||
    problem "gradebook exited with $?"
[ -s big5.err ] && problem "gradebook wrote to standard error"
[ "$(od -An -tx1 class.db | tr -d ' \n')" = "$image" ] ||
    problem "gradebook did not save the class as typed"
mv class.db big5.db

printf "$answers" | "$bin/gradebook-utf8" >utf8.out 2>utf8.err ||
    problem "gradebook-utf8 exited with $?"
[ -s utf8.err ] && problem "gradebook-utf8 wrote to standard error"
cmp -s class.db big5.db || problem "gradebook-utf8 did not save what gradebook saved"
iconv -f CP950 -t UTF-8 big5.out | cmp -s - utf8.out ||
    problem "gradebook-utf8 does not show the UTF-8 form of gradebook's screen"

printf '姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6,平均成績\r\n林小明,A01,85,,,,,,85\r\n' >expected.csv
"$bin/gradebook-tool" export class.db >class.csv 2>tool.err || problem "gradebook-tool exited with $?"
cmp -s class.csv expected.csv || problem "gradebook-tool did not export the class"
# A workbook, through the libxlsxwriter the package depends on: a ZIP file.
"$bin/gradebook-tool" export --format=xlsx --output=class.xlsx class.db 2>>tool.err ||
    problem "gradebook-tool did not write a workbook: $(cat tool.err)"
[ "$(head -c 2 class.xlsx 2>/dev/null)" = PK ] || problem "the workbook is no ZIP file"
# And back, through the minizip and expat it depends on.
"$bin/gradebook-tool" import class.xlsx back.db 2>>tool.err && cmp -s back.db class.db ||
    problem "gradebook-tool did not import the workbook back: $(cat tool.err)"

for page in gradebook gradebook-utf8 gradebook-tool; do
    man -w "$page" >/dev/null 2>&1 || problem "man does not find the page of $page"
done
for page in gradebook gradebook-utf8 gradebook-tool; do
    man -L zh_TW -w "$page" 2>/dev/null | grep -q /zh_TW/ ||
        problem "man does not find the Traditional Chinese page of $page"
done

# The guide, with each picture it shows where its link points.
guide=$bin/../share/doc/gradebook/guide.md
if [ -s "$guide" ]; then
    pictures=$(sed -n 's/^!\[.*\](\(.*\))$/\1/p' "$guide")
    [ -n "$pictures" ] || problem "the guide shows no picture"
    for picture in $pictures; do
        [ -s "${guide%/*}/$picture" ] || problem "the guide's picture $picture is missing"
    done
else
    problem "the guide is not in ${guide%/*}"
fi

# gradebook-tool speaks Traditional Chinese under zh_TW.UTF-8, from the
# catalog the package installed.
if locale -a 2>/dev/null | grep -qix 'zh_TW\.utf-\{0,1\}8'; then
    env -i LANG=zh_TW.UTF-8 "$bin/gradebook-tool" >zh.out 2>zh.err
    [ "$(head -n 1 zh.err)" = "gradebook-tool: 沒有指定指令" ] ||
        problem "gradebook-tool does not speak Chinese under zh_TW.UTF-8: $(head -n 1 zh.err)"
else
    echo "package_test: no zh_TW.UTF-8 locale here; the Chinese messages were not checked"
fi

[ "$fail" -eq 0 ] && echo "package_test: the three programs work from $bin"
exit "$fail"
