#!/usr/bin/env python3
"""Writes a 24-bit BMP whose pixels vary in all three channels: make_bmp.py FILE WIDTH HEIGHT."""
import struct
import sys


def main() -> None:
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    stride = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):  # bottom row first
        row = bytearray()
        for x in range(width):
            row += bytes(((x * 7 + y * 3) & 0xFF, (x * 13 + y * 29) & 0xFF, (x * y + 5) & 0xFF))
        row += bytes(stride - len(row))
        rows += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + rows)


if __name__ == "__main__":
    main()
