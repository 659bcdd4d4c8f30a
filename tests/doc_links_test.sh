#!/bin/sh
# Every relative link of the Markdown documents (the README, the guide, the
# developers' notes, the benchmarks' notes) names a file that is there, as
# seen from the document's own folder.
#
# usage: doc_links_test.sh SOURCE_DIR

source=${1:?usage: doc_links_test.sh SOURCE_DIR}
fail=0
checked=0
for document in README.md doc/guide.md doc/developing.md bench/README.md; do
    if [ ! -f "$source/$document" ]; then
        echo "doc_links_test: $document is missing"
        fail=1
        continue
    fi
    folder=$(dirname "$source/$document")
    # Each link target on its own line: ](target) without a scheme or an
    # anchor of the same page, and without its own #anchor.
    links=$(grep -o '](\([^)]*\))' "$source/$document" | sed 's/^](//; s/)$//; s/#.*//' |
            grep -v -e '^[a-z]*:' -e '^$')
    for link in $links; do
        checked=$((checked + 1))
        [ -e "$folder/$link" ] || {
            echo "doc_links_test: $document links to $link, which is not there"
            fail=1
        }
    done
done
[ "$checked" -gt 0 ] || { echo "doc_links_test: no link found"; fail=1; }
exit "$fail"
