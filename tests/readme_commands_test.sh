#!/bin/sh
# The README's commands do what it says they do: the run command builds only
# the program it starts, the three programs sit side by side in the build
# folder, and the install command puts stripped programs in place.
#
# usage: readme_commands_test.sh CMAKE BUILD_DIR SOURCE_DIR

cmake=${1:?usage: readme_commands_test.sh CMAKE BUILD_DIR SOURCE_DIR}
build=${2:?usage: readme_commands_test.sh CMAKE BUILD_DIR SOURCE_DIR}
source=${3:?usage: readme_commands_test.sh CMAKE BUILD_DIR SOURCE_DIR}
fail=0
work=$(mktemp -d "${TMPDIR:-/tmp}/gradebook-readme.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

problem() {
    echo "readme_commands_test: $*"
    fail=1
}

# The indented command line of the README that starts with $1.
readme_command() {
    grep -m1 "^    $1" "$source/README.md" | sed 's/^ *//'
}

# The run command: configure, build, start. Its build step, pointed at this
# build folder, plans nothing for the tests (a dry run of make or ninja).
run=$(readme_command 'cmake --preset default && cmake --build .* && ./build/default/')
[ -n "$run" ] || problem "the README has no run command"
step=$(printf '%s\n' "$run" | sed -n 's/.*&& \(cmake --build [^&]*\) &&.*/\1/p' |
       sed "s|--preset default|\"$build\"|")
program=$(printf '%s\n' "$run" | sed -n 's|.*&& \./build/default/\([^ ]*\)$|\1|p')
if [ -z "$step" ] || [ -z "$program" ]; then
    problem "cannot find the build step and the program in: $run"
else
    eval "\"$cmake\" ${step#cmake } -- -n" >"$work/plan" 2>&1 ||
        problem "the run command's build step fails: $step"
    grep -q gradebook_tests "$work/plan" &&
        problem "the run command builds the tests before starting $program"
    grep -q "$program" "$work/plan" || problem "the run command does not build $program"
fi

# The three programs side by side, where the run command finds its program.
for name in gradebook gradebook-utf8 gradebook-tool; do
    [ -x "$build/$name" ] || problem "$name is not in the build folder"
done

# The install command, into a scratch prefix: stripped programs.
install=$(readme_command 'cmake --install build/default')
[ -n "$install" ] || problem "the README has no install command"
install=$(printf '%s\n' "$install" | sed "s|build/default|\"$build\"|; s|~/.local|\"$work/prefix\"|")
eval "\"$cmake\" ${install#cmake }" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    problem "the install command fails: $install"
}
for name in gradebook gradebook-utf8 gradebook-tool; do
    if [ ! -x "$work/prefix/bin/$name" ]; then
        problem "the install command does not install $name"
    elif LC_ALL=C readelf -S "$work/prefix/bin/$name" | grep -q '\.symtab'; then
        problem "the install command installs $name unstripped"
    fi
done

exit "$fail"
