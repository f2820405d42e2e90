#!/usr/bin/env python3
"""Writes a CD-ROM XA test disc: raw Mode 2 Form 2 sectors of 4-bit XA-ADPCM audio at
37800 Hz (real-time and audio submode bits, file 1), two channels interleaved sector by
sector, and a cue sheet for it.

Channel 0 is mono, channel 1 stereo; each carries its own continuous tones:

  channel 0        441 Hz, amplitude 8000
  channel 1 left   630 Hz, amplitude 12000
  channel 1 right  945 Hz, amplitude 6000

Each sound unit takes the filter and range that decode closest to the input.

  xa_adpcm.py --sectors 24 --bin xa.bin --cue xa.cue
"""

import argparse
import math
import os

RATE = 37800
UNIT = 28
GROUPS = 18
FILTERS = [(0, 0), (60, 0), (115, -52), (98, -55)]
SUBMODE = 0x64  # real-time, Form 2, audio
TONES = {0: [(441, 8000)], 1: [(630, 12000), (945, 6000)]}


def clamp16(x):
    return max(-32768, min(32767, x))


def encode_unit(samples, hist, f, shift):
    """Quantises 28 samples with one filter and shift; returns (error, nibbles, history)."""
    k0, k1 = FILTERS[f]
    s1, s2 = hist
    err = 0
    nibs = []
    for x in samples:
        pred = (k0 * s1 + k1 * s2 + 32) >> 6
        step = 1 << shift
        n = int(round((x - pred) / step))
        n = max(-8, min(7, n))
        y = clamp16(n * step + pred)
        err += (x - y) ** 2
        nibs.append(n & 0xF)
        s2, s1 = s1, y
    return err, nibs, (s1, s2)


def best_unit(samples, hist):
    best = None
    for f in range(4):
        k0, k1 = FILTERS[f]
        s1, s2 = hist
        peak = 0
        for x in samples:  # residual against the input itself, to size the range
            peak = max(peak, abs(x - ((k0 * s1 + k1 * s2 + 32) >> 6)))
            s2, s1 = s1, x
        shift = 0
        while shift < 12 and (7 << shift) < peak:
            shift += 1
        for sh in {max(0, shift - 1), shift, min(12, shift + 1)}:
            err, nibs, h = encode_unit(samples, hist, f, sh)
            if best is None or err < best[0]:
                best = (err, (f << 4) | (12 - sh), nibs, h)
    return best[1], best[2], best[3]


def encode_sector(channels, hists):
    """18 sound groups from one (mono) or two (stereo) lists of samples."""
    stereo = len(channels) == 2
    out = bytearray()
    pos = 0
    for _ in range(GROUPS):
        heads = [0] * 8
        units = [None] * 8
        for u in range(8):
            if stereo:
                c = u & 1
                start = pos + (u >> 1) * UNIT
            else:
                c = 0
                start = pos + u * UNIT
            heads[u], units[u], hists[c] = best_unit(channels[c][start:start + UNIT], hists[c])
        pos += (4 if stereo else 8) * UNIT
        group = bytearray(128)
        group[0:4] = bytes(heads[0:4])
        group[4:12] = bytes(heads)
        group[12:16] = bytes(heads[4:8])
        for k in range(UNIT):
            for j in range(4):
                group[16 + 4 * k + j] = units[2 * j][k] | (units[2 * j + 1][k] << 4)
        out += group
    return bytes(out)


def bcd(v):
    return (v // 10) << 4 | (v % 10)


def raw_sector(lba, channel, coding, payload):
    t = lba + 150
    s = bytearray(b"\x00" + b"\xff" * 10 + b"\x00")
    s += bytes([bcd(t // 4500), bcd(t // 75 % 60), bcd(t % 75), 2])
    sub = bytes([1, channel, SUBMODE, coding])
    s += sub + sub
    s += payload + bytes(2324 - len(payload))
    s += bytes(4)  # Form 2 EDC left zero: optional
    assert len(s) == 2352
    return bytes(s)


def tone(freq, amp, first, count):
    return [int(round(amp * math.sin(2 * math.pi * freq * (first + i) / RATE))) for i in range(count)]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sectors", type=int, default=24, help="sectors in all, alternating channels 0 and 1")
    ap.add_argument("--bin", required=True)
    ap.add_argument("--cue", required=True)
    a = ap.parse_args()

    hists = {0: [(0, 0)], 1: [(0, 0), (0, 0)]}
    done = {0: 0, 1: 0}
    disc = bytearray()
    for lba in range(a.sectors):
        ch = lba % 2
        per = GROUPS * 8 * UNIT // len(TONES[ch])
        chans = [tone(f, amp, done[ch], per) for f, amp in TONES[ch]]
        done[ch] += per
        coding = 0x01 if len(chans) == 2 else 0x00
        disc += raw_sector(lba, ch, coding, encode_sector(chans, hists[ch]))
    with open(a.bin, "wb") as f:
        f.write(disc)
    with open(a.cue, "w") as f:
        f.write('FILE "%s" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' % os.path.basename(a.bin))


if __name__ == "__main__":
    main()
