#!/usr/bin/env python3
"""Writes the xlsx fuzzer's seed corpus, small workbooks made with zipfile:
a class with cells of every kind (shared, inline and formula strings,
numbers, booleans), two classes, and a few refusals.

usage: make_xlsx_corpus.py FOLDER
"""

import os
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
DOC = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
HEADER = '<row r="1">%s</row>' % "".join(
    '<c r="%s1" t="inlineStr"><is><t>%s</t></is></c>' % (chr(65 + i), text)
    for i, text in enumerate(["姓名", "學號", "成績1", "成績2", "成績3", "成績4", "成績5", "成績6"]))


def write(path, sheets, strings=()):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as book:
        book.writestr("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="r" Type="%s/'
                      'officeDocument" Target="xl/workbook.xml"/></Relationships>' % (PKG, DOC))
        listed = "".join('<sheet name="%s" sheetId="%d" r:id="s%d"/>' % (name, i, i)
                         for i, (name, _) in enumerate(sheets))
        book.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets>'
                      '</workbook>' % (MAIN, DOC, listed))
        rels = "".join('<Relationship Id="s%d" Type="%s/worksheet" Target="sheet%d.xml"/>'
                       % (i, DOC, i) for i in range(len(sheets)))
        rels += '<Relationship Id="t" Type="%s/sharedStrings" Target="strings.xml"/>' % DOC
        book.writestr("xl/_rels/workbook.xml.rels",
                      '<Relationships xmlns="%s">%s</Relationships>' % (PKG, rels))
        book.writestr("xl/strings.xml", '<sst xmlns="%s">%s</sst>' % (
            MAIN, "".join(strings)))
        for i, (_, rows) in enumerate(sheets):
            book.writestr("xl/sheet%d.xml" % i, '<worksheet xmlns="%s"><sheetData>%s%s'
                          '</sheetData></worksheet>' % (MAIN, HEADER, rows))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    strings = ["<si><t>王小明</t></si>", "<si><r><t>許功</t></r><r><t>蓋</t></r></si>"]
    cells = ('<row r="2"><c r="A2" t="s"><v>0</v></c><c r="B2" t="str"><v>0301</v></c>'
             '<c r="C2"><v>85.0</v></c><c r="D2"><f>1+1</f><v>2</v></c></row>'
             '<row r="3"><c r="A3" t="s"><v>1</v></c><c r="B3" t="inlineStr"><is><t>007</t>'
             '</is></c><c r="C3" t="b"><v>1</v></c></row>')
    write(os.path.join(folder, "class.xlsx"), [("3A", cells)], strings)
    write(os.path.join(folder, "classes.xlsx"), [("3A", cells), ("3B", "")], strings)
    write(os.path.join(folder, "far.xlsx"), [("3A", '<row r="2"><c r="AA2"><v>1</v></c></row>')])
    write(os.path.join(folder, "doctype.xlsx"), [("3A", "")],
          ['<!DOCTYPE sst [<!ENTITY a "a">]>'])


if __name__ == "__main__":
    main()
