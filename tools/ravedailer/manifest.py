"""Guest byte ranges of compiled functions, their checks and the `.ranges` manifest text."""

import struct
import zlib

from . import mips

MAX_RANGES = 16
RAM_WINDOW = 0x800000


def runs(addresses):
    """Contiguous [start, end) runs of word addresses."""
    out = []
    for a in sorted(addresses):
        if out and out[-1][1] == a:
            out[-1][1] = a + 4
        else:
            out.append([a, a + 4])
    return [tuple(r) for r in out]


def limit_runs(rs, cap=MAX_RANGES):
    """Merge the narrowest gaps until at most cap runs remain."""
    rs = [list(r) for r in rs]
    while len(rs) > cap:
        k = min(range(len(rs) - 1), key=lambda j: (rs[j + 1][0] - rs[j][1], j))
        rs[k][1] = rs[k + 1][1]
        del rs[k + 1]
    return [tuple(r) for r in rs]


def to_kseg0(a):
    return 0x80000000 | (a & 0x1FFFFFFF)


def delay_slots_ok(word_at, ranges):
    """The runtime's check of compiled bytes: every branch's delay slot is inside the
    ranges and is not a transfer itself; no branch-likely, coprocessor branch or odd REGIMM."""
    def inside(a):
        return any(s <= a < s + n for s, n in ranges)

    for s, n in ranges:
        if s % 4 or n < 4 or n % 4 or (s & 0x1FFFFFFF) + n > RAM_WINDOW:
            return False
    for s, n in ranges:
        for a in range(s, s + n, 4):
            w = word_at(a)
            if _is_likely(w) or _is_cop_branch(w):
                return False
            if w >> 26 == mips.OP_REGIMM and ((w >> 16) & 31) not in mips.REGIMM:
                return False
            if _is_transfer(w):
                slot = a + 4
                if (slot & 0x1FFFFFFF) > RAM_WINDOW - 4 or not inside(slot):
                    return False
                ws = word_at(slot)
                if _is_transfer(ws) or _is_likely(ws) or _is_cop_branch(ws):
                    return False
    return True


def _is_likely(w):
    return mips.OP_BEQL <= w >> 26 <= mips.OP_BGTZL


def _is_cop_branch(w):
    return mips.OP_COP0 <= w >> 26 <= mips.OP_COP3 and ((w >> 21) & 31) == mips.COP_RS_BRANCH


def _is_transfer(w):
    op = w >> 26
    if op == mips.OP_SPECIAL:
        return (w & 63) in (mips.FUNCT_JR, mips.FUNCT_JALR)
    return mips.OP_REGIMM <= op <= mips.OP_BGTZ


class Record:
    def __init__(self, entry, ranges, crc):
        self.entry = entry
        self.ranges = ranges  # [(kseg0 start, length)]
        self.crc = crc


def make_record(exe, fn):
    """Manifest record of a function, or (None, reason) when its bytes cannot be described."""
    rs = limit_runs(runs(fn.covered()))
    seg_base = exe.load_address & 0xE0000000

    def word_at(a):
        guest = seg_base | (a & 0x1FFFFFFF)
        return exe.word(guest) if exe.contains(guest) else 0xFFFFFFFF

    ranges = [(to_kseg0(s), e - s) for s, e in rs]
    if not any(s <= to_kseg0(fn.entry) <= s + n - 4 for s, n in ranges):
        return None, "entry not covered"
    if not delay_slots_ok(word_at, ranges):
        return None, "merged ranges fail the delay-slot check"
    crc = 0
    for s, n in ranges:
        crc = zlib.crc32(exe.bytes_at(seg_base | (s & 0x1FFFFFFF), n), crc)
    return Record(fn.entry, ranges, crc & 0xFFFFFFFF), None


def manifest_text(records, segment):
    lines = ["# ravedailer shard manifest"]
    if segment != 0x80000000:
        lines.append("S %X" % segment)
    for rec in records:
        lines.append("F %08X %08X" % (rec.entry, rec.crc))
        for s, n in rec.ranges:
            lines.append("R %08X %X" % (s, n))
    return "\n".join(lines) + "\n"


def parse_manifest_text(text):
    """The function records of a manifest manifest_text wrote; lines of another kind are passed
    over, and a record is kept only once its ranges are read whole."""
    records, cur = [], None
    for line in text.splitlines():
        parts = line.split()
        try:
            if len(parts) == 3 and parts[0] == "F":
                cur = Record(int(parts[1], 16), [], int(parts[2], 16))
                records.append(cur)
            elif len(parts) == 3 and parts[0] == "R" and cur is not None:
                cur.ranges.append((int(parts[1], 16), int(parts[2], 16)))
        except ValueError:
            return []
    return [r for r in records if r.ranges]


def word_le(data, off):
    return struct.unpack_from("<I", data, off)[0]
