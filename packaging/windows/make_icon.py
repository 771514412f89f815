#!/usr/bin/env python3
"""Makes the Windows icon (.ico) from the logo PNG with the standard library only.

Every size is stored as an 8-bit RGBA PNG inside the icon, which Windows reads
since Vista; the logo's 16-bit channels are cut to 8 bits and the smaller sizes
are box-filtered from the 256-pixel original.

    make_icon.py LOGO.png OUT.ico
"""
import struct
import sys
import zlib

SIZES = (256, 48, 32, 16)


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if colour != 6 or depth not in (8, 16) or interlace:
        raise SystemExit(f"{path}: an RGBA PNG without interlacing is needed")
    step = 4 * depth // 8
    stride = width * step
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = prev[i]
            c = prev[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    # One list of (r, g, b, a) rows with 8-bit channels.
    stride8 = depth // 8
    pixels = [[tuple(row[x * step + k * stride8] for k in range(4)) for x in range(width)] for row in rows]
    return width, height, pixels


def shrink(pixels, size):
    full = len(pixels)
    cut = [i * full // size for i in range(size + 1)]
    out = []
    for y in range(size):
        row = []
        for x in range(size):
            block = [pixels[j][i] for j in range(cut[y], cut[y + 1]) for i in range(cut[x], cut[x + 1])]
            alpha = sum(p[3] for p in block)
            if alpha == 0:
                row.append((0, 0, 0, 0))
                continue
            # Colours weighted by their opacity, so transparent edges do not darken the rim.
            row.append(tuple(sum(p[k] * p[3] for p in block) // alpha for k in range(3)) + (alpha // len(block),))
        out.append(row)
    return out


def png_bytes(pixels):
    size = len(pixels)
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    width, height, pixels = read_png(sys.argv[1])
    if width != height:
        raise SystemExit(f"{sys.argv[1]}: a square logo is needed")
    images = [png_bytes(pixels if size == width else shrink(pixels, size)) for size in SIZES if size <= width]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[2], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
