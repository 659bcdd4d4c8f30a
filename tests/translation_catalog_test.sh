#!/bin/sh
# Every message of gradebook-tool marked for translation has a reviewed
# (not fuzzy) translation in each po/LANGUAGE.po, with the same %1 ... %9
# placeholders as the English: a new message without its translation, or
# a translation that drops a file name, fails here.
#
# usage: translation_catalog_test.sh SOURCE_DIR
# Exit status 77 (skipped) when the gettext tools are not installed.

source=${1:?usage: translation_catalog_test.sh SOURCE_DIR}
fail=0
work=$(mktemp -d "${TMPDIR:-/tmp}/gradebook-catalog.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

for program in xgettext msgcmp msgexec; do
    if ! command -v "$program" >/dev/null 2>&1; then
        echo "translation_catalog_test: $program is not installed (package gettext); skipped"
        exit 77
    fi
done

# The markers of tool/translation.h.
cd "$source" || exit 1
find tool -name '*.cc' ! -name '*_test.cc' -o -name '*.h' | sort >"$work/sources"
if ! xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ \
        --keyword=translatedCount:1,2 --files-from="$work/sources" \
        --output="$work/gradebook-tool.pot" 2>"$work/xgettext.err"; then
    cat "$work/xgettext.err"
    echo "translation_catalog_test: xgettext failed"
    exit 1
fi
[ -s "$work/gradebook-tool.pot" ] || { echo "translation_catalog_test: no message found"; exit 1; }

for po in po/*.po; do
    if ! msgcmp "$po" "$work/gradebook-tool.pot" 2>"$work/msgcmp.err"; then
        grep -v 'warning: this message is not used' "$work/msgcmp.err"
        echo "translation_catalog_test: $po lacks translations of the messages above"
        fail=1
    fi
    # shellcheck disable=SC2016 # expanded by msgexec's shell
    if ! msgexec --input="$po" sh -c '
            wanted=$(printf "%s %s" "$MSGEXEC_MSGID" "${MSGEXEC_MSGID_PLURAL:-}" |
                     grep -o "%[1-9]" | sort -u)
            given=$(grep -o "%[1-9]" | sort -u)
            if [ "$wanted" != "$given" ]; then
                echo "placeholders differ: $MSGEXEC_MSGID"
                exit 1
            fi' >"$work/placeholders" 2>&1; then
        cat "$work/placeholders"
        echo "translation_catalog_test: $po changes the placeholders of the messages above"
        fail=1
    fi
done
[ "$fail" -eq 0 ] && echo "translation_catalog_test: every message is translated"
exit "$fail"
