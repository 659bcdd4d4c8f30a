/*
 * Holds the look of the printed report as one constant text of CSS. General rules for the page,
 * headings and tables come first, then those for the class view with its summary, chart and
 * student table, then those for the cards. The classes per-1, per-2 and per-4 on an element around
 * the cards choose their height and type size. The @media screen block has to stay last: its body
 * rule weighs the same as the one near the top, and wins on a screen only because it comes later.
 */
#include "tool/report_style.h"

// The sizes hang together. A4 is 210 by 297 mm, so the @page margins leave 210 - 24 = 186 mm, the
// body's max-width, and 297 - 26 = 271 mm of height. One card of 270 mm, two of 135 or four of
// 67.5 each fill 270, which leaves 1 mm spare; border-box counts padding and the dashed line
// within those heights. Change a margin and these must follow. The raw string ends only at its own
// delimiter with the css tag, so quotes and backslashes in the text need no escape.
const std::string_view kReportStyle = R"css(
@page { size: A4; margin: 12mm 12mm 14mm; }
html {
  font-family: "Noto Sans CJK TC", "Microsoft JhengHei", "PingFang TC", "AR PL UMing TW",
               "PMingLiU", sans-serif;
  color: #222;
  background: #fff;
}
body { margin: 0 auto; max-width: 186mm; font-size: 10pt; line-height: 1.35; }
h1 { font-size: 16pt; margin: 0 0 3mm; padding-bottom: 1mm; border-bottom: 0.6mm solid #2f4f6f; }
h2 { font-size: 11pt; margin: 3mm 0 1.5mm; }
.class + .class, .sheet + .sheet { break-before: page; }
.heading { display: flex; flex-wrap: wrap; gap: 0 4mm; margin: 0 0 1mm; color: #555; }
.overview { display: flex; gap: 8mm; align-items: flex-start; }
.summary { display: grid; grid-template-columns: auto auto; gap: 0.8mm 4mm; margin: 0; }
.summary dt { color: #555; }
.summary dd { margin: 0; font-weight: bold; }
.chart { width: 88mm; height: auto; flex: none; }
.chart rect { fill: #4f7fa8; }
.chart text { font-size: 11px; fill: #222; }
.chart line { stroke: #888; stroke-width: 1; }
table { border-collapse: collapse; }
th, td { padding: 0.5mm 1.6mm; text-align: right; border-bottom: 0.2mm solid #ccc; }
th { background: #e8eef4; font-weight: bold; }
.means th, .means td { text-align: center; min-width: 12mm; }
.students { width: 100%; font-size: 9pt; margin-top: 1mm; table-layout: fixed; }
.students th { overflow-wrap: anywhere; }
.students thead tr:not(.caption) th { font-size: 8pt; padding: 0.5mm 0.8mm; }
.students col { width: 14mm; }
.students col.place { width: 11mm; }
.students col.name { width: auto; }
.students col.id { width: 26mm; }
.students .name, .students .id, .summary dd, h1, .card dd { overflow-wrap: anywhere; }
.students td, .card .grades td { overflow-wrap: anywhere; overflow: hidden; }
.outside { color: #a00; }
.students thead { display: table-header-group; }
.students tr { break-inside: avoid; }
.students .name, .students .id { text-align: left; }
.students tbody tr:nth-child(even) { background: #f6f8fa; }
.note { color: #555; }
.students .caption th { background: none; text-align: left; font-weight: normal; color: #555;
  white-space: normal; overflow-wrap: anywhere; }
/* A card has a fixed share of the page's 271 mm, whatever it holds: a long
   name is set smaller and wraps, the comment box takes what is left, and
   only a name too long for the card is cut, never the lines below it. The
   dashed line between two cards is where to cut. */
.card { box-sizing: border-box; display: flex; flex-direction: column; overflow: hidden;
  break-inside: avoid; padding: 4mm 2mm 3mm; font-size: 11pt; }
.per-1 .card { height: 270mm; padding-top: 10mm; font-size: 14pt; }
.per-2 .card { height: 135mm; }
.per-4 .card { height: 67.5mm; padding: 2mm 2mm 1.5mm; font-size: 8.5pt; }
.card + .card { border-top: 0.3mm dashed #777; }
.card .heading { font-size: 0.85em; margin: 0; }
.card > .note { margin: 0.5mm 0; }
.card h1 { font-size: 1.7em; margin: 0.5mm 0 1mm; }
.card h1.long { font-size: 0.85em; }
.card .grades { margin: 1mm 0; }
.card .grades th, .card .grades td { text-align: center; min-width: 14mm; padding: 0.6mm 1.5mm; }
.per-1 .card .grades th, .per-1 .card .grades td { min-width: 20mm; padding: 2mm; }
.card .grades td { font-weight: bold; }
.card dl { display: flex; flex-wrap: wrap; gap: 0.5mm 2mm; margin: 0.5mm 0; }
.card dt { color: #555; }
.card dd { margin: 0 4mm 0 0; font-weight: bold; }
.card > * { flex-shrink: 0; }
.card h1 { flex-shrink: 1; min-height: 1.4em; overflow: hidden; }
.card .comment { flex: 1 1 auto; min-height: 4mm; margin-top: 1mm; padding: 0.5mm 2mm;
  border: 0.3mm solid #888; color: #555; }
.card .signature { margin: 1mm 0 0; }
.card .signature::after { content: ""; display: inline-block; width: 60mm;
  border-bottom: 0.3mm solid #444; }
@media screen {
  body { padding: 8mm; background: #eef1f4; max-width: 200mm; }
  .class, .sheet { background: #fff; padding: 8mm; margin-bottom: 8mm; box-shadow: 0 1px 4px #0003; }
}
)css";
