#!/usr/bin/env python3
"""Writes app/CellWidthTable.h, the ranges of characters that take no cell or two cells in
the listing view, from the Unicode data files of Debian's unicode-data package:

    app/make_cell_width_table.py [/usr/share/unicode] > app/CellWidthTable.h
    clang-format-14 -i app/CellWidthTable.h

Two cells: East Asian Wide (W) and Fullwidth (F), the unassigned code points of the CJK
ideograph planes included. No cell: nonspacing and enclosing marks (Mn, Me), and the format
characters (Cf) but the soft hyphen, which shows where a line breaks at it.
"""
import os
import sys

root = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"


def merged(points):
    ranges = []
    for p in sorted(points):
        if ranges and ranges[-1][1] + 1 == p:
            ranges[-1][1] = p
        else:
            ranges.append([p, p])
    return ranges


wide = set(range(0x20000, 0x2FFFE)) | set(range(0x30000, 0x3FFFE))
version = ""
with open(os.path.join(root, "EastAsianWidth.txt"), encoding="utf-8") as f:
    for line in f:
        if not version and line.startswith("# EastAsianWidth-"):
            version = line[len("# EastAsianWidth-"):].split(".txt")[0]
        data = line.split("#")[0].strip()
        if not data:
            continue
        points, width = (s.strip() for s in data.split(";"))
        first, _, last = points.partition("..")
        if width in ("W", "F"):
            wide.update(range(int(first, 16), int(last or first, 16) + 1))

zero = set()
with open(os.path.join(root, "UnicodeData.txt"), encoding="utf-8") as f:
    start = None
    for line in f:
        fields = line.split(";")
        code, name, category = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            start = code
            continue
        first = start if name.endswith(", Last>") else code
        start = None
        if category in ("Mn", "Me") or (category == "Cf" and code != 0xAD):
            zero.update(range(first, code + 1))
wide -= zero

out = sys.stdout
out.write("// CellWidthTable.h: written by app/make_cell_width_table.py from the Unicode %s data\n"
          "// files; do not edit. Ranges of code points, first and last, in order.\n"
          "#pragma once\n\n#include <array>\n\n#include \"CellWidth.h\"\n\n"
          "namespace tintwise::cells {\n" % version)
for name, points, what in (("ZeroWidth", zero, "take no cell: Mn, Me, Cf but U+00AD"),
                           ("DoubleWidth", wide, "take two cells: East Asian W and F")):
    ranges = merged(points)
    out.write("\n// Characters that %s.\ninline constexpr std::array<TCodeRange, %d> %s = {{\n"
              % (what, len(ranges), name))
    for a, b in ranges:
        out.write("    {0x%04X, 0x%04X},\n" % (a, b))
    out.write("}};\n")
out.write("\n} // namespace tintwise::cells\n")
