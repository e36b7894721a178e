#!/usr/bin/env python3
"""Writes the seed corpora of the effect-file and BMP fuzz harnesses:
fuzz/corpus/effect_file/ and fuzz/corpus/bmp/. Run from anywhere; the files are small."""

import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")


def bmp(width, height, bits, pixels=None, palette=None, top_down=False, compression=0, core=False, masks=None):
    """A BMP file; pixels(x, y) gives a palette index or an (r, g, b) tuple, y counted from the top."""
    pixels = pixels or (lambda x, y: (x * 40 % 256, y * 60 % 256, 128) if bits > 8 else (x + y) % 2)
    row_bytes = (width * bits + 31) // 32 * 4
    rows = []
    for y in range(height):
        value_bits = []
        row = bytearray()
        for x in range(width):
            value = pixels(x, y)
            if bits == 24:
                row += bytes((value[2], value[1], value[0]))
            elif bits == 32:
                row += bytes((value[2], value[1], value[0], 255))
            else:
                value_bits.append(value)
        if bits < 8:
            for x in range(0, width, 8 // bits):
                byte = 0
                for i, value in enumerate(value_bits[x:x + 8 // bits]):
                    byte |= value << (8 - bits * (i + 1))
                row.append(byte)
        elif bits == 8:
            row += bytes(value_bits)
        rows.append(bytes(row.ljust(row_bytes, b"\0")))
    if not top_down:
        rows.reverse()
    data = b"".join(rows)
    colours = b"".join(bytes((b, g, r) if core else (b, g, r, 0)) for r, g, b in (palette or []))
    if core:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, compression,
                           len(data), 2835, 2835, len(palette or []), 0)
        if masks:
            colours = struct.pack("<III", *masks) + colours
    offset = 14 + len(info) + len(colours)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + colours + data


def chunk(tag, data, declared=None):
    return tag.encode() + struct.pack("<I", len(data) if declared is None else declared) + data


def effect_file(picture, chunks=b"", effect_id=0x01000010, name=b"TestDelay", category=b"DELAY", picture_size=None):
    header = bytearray(136)
    header[0:4] = b"KFXF"
    struct.pack_into("<IQ", header, 12, 0x1, 0x3)
    header[24:88] = bytes(range(64))
    header[88] = 1
    struct.pack_into("<I", header, 96, effect_id)
    header[100:100 + len(name)] = name[:11]
    header[111:111 + len(category)] = category[:11]
    header[122:125] = bytes((0x20, 0x40, 0x60))
    struct.pack_into("<I", header, 132, len(picture) if picture_size is None else picture_size)
    return bytes(header) + picture + chunks


def info(value, load):
    return chunk("INFO", struct.pack("<IIIIf", value, 0, 0, 0, load))


HELP = (b'{"Parameters": [{"name": "Time", "explanation": "Delay time {ms}", "blackback": true, "pedal": false},'
        b' {"name": "Mix", "explanation": "Dry/wet", "blackback": false, "pedal": true}]}')


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main():
    picture = bmp(8, 4, 24)
    effects = os.path.join(ROOT, "effect_file")
    write(effects, "typical", effect_file(picture, chunk("TXE1", b"Warm delay\0") + chunk("TXJ1", "ディレイ\0".encode("cp932"))
                                          + info(5, 12.5) + chunk("PRME", HELP) + chunk("PRMJ", HELP)))
    write(effects, "no_picture", effect_file(b"", info(1, 0.5)))
    write(effects, "info_first", effect_file(bmp(2, 2, 8, palette=[(0, 0, 0), (255, 255, 255)]),
                                             info(4, 3.0) + chunk("TXE1", b"after\0")))
    write(effects, "overshooting_sizes", effect_file(picture, chunk("TXE1", b"no end", 1000) + chunk("INFO", b"\1\0", 20)))
    write(effects, "picture_past_end", effect_file(picture, picture_size=len(picture) + 10))
    write(effects, "tag_further_in", b"\0\0\0\0KFXF" + effect_file(picture)[8:])
    write(effects, "nested_help", effect_file(b"", chunk("PRME", b'{"Parameters": [[[[{"name": [1, {"a": "}"}]}]]]]}')))

    bmps = os.path.join(ROOT, "bmp")
    write(bmps, "rgb24", bmp(5, 3, 24))
    write(bmps, "rgb24_top_down", bmp(3, 2, 24, top_down=True))
    write(bmps, "rgb32_bitfields", bmp(2, 2, 32, compression=3, masks=(0xFF0000, 0xFF00, 0xFF)))
    write(bmps, "palette8", bmp(4, 4, 8, palette=[(0, 0, 0), (200, 100, 50)]))
    write(bmps, "palette4", bmp(5, 2, 4, palette=[(0, 0, 0), (255, 255, 255)]))
    write(bmps, "mono1", bmp(9, 3, 1, palette=[(0, 0, 0), (255, 255, 255)]))
    write(bmps, "core_header", bmp(3, 3, 24, core=True))
    write(bmps, "truncated", bmp(6, 6, 24)[:80])


if __name__ == "__main__":
    main()
