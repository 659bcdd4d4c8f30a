#!/bin/sh
# Installs the build into a scratch prefix and checks what lands there:
# both programs, gradebook-tool and their manual pages (in Traditional
# Chinese too) and its catalog, and that the
# installed programs run.
#
# usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR

cmake=${1:?usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR}
build=${2:?usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR}
source=${3:?usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR}
fail=0
work=$(mktemp -d "${TMPDIR:-/tmp}/gradebook-install.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

problem() {
    echo "install_test: $*"
    fail=1
}

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    problem "cmake --install $build failed (is gradebook built?)"
    exit 1
fi

bin=$prefix/bin
for program in gradebook gradebook-utf8 gradebook-tool; do
    if [ ! -f "$bin/$program" ] || [ ! -x "$bin/$program" ]; then
        problem "bin/$program is missing or not executable"
    fi
done
for page in gradebook.1 gradebook-tool.1; do
    if [ -f "$prefix/share/man/man1/$page" ]; then
        cmp -s "$prefix/share/man/man1/$page" "$source/doc/$page" ||
            problem "share/man/man1/$page differs from doc/$page"
    else
        problem "share/man/man1/$page is missing"
    fi
done
for page in gradebook.1 gradebook-tool.1; do
    zh_page=share/man/zh_TW/man1/$page
    if [ -f "$prefix/$zh_page" ]; then
        cmp -s "$prefix/$zh_page" "$source/doc/zh_TW/$page" ||
            problem "$zh_page differs from doc/zh_TW/$page"
    else
        problem "$zh_page is missing"
    fi
done
# The Traditional Chinese catalog, when msgfmt was there to build it.
catalog=share/locale/zh_TW/LC_MESSAGES/gradebook-tool.mo
if [ -f "$build/po/zh_TW/gradebook-tool.mo" ] && [ ! -f "$prefix/$catalog" ]; then
    problem "$catalog is missing"
fi
[ "$fail" -eq 0 ] || exit 1

# The installed program runs: the first line is the separator, and choice 2
# of the top menu ends it with status 0.
printf '2\n' | "$bin/gradebook" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || problem "gradebook exited with $status"
[ "$(head -c 5 "$work/out" | od -An -tx1 | tr -d ' \n')" = 2d2d2d0d0a ] ||
    problem "gradebook did not start with the separator line"
[ -s "$work/err" ] && problem "gradebook wrote to standard error"

# The installed UTF-8 program runs too, and shows the same first menu in
# UTF-8; its manual page is the gradebook's.
printf '2\n' | "$bin/gradebook-utf8" >"$work/out8" 2>"$work/err8"
status=$?
[ "$status" -eq 0 ] || problem "gradebook-utf8 exited with $status"
iconv -f CP950 -t UTF-8 "$work/out" | cmp -s - "$work/out8" ||
    problem "gradebook-utf8 does not write the UTF-8 form of gradebook's output"
[ -s "$work/err8" ] && problem "gradebook-utf8 wrote to standard error"
for folder in man1 zh_TW/man1; do
    [ -f "$prefix/share/man/$folder/gradebook-utf8.1" ] ||
        problem "share/man/$folder/gradebook-utf8.1 is missing"
done

# The installed gradebook-tool runs and knows its version.
"$bin/gradebook-tool" --version >"$work/tool.out" 2>"$work/tool.err"
status=$?
[ "$status" -eq 0 ] || problem "gradebook-tool --version exited with $status"
grep -q '^gradebook-tool [0-9]' "$work/tool.out" || problem "gradebook-tool --version printed no version"

exit "$fail"
