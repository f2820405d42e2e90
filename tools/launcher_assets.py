#!/usr/bin/env python3
"""Writes the launcher's pictures and fonts under an assets folder (argument 1).

The pictures are our own plain drawings, made here from a few shapes: box art, the three
pad pictures (the digital one as a 24-bit TGA on a flat key colour), brand marks,
cartridges, the accessory pak, the four verdict badges, the memory card and the flag
sheet (a PNG of 26 x 26 cells, row = first letter of the country code, column = second;
a few plain striped and geometric flags, the other cells transparent). The fonts are
copied from Debian's font packages (fonts-lato, fonts-noto-core) when they are installed;
a missing one is skipped and the launcher falls back to its default font.
"""
import os
import shutil
import struct
import sys
import zlib


def tga(path, width, height, pixel, bits=32):
    """pixel(x, y) -> (r, g, b, a); rows written top first."""
    descriptor = 0x28 if bits == 32 else 0x20
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, bits, descriptor)
    out = bytearray(header)
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            out += bytes((b, g, r, a)) if bits == 32 else bytes((b, g, r))
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, path)


def png(path, width, height, pixel):
    """8-bit RGBA PNG; pixel(x, y) -> (r, g, b, a)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    out += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, path)


def inside_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x >= x1 or y < y0 or y >= y1:
        return False
    cx = min(max(x, x0 + r), x1 - 1 - r)
    cy = min(max(y, y0 + r), y1 - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


CLEAR = (0, 0, 0, 0)


def box_art(x, y):
    if inside_circle(x, y, 128, 128, 20):
        return (30, 36, 56, 255)
    if inside_circle(x, y, 128, 128, 90):
        return (120, 140, 190, 255)
    return (24, 30, 48, 255)


def pad_shape(body, accent, back):
    def pixel(x, y):
        if inside_circle(x, y, 90, 130, 55) or inside_circle(x, y, 230, 130, 55) or \
                inside_round_rect(x, y, 50, 50, 270, 140, 30):
            if inside_circle(x, y, 230, 95, 10) or inside_circle(x, y, 255, 110, 10) or \
                    inside_circle(x, y, 205, 110, 10) or inside_circle(x, y, 230, 125, 10):
                return accent
            if (80 <= x < 100 and 75 <= y < 135) or (60 <= x < 120 and 95 <= y < 115):
                return accent
            return body
        return back
    return pixel


def badge(colour):
    def pixel(x, y):
        return colour if inside_circle(x, y, 31.5, 31.5, 30) else CLEAR
    return pixel


def cart(colour):
    def pixel(x, y):
        return colour if inside_round_rect(x, y, 8, 4, 88, 92, 6) else CLEAR
    return pixel


def card(x, y):
    if inside_round_rect(x, y, 10, 4, 86, 124, 6):
        return (70, 80, 110, 255) if y > 20 else (150, 160, 190, 255)
    return CLEAR


def brand(x, y):
    return (46, 125, 255, 255) if inside_round_rect(x, y, 0, 0, 128, 48, 10) else CLEAR


FLAG_W, FLAG_H = 32, 24
RED, WHITE, BLUE = (206, 17, 38, 255), (255, 255, 255, 255), (0, 56, 147, 255)
GREEN, BLACK, GOLD = (0, 140, 69, 255), (0, 0, 0, 255), (255, 206, 0, 255)


def vertical(*colours):
    return lambda x, y: colours[x * len(colours) // FLAG_W]


def horizontal(*colours):
    return lambda x, y: colours[y * len(colours) // FLAG_H]


def disc(field, dot):
    return lambda x, y: dot if inside_circle(x, y, 15.5, 11.5, 7) else field


def cross(field, bar):
    return lambda x, y: bar if 9 <= x < 14 or 10 <= y < 14 else field


FLAGS = {
    "FR": vertical(BLUE, WHITE, RED),
    "IT": vertical(GREEN, WHITE, RED),
    "IE": vertical(GREEN, WHITE, (255, 130, 0, 255)),
    "BE": vertical(BLACK, GOLD, RED),
    "DE": horizontal(BLACK, RED, GOLD),
    "NL": horizontal(RED, WHITE, BLUE),
    "AT": horizontal(RED, WHITE, RED),
    "JP": disc(WHITE, (188, 0, 45, 255)),
    "SE": cross((0, 106, 167, 255), (254, 204, 0, 255)),
    "DK": cross((200, 16, 46, 255), WHITE),
}


def flag_sheet(x, y):
    row, col = y // FLAG_H, x // FLAG_W
    draw = FLAGS.get(chr(65 + row) + chr(65 + col))
    return draw(x % FLAG_W, y % FLAG_H) if draw else CLEAR


FONTS = [
    ("/usr/share/fonts/truetype/lato/Lato-Regular.ttf", "LatoLatin-Regular.ttf"),
    ("/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf", "NotoSansSymbols2-Regular.ttf"),
]


def main():
    if len(sys.argv) != 2:
        print("usage: launcher_assets.py ASSETS_DIR", file=sys.stderr)
        return 2
    root = sys.argv[1]
    img = os.path.join(root, "img")
    fonts = os.path.join(root, "fonts")
    os.makedirs(img, exist_ok=True)
    os.makedirs(fonts, exist_ok=True)
    tga(os.path.join(img, "boxart.tga"), 256, 256, box_art)
    tga(os.path.join(img, "pad.tga"), 320, 200, pad_shape((200, 204, 214, 255), (60, 70, 96, 255), CLEAR))
    tga(os.path.join(img, "pad_analog.tga"), 320, 200, pad_shape((64, 68, 80, 255), (180, 190, 210, 255), CLEAR))
    # The digital pad stands on a flat key colour, which the loader makes transparent.
    tga(os.path.join(img, "pad_digital.tga"), 320, 200,
        pad_shape((190, 194, 204, 255), (60, 70, 96, 255), (255, 0, 255, 255)), bits=24)
    for name in ("brand_mark.tga", "brand_psx.tga"):
        tga(os.path.join(img, name), 128, 48, brand)
    carts = {"cart_empty.tga": (90, 96, 110, 255), "cart_red.tga": (200, 60, 60, 255),
             "cart_blue.tga": (60, 90, 200, 255), "cart_yellow.tga": (220, 190, 60, 255),
             "cart_green.tga": (60, 170, 90, 255), "tpak_empty.tga": (110, 110, 120, 255)}
    for name, colour in carts.items():
        tga(os.path.join(img, name), 96, 96, cart(colour))
    verdicts = {"verdict_ok.tga": (70, 227, 155, 255), "verdict_warn.tga": (245, 178, 60, 255),
                "verdict_bad.tga": (230, 80, 80, 255), "verdict_none.tga": (126, 138, 163, 255)}
    for name, colour in verdicts.items():
        tga(os.path.join(img, name), 64, 64, badge(colour))
    tga(os.path.join(img, "memcard.tga"), 96, 128, card)
    png(os.path.join(img, "flags.png"), 26 * FLAG_W, 26 * FLAG_H, flag_sheet)
    for source, name in FONTS:
        target = os.path.join(fonts, name)
        if os.path.exists(source):
            shutil.copyfile(source, target + ".part")
            os.replace(target + ".part", target)
        elif os.path.exists(target):
            os.remove(target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
