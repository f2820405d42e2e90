"""The movie file: six 320 x 240 frames of 24-bit R, G, B bytes, each a solid grey and each
padded to whole 2048-byte sectors so a frame starts on a sector of its own."""
import sys

LEVELS = (30, 70, 110, 150, 190, 230)
FRAME = 320 * 240 * 3
SECTORS = (FRAME + 2047) // 2048

with open(sys.argv[1], "wb") as out:
    for level in LEVELS:
        out.write(bytes([level]) * FRAME + bytes(SECTORS * 2048 - FRAME))
