#!/usr/bin/env python3
"""Makes the reference guides that Help's Manual command opens, as PDF files, from their texts.

  make_reference_guides.py <source folder> <output folder>

For each guide below, reads <source>/<language>/<text file> and writes
<output>/<language>/<PDF name>. The texts are UTF-8 with a small markup, one item per line:

  # Title             the guide's title (the first line)
  ## Heading          a section heading
  - text             a bullet item
  text               a paragraph; lines that follow it without a blank line join it

The English guide is set in Helvetica, the Japanese one in the Japanese CID font HeiseiKakuGo-W5
with the UniJIS-UCS2-H encoding (its strings are UTF-16BE). Neither font is embedded: every PDF
viewer has them or a substitute. Only the standard library is used.
"""

import os
import sys

PAGE_WIDTH, PAGE_HEIGHT = 595, 842  # A4, in points
MARGIN_X, MARGIN_TOP, MARGIN_BOTTOM = 64, 72, 64
TITLE_SIZE, HEADING_SIZE, BODY_SIZE, FOOTER_SIZE = 20, 13, 10.5, 8
BULLET_INDENT = 14

# Advance widths (1/1000 em) of Helvetica and Helvetica-Bold for the printable ASCII characters.
HELVETICA = [
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,
]
HELVETICA_BOLD = [
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584,
]

# Characters that may not begin a line of Japanese text.
NO_LINE_START = set("、。，．・：；？！）」』】〕ー々ぁぃぅぇぉっゃゅょァィゥェォッャュョ")


class LatinFonts:
    """Helvetica and Helvetica-Bold in WinAnsiEncoding."""

    def __init__(self):
        self.regular, self.bold = "F1", "F2"

    def width(self, text, bold):
        table = HELVETICA_BOLD if bold else HELVETICA
        return sum(table[ord(c) - 32] if 32 <= ord(c) < 127 else 556 for c in text)

    def encode(self, text):
        data = text.encode("cp1252")
        out = []
        for byte in data:
            char = chr(byte)
            if char in "()\\":
                out.append("\\" + char)
            elif 32 <= byte < 127:
                out.append(char)
            else:
                out.append("\\%03o" % byte)
        return "(" + "".join(out) + ")"

    def objects(self, first):
        """The font dictionaries, numbered from first; returns (resources, [object bodies])."""
        bodies = [
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        ]
        resources = "/Font << /F1 %d 0 R /F2 %d 0 R >>" % (first, first + 1)
        return resources, bodies


class JapaneseFonts:
    """HeiseiKakuGo-W5 as a non-embedded CID font; bold headings use the same face."""

    def __init__(self):
        self.regular, self.bold = "F1", "F1"

    def width(self, text, bold):
        return sum(500 if 32 <= ord(c) < 127 else 1000 for c in text)

    def encode(self, text):
        for c in text:
            if ord(c) > 0xFFFF:
                raise ValueError("a character outside the Basic Multilingual Plane: %r" % c)
        return "<" + text.encode("utf-16-be").hex().upper() + ">"

    def objects(self, first):
        bodies = [
            "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5-UniJIS-UCS2-H "
            "/Encoding /UniJIS-UCS2-H /DescendantFonts [%d 0 R] >>" % (first + 1),
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiKakuGo-W5 "
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> "
            "/FontDescriptor %d 0 R /DW 1000 /W [1 95 500] >>" % (first + 2),
            "<< /Type /FontDescriptor /FontName /HeiseiKakuGo-W5 /Flags 4 "
            "/FontBBox [-92 -250 1010 922] /ItalicAngle 0 /Ascent 752 /Descent -221 "
            "/CapHeight 737 /StemV 114 >>",
        ]
        return "/Font << /F1 %d 0 R >>" % first, bodies


def parse(text):
    """The guide's title and its blocks: (kind, text) with kind heading, bullet or paragraph."""
    title, blocks, current = "", [], None
    for raw in text.splitlines():
        line = raw.strip()
        if not line:
            current = None
        elif line.startswith("## "):
            blocks.append(["heading", line[3:].strip()])
            current = None
        elif line.startswith("# "):
            title = line[2:].strip()
            current = None
        elif line.startswith("- "):
            current = ["bullet", line[2:].strip()]
            blocks.append(current)
        elif current is not None:
            current[1] += ("" if is_cjk(current[1][-1]) and is_cjk(line[0]) else " ") + line
        else:
            current = ["paragraph", line]
            blocks.append(current)
    if not title:
        raise ValueError("the guide has no title line")
    return title, [tuple(block) for block in blocks]


def is_cjk(char):
    return ord(char) >= 0x2E80


def tokens(text):
    """Pieces of text between which a line may break: words with their spaces, single CJK
    characters, and characters that may not begin a line joined to what precedes them."""
    pieces, word = [], ""
    for char in text:
        if is_cjk(char):
            if word:
                pieces.append(word)
                word = ""
            if char in NO_LINE_START and pieces:
                pieces[-1] += char
            else:
                pieces.append(char)
        elif char == " ":
            pieces.append(word + " ")
            word = ""
        else:
            word += char
    if word:
        pieces.append(word)
    return pieces


def wrap(text, fonts, bold, size, width):
    lines, line = [], ""
    for piece in tokens(text):
        candidate = line + piece
        if line and fonts.width(candidate.rstrip(), bold) * size / 1000 > width:
            lines.append(line.rstrip())
            line = piece.lstrip()
        else:
            line = candidate
    if line.strip():
        lines.append(line.rstrip())
    return lines


def layout(title, blocks, fonts, footer):
    """The content streams of the pages."""
    pages, ops = [], []
    y = PAGE_HEIGHT - MARGIN_TOP
    text_width = PAGE_WIDTH - 2 * MARGIN_X

    def show(x, baseline, font, size, text):
        ops.append("BT /%s %g Tf %g %g Td %s Tj ET" % (font, size, x, baseline, fonts.encode(text)))

    def new_page():
        nonlocal ops, y
        if ops:
            pages.append(ops)
        ops = []
        y = PAGE_HEIGHT - MARGIN_TOP

    def room_for(height):
        if y - height < MARGIN_BOTTOM:
            new_page()

    for line in wrap(title, fonts, True, TITLE_SIZE, text_width):
        show(MARGIN_X, y - TITLE_SIZE, fonts.bold, TITLE_SIZE, line)
        y -= TITLE_SIZE * 1.3
    ops.append("0.6 w %g %g m %g %g l S" % (MARGIN_X, y - 4, PAGE_WIDTH - MARGIN_X, y - 4))
    y -= 18

    for kind, text in blocks:
        if kind == "heading":
            room_for(HEADING_SIZE * 1.4 + 10 + BODY_SIZE * 2.7)  # keep a heading with two lines
            y -= 8
            show(MARGIN_X, y - HEADING_SIZE, fonts.bold, HEADING_SIZE, text)
            y -= HEADING_SIZE * 1.5
            continue
        indent = BULLET_INDENT if kind == "bullet" else 0
        lines = wrap(text, fonts, False, BODY_SIZE, text_width - indent)
        for index, line in enumerate(lines):
            room_for(BODY_SIZE * 1.4)
            if kind == "bullet" and index == 0:
                ops.append("%g %g %g %g re f" % (MARGIN_X + 3, y - BODY_SIZE * 0.62, 3, 3))
            show(MARGIN_X + indent, y - BODY_SIZE, fonts.regular, BODY_SIZE, line)
            y -= BODY_SIZE * 1.4
        y -= BODY_SIZE * 0.5
    pages.append(ops)

    streams = []
    for number, page_ops in enumerate(pages, 1):
        label = "%s  %d / %d" % (footer, number, len(pages))
        label_width = fonts.width(label, False) * FOOTER_SIZE / 1000
        page_ops = page_ops + ["BT /%s %g Tf %g %g Td %s Tj ET" % (fonts.regular, FOOTER_SIZE,
                               (PAGE_WIDTH - label_width) / 2, MARGIN_BOTTOM / 2, fonts.encode(label))]
        streams.append("\n".join(page_ops) + "\n")
    return streams


def text_string(text):
    """A PDF text string: PDFDocEncoding for ASCII, else UTF-16BE with its byte-order mark."""
    if all(32 <= ord(c) < 127 for c in text):
        return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"
    return "<FEFF" + text.encode("utf-16-be").hex().upper() + ">"


def make_pdf(title, blocks, fonts, footer, language):
    streams = layout(title, blocks, fonts, footer)
    # 1 catalog, 2 page tree, 3 information, then the fonts, then a page and its content per page.
    font_first = 4
    resources, font_bodies = fonts.objects(font_first)
    page_first = font_first + len(font_bodies)
    page_numbers = [page_first + 2 * i for i in range(len(streams))]

    bodies = [
        "<< /Type /Catalog /Pages 2 0 R /Lang %s >>" % text_string(language),
        "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % n for n in page_numbers), len(streams)),
        "<< /Title %s /Producer (make_reference_guides.py) >>" % text_string(title),
    ] + font_bodies
    for number, stream in zip(page_numbers, streams):
        data = stream.encode("ascii")
        bodies.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << %s >> /Contents %d 0 R >>"
                      % (PAGE_WIDTH, PAGE_HEIGHT, resources, number + 1))
        bodies.append("<< /Length %d >>\nstream\n%sendstream" % (len(data), stream))

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(bodies, 1):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (number, body)).encode("ascii")
    xref = len(out)
    out += ("xref\n0 %d\n" % (len(bodies) + 1)).encode("ascii")
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += ("%010d 00000 n \n" % offset).encode("ascii")
    out += ("trailer\n<< /Size %d /Root 1 0 R /Info 3 0 R >>\nstartxref\n%d\n%%%%EOF\n"
            % (len(bodies) + 1, xref)).encode("ascii")
    return bytes(out)


GUIDES = [
    # folder, text file, PDF name, fonts, footer, language tag
    ("en", "reference-guide.txt", "Vorn Tonvara Reference Guidel_e.pdf", LatinFonts, "VORN Tonvara Reference Guide", "en"),
    ("jp", "reference-guide.txt", "Vorn Tonvara Reference Guidel_j.pdf", JapaneseFonts,
     "VORN Tonvara \u30ea\u30d5\u30a1\u30ec\u30f3\u30b9\u30ac\u30a4\u30c9", "ja"),
]


def write_atomically(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    source, output = sys.argv[1], sys.argv[2]
    for folder, text_name, pdf_name, fonts, footer, language in GUIDES:
        with open(os.path.join(source, folder, text_name), encoding="utf-8") as text_file:
            title, blocks = parse(text_file.read())
        os.makedirs(os.path.join(output, folder), exist_ok=True)
        write_atomically(os.path.join(output, folder, pdf_name), make_pdf(title, blocks, fonts(), footer, language))
    return 0


if __name__ == "__main__":
    sys.exit(main())
