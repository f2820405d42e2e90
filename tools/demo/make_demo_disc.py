#!/usr/bin/env python3
"""Turns the demo's ISO9660 image into a player's disc: every 2048-byte sector wrapped as
a raw Mode 2 Form 1 sector (sync, address, subheader, EDC), then CD-DA track 2 after a
two-second pregap, in one BIN file with its cue sheet.

  make_demo_disc.py --iso demo.iso --audio track2.raw --bin demo.bin --cue demo.cue
"""

import argparse
import os
import sys

PREGAP = 150
RAW = 2352


def _edc_table():
    table = []
    for i in range(256):
        r = i
        for _ in range(8):
            r = (r >> 1) ^ (0xD8018001 if r & 1 else 0)
        table.append(r)
    return table


EDC_TABLE = _edc_table()


def edc(data):
    r = 0
    for b in data:
        r = EDC_TABLE[(r ^ b) & 0xFF] ^ (r >> 8)
    return r


def bcd(v):
    return ((v // 10) << 4) | (v % 10)


def msf_text(lba):
    return "%02d:%02d:%02d" % (lba // 4500, (lba // 75) % 60, lba % 75)


def mode2_form1(lba, user):
    t = lba + 150
    header = bytes([0]) + b"\xFF" * 10 + bytes([0, bcd(t // 4500), bcd((t // 75) % 60), bcd(t % 75), 2])
    sub = bytes([0, 0, 0x08, 0]) * 2
    body = sub + user
    check = edc(body)
    sector = header + body + check.to_bytes(4, "little")
    return sector + bytes(RAW - len(sector))  # P and Q parity left zero


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--iso", required=True)
    ap.add_argument("--audio", required=True)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--cue", required=True)
    a = ap.parse_args()
    with open(a.iso, "rb") as f:
        iso = f.read()
    if len(iso) % 2048:
        print("make_demo_disc: %s is not whole 2048-byte sectors" % a.iso, file=sys.stderr)
        return 1
    with open(a.audio, "rb") as f:
        audio = f.read()
    audio += bytes(-len(audio) % RAW)
    sectors = len(iso) // 2048
    tmp = a.bin + ".tmp"
    with open(tmp, "wb") as out:
        for lba in range(sectors):
            out.write(mode2_form1(lba, iso[lba * 2048:(lba + 1) * 2048]))
        out.write(bytes(PREGAP * RAW))
        out.write(audio)
    os.replace(tmp, a.bin)
    cue = ('FILE "%s" BINARY\r\n'
           "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
           "  TRACK 02 AUDIO\r\n    INDEX 00 %s\r\n    INDEX 01 %s\r\n") % (
               os.path.basename(a.bin), msf_text(sectors), msf_text(sectors + PREGAP))
    with open(a.cue + ".tmp", "w", newline="") as f:
        f.write(cue)
    os.replace(a.cue + ".tmp", a.cue)
    return 0


if __name__ == "__main__":
    sys.exit(main())
