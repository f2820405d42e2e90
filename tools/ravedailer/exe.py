"""PS-X EXE reader."""

import struct

HEADER_SIZE = 2048


class ExeError(Exception):
    pass


class PsxExe:
    def __init__(self, entry, gp, load_address, image, stack_base):
        self.entry = entry
        self.gp = gp
        self.load_address = load_address
        self.image = image
        self.stack_base = stack_base

    @property
    def end(self):
        return self.load_address + len(self.image)

    def contains(self, addr, size=4):
        return self.load_address <= addr and addr + size <= self.end

    def word(self, addr):
        off = addr - self.load_address
        return struct.unpack_from("<I", self.image, off)[0]

    def bytes_at(self, addr, size):
        off = addr - self.load_address
        return self.image[off:off + size]


def parse_exe(data):
    if len(data) < HEADER_SIZE:
        raise ExeError("file too short for a PS-X EXE header (%d bytes)" % len(data))
    if data[:8] != b"PS-X EXE":
        raise ExeError("not a PS-X EXE (bad magic)")
    entry, gp, t_addr, t_size = struct.unpack_from("<IIII", data, 0x10)
    stack_base = struct.unpack_from("<I", data, 0x30)[0]
    if t_size == 0:
        raise ExeError("empty text image")
    if t_size % 4 or t_addr % 4:
        raise ExeError("text image not word-aligned (address 0x%08X, size %d)" % (t_addr, t_size))
    if HEADER_SIZE + t_size > len(data):
        raise ExeError("truncated image: header says %d bytes, file holds %d" % (t_size, len(data) - HEADER_SIZE))
    seg = t_addr & 0xE0000000
    if seg not in (0x00000000, 0x80000000, 0xA0000000):
        raise ExeError("load address 0x%08X is not in kuseg, kseg0 or kseg1" % t_addr)
    phys = t_addr & 0x1FFFFFFF
    if phys + t_size > 0x800000:
        raise ExeError("image 0x%08X+0x%X does not fit in RAM" % (t_addr, t_size))
    img = PsxExe(entry, gp, t_addr, bytes(data[HEADER_SIZE:HEADER_SIZE + t_size]), stack_base)
    if entry % 4 or not img.contains(entry):
        raise ExeError("entry 0x%08X is outside the text image" % entry)
    return img


def read_exe(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise ExeError("cannot read %s: %s" % (path, e.strerror or e))
    return parse_exe(data)
