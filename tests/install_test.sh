#!/bin/sh
# Installs the build into a scratch prefix and checks what lands there:
# the program, the UTF-8 launcher, gradebook-tool and the manual pages, and
# that the installed launcher finds the program beside it.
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
[ "$fail" -eq 0 ] || exit 1

# The installed program runs: the first line is the separator, and choice 2
# of the top menu ends it with status 0.
printf '2\n' | "$bin/gradebook" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || problem "gradebook exited with $status"
[ "$(head -c 5 "$work/out" | od -An -tx1 | tr -d ' \n')" = 2d2d2d0d0a ] ||
    problem "gradebook did not start with the separator line"
[ -s "$work/err" ] && problem "gradebook wrote to standard error"

# The installed gradebook-tool runs and knows its version.
"$bin/gradebook-tool" --version >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || problem "gradebook-tool --version exited with $status"
grep -q '^gradebook-tool [0-9]' "$work/out" || problem "gradebook-tool --version printed no version"

# The launcher checks what it needs before it starts luit; each missing
# piece is status 127 with a message on standard error.
launcher() {
    "$@" </dev/null >"$work/l.out" 2>"$work/l.err"
    status=$?
}

# Without luit on the PATH.  The launcher uses no other command to get there.
launcher env PATH="$work/none" /bin/sh "$bin/gradebook-utf8"
[ "$status" -eq 127 ] || problem "without luit the launcher exited with $status, not 127"
grep -q 'x11-utils' "$work/l.err" || problem "without luit the launcher does not say to install x11-utils"

# Without the program beside it.
mkdir "$work/alone"
cp "$bin/gradebook-utf8" "$work/alone/"
launcher "$work/alone/gradebook-utf8"
[ "$status" -eq 127 ] || problem "without gradebook beside it the launcher exited with $status, not 127"
[ -s "$work/l.err" ] || problem "without gradebook beside it the launcher says nothing"

if command -v luit >/dev/null 2>&1; then
    # Without the font encodings, through a link from another folder: the
    # launcher still finds the program and then misses the encodings.
    ln -s "$bin/gradebook-utf8" "$work/link"
    launcher env FONT_ENCODINGS_DIRECTORY="$work/none/encodings.dir" "$work/link"
    [ "$status" -eq 127 ] ||
        problem "without the font encodings the launcher exited with $status, not 127"
    grep -q 'xfonts-encodings' "$work/l.err" ||
        problem "without the font encodings the launcher does not say to install xfonts-encodings"

    # Not on a terminal: luit cannot run, and the launcher says so.
    if [ -r /usr/share/fonts/X11/encodings/encodings.dir ]; then
        unset FONT_ENCODINGS_DIRECTORY
        launcher "$bin/gradebook-utf8"
        [ "$status" -eq 1 ] || problem "off a terminal the launcher exited with $status, not 1"
        grep -q 'terminal' "$work/l.err" || problem "off a terminal the launcher does not say why"
    fi
else
    echo "install_test: luit is not installed; the launcher's later checks were skipped"
fi

[ "$fail" -eq 0 ] && echo "install_test: install into $prefix is complete"
exit "$fail"
