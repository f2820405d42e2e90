"""A tiny R3000A assembler for test programs (numbers only, no symbols)."""

import struct


def r(op, rs, rt, rd, sa, funct):
    return (op << 26) | (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct


def i(op, rs, rt, imm):
    return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF)


SPECIAL = {"sll": 0, "srl": 2, "sra": 3, "sllv": 4, "srlv": 6, "srav": 7, "jr": 8, "jalr": 9,
           "mfhi": 16, "mthi": 17, "mflo": 18, "mtlo": 19, "mult": 24, "multu": 25, "div": 26, "divu": 27,
           "add": 32, "addu": 33, "sub": 34, "subu": 35, "and": 36, "or": 37, "xor": 38, "nor": 39,
           "slt": 42, "sltu": 43}
IMM = {"addi": 8, "addiu": 9, "slti": 10, "sltiu": 11, "andi": 12, "ori": 13, "xori": 14,
       "lb": 32, "lh": 33, "lwl": 34, "lw": 35, "lbu": 36, "lhu": 37, "lwr": 38,
       "sb": 40, "sh": 41, "swl": 42, "sw": 43, "swr": 46}
NOP = 0


def alu(name, rd, rs, rt):
    return r(0, rs, rt, rd, 0, SPECIAL[name])


def shift(name, rd, rt, sa):
    return r(0, 0, rt, rd, sa, SPECIAL[name])


def imm(name, rt, rs, value):
    return i(IMM[name], rs, rt, value)


def mem(name, rt, off, base):
    return i(IMM[name], base, rt, off)


def lui(rt, value):
    return i(15, 0, rt, value)


def li(rt, value):
    """Two words: lui + ori."""
    return [lui(rt, value >> 16), i(13, rt, rt, value & 0xFFFF)]


def muldiv(name, rs, rt):
    return r(0, rs, rt, 0, 0, SPECIAL[name])


def mf(name, rd):
    return r(0, 0, 0, rd, 0, SPECIAL[name])


def jr(rs):
    return r(0, rs, 0, 0, 0, 8)


def jalr(rd, rs):
    return r(0, rs, 0, rd, 0, 9)


def jal(target):
    return (3 << 26) | ((target >> 2) & 0x3FFFFFF)


def j(target):
    return (2 << 26) | ((target >> 2) & 0x3FFFFFF)


def branch(name, rs, rt, words_ahead):
    """Offset counted in words from the delay slot."""
    op = {"beq": 4, "bne": 5, "blez": 6, "bgtz": 7}[name]
    return i(op, rs, rt, words_ahead)


def regimm(name, rs, words_ahead):
    rt = {"bltz": 0, "bgez": 1, "bltzal": 16, "bgezal": 17}[name]
    return i(1, rs, rt, words_ahead)


def syscall(code=0):
    return (code << 6) | 0x0C


def cop0(name, rt, rd):
    """mfc0 / mtc0."""
    return r(0x10, {"mfc0": 0, "mtc0": 4}[name], rt, rd, 0, 0)


def cop2(name, rt, rd):
    """mfc2 / cfc2 / mtc2 / ctc2."""
    return r(0x12, {"mfc2": 0, "cfc2": 2, "mtc2": 4, "ctc2": 6}[name], rt, rd, 0, 0)


def gte(command):
    """A GTE command word (its low 25 bits)."""
    return (0x12 << 26) | (1 << 25) | (command & 0x1FFFFFF)


def cop2_mem(name, rt, off, base):
    """lwc2 / swc2."""
    return i({"lwc2": 0x32, "swc2": 0x3A}[name], base, rt, off)


def flatten(items):
    out = []
    for x in items:
        if isinstance(x, list):
            out.extend(flatten(x))
        else:
            out.append(x & 0xFFFFFFFF)
    return out


def psx_exe(words, load=0x80010000, entry=None, data=b""):
    image = b"".join(struct.pack("<I", w) for w in flatten(words)) + data
    image += b"\0" * (-len(image) % 2048)
    hdr = bytearray(2048)
    hdr[0:8] = b"PS-X EXE"
    struct.pack_into("<IIII", hdr, 0x10, entry if entry is not None else load, 0, load, len(image))
    struct.pack_into("<I", hdr, 0x30, 0x801FFF00)
    return bytes(hdr) + image



def switch_program(index, table_addr, base=0x80010000):
    """li a0, index; a three-case jump table (v0 = 10, 11, 12), default v0 = 99.
    Returns the code and the table words to place at table_addr."""
    end = base + 84
    words = li(4, index) + [
        imm("sltiu", 9, 4, 3),                        # +8
        branch("beq", 9, 0, 16),                      # +12 -> default at +80
        shift("sll", 8, 4, 2),                        # +16
        lui(1, ((table_addr + 0x8000) >> 16) & 0xFFFF),  # +20
        alu("addu", 1, 1, 8),                         # +24
        mem("lw", 8, table_addr & 0xFFFF, 1),         # +28
        NOP,                                          # +32
        jr(8),                                        # +36
        NOP,                                          # +40
        imm("addiu", 2, 0, 10), j(end), NOP,          # +44 case 0
        imm("addiu", 2, 0, 11), j(end), NOP,          # +56 case 1
        imm("addiu", 2, 0, 12), j(end), NOP,          # +68 case 2
        imm("addiu", 2, 0, 99),                       # +80 default
        jr(31), NOP,                                  # +84
    ]
    return words, [base + 44, base + 56, base + 68]
