#!/usr/bin/env python3
"""Writes the catalogs msgfmt compiled (.mo) as a C++ table for
tool/compiled_catalog.h: the messages sorted by their English, byte by byte.

usage: catalog_table.py OUTPUT [LANGUAGE=CATALOG.mo ...]

A catalog whose language has more than one plural form is refused: the
compiled lookup keeps one form per message.
"""

import re
import struct
import sys


def read_mo(path):
    """The (English, translation) pairs of a .mo file, header first."""
    data = open(path, "rb").read()
    magic = struct.unpack_from("<I", data)[0]
    order = "<" if magic == 0x950412DE else ">"
    _, count, originals, translations = struct.unpack_from(order + "4I", data, 4)

    def string(table, index):
        length, offset = struct.unpack_from(order + "2I", data, table + 8 * index)
        return data[offset:offset + length]

    return [(string(originals, i), string(translations, i)) for i in range(count)]


def literal(text):
    """A C++ string literal of the bytes: ASCII as it is, the rest in octal."""
    out = []
    for byte in text:
        char = chr(byte)
        if char in '"\\?':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def entries(path):
    pairs = read_mo(path)
    header = dict(pairs).get(b"", b"").decode("utf-8")
    plurals = re.search(r"nplurals\s*=\s*(\d+)", header)
    if plurals and plurals.group(1) != "1":
        sys.exit(f"catalog_table.py: {path} has {plurals.group(1)} plural forms; one is kept")
    table = {}
    for english, translation in pairs:
        if not english:
            continue
        # A message with plurals: "one\0many" -> "form\0...", one form here.
        english = english.split(b"\0")[0]
        translation = translation.split(b"\0")[0]
        if english in table:
            sys.exit(f"catalog_table.py: {path} holds {english!r} twice")
        table[english] = translation
    return sorted(table.items())


def main():
    output, catalogs = sys.argv[1], sys.argv[2:]
    lines = [
        "// Made by po/catalog_table.py from the compiled catalogs: do not edit.",
        '#include "tool/compiled_catalog.h"',
        "",
        "namespace {",
    ]
    names = []
    for argument in catalogs:
        language, path = argument.split("=", 1)
        names.append(language)
        lines.append(f"constexpr CatalogEntry k_{language}[] = {{")
        for english, translation in entries(path):
            lines.append(f"    {{{literal(english)},\n     {literal(translation)}}},")
        lines.append("};")
    lines.append("constexpr CompiledCatalog kCatalogs[] = {")
    lines.extend(f'    {{"{name}", k_{name}}},' for name in names)
    lines.append("    {}};")
    lines.append("}  // namespace")
    lines.append("")
    count = len(names)
    lines.append("std::span<const CompiledCatalog> compiledCatalogs() {")
    lines.append(f"  return std::span<const CompiledCatalog>(kCatalogs, {count});")
    lines.append("}")
    with open(output, "w", encoding="ascii") as file:
        file.write("\n".join(lines) + "\n")


main()
