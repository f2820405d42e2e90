#!/usr/bin/env python3
"""Pack a little-endian MIPS ELF32 executable into a PS-X EXE.

    psxexe.py <input.elf> <output.exe>

The image is every loadable byte from the lowest to the highest file-backed
address, zero-filled between segments and padded to a 2048-byte sector.
Memory-only tails of segments become the BSS range in the header. $gp is the
linker's _gp symbol (0 when the program has none); the stack Exec sets up is
STACK_BASE with no size, the same top as the stack base word at 0x38.
"""

import os
import struct
import sys
import tempfile

HEADER_SIZE = 2048
SECTOR = 2048
RAM_START = 0x80000000
RAM_END = 0x80200000  # exclusive: 2 MiB of main RAM seen through KSEG0
STACK_BASE = 0x801FFF00
REGION_TEXT = b"Sony Computer Entertainment Inc. for North America area"

EM_MIPS = 8
ET_EXEC = 2
PT_LOAD = 1
SHT_SYMTAB = 2


class PackError(Exception):
    pass


def read_elf(data):
    if len(data) < 4 or data[:4] != b"\x7fELF":
        raise PackError("not an ELF file")
    if len(data) < 52:
        raise PackError("truncated ELF header (%d bytes)" % len(data))
    if data[4] != 1:
        raise PackError("not a 32-bit ELF (class %d)" % data[4])
    if data[5] != 1:
        raise PackError("not a little-endian ELF (data encoding %d)" % data[5])
    (e_type, e_machine, _version, e_entry, e_phoff, _shoff, _flags, _ehsize,
     e_phentsize, e_phnum) = struct.unpack_from("<HHIIIIIHHH", data, 16)
    if e_machine != EM_MIPS:
        raise PackError("not a MIPS ELF (machine %d)" % e_machine)
    if e_type != ET_EXEC:
        raise PackError("not a linked executable (ELF type %d)" % e_type)
    if e_phnum and e_phentsize < 32:
        raise PackError("bad program header size %d" % e_phentsize)
    if e_phoff + e_phnum * e_phentsize > len(data):
        raise PackError("truncated ELF: program headers past end of file")
    segments = []
    for i in range(e_phnum):
        (p_type, p_offset, p_vaddr, _paddr, p_filesz, p_memsz, _pflags,
         _align) = struct.unpack_from("<8I", data, e_phoff + i * e_phentsize)
        if p_type != PT_LOAD or p_memsz == 0:
            continue
        if p_filesz > p_memsz:
            raise PackError("segment %d: file size exceeds memory size" % i)
        if p_offset + p_filesz > len(data):
            raise PackError("truncated ELF: segment %d data past end of file" % i)
        segments.append((p_vaddr, p_memsz, data[p_offset:p_offset + p_filesz]))
    return e_entry, segments


def symbol_value(data, name):
    """Value of a symbol from the ELF's symbol table, None when absent."""
    e_shoff, = struct.unpack_from("<I", data, 32)
    e_shentsize, e_shnum = struct.unpack_from("<HH", data, 46)
    if not e_shoff or not e_shnum:
        return None
    if e_shentsize < 40 or e_shoff + e_shnum * e_shentsize > len(data):
        raise PackError("truncated ELF: section headers past end of file")
    sections = [struct.unpack_from("<10I", data, e_shoff + k * e_shentsize) for k in range(e_shnum)]
    want = name.encode("ascii")
    for sh in sections:
        if sh[1] != SHT_SYMTAB:
            continue
        off, size, link, entsize = sh[4], sh[5], sh[6], sh[9] or 16
        if link >= e_shnum or off + size > len(data) or entsize < 16:
            raise PackError("bad symbol table")
        str_off, str_size = sections[link][4], sections[link][5]
        if str_off + str_size > len(data):
            raise PackError("bad symbol string table")
        strings = data[str_off:str_off + str_size]
        for k in range(size // entsize):
            st_name, st_value = struct.unpack_from("<II", data, off + k * entsize)
            end = strings.find(b"\0", st_name)
            if st_name < len(strings) and strings[st_name:end if end >= 0 else None] == want:
                return st_value
    return None


def build_exe(data):
    entry, segments = read_elf(data)
    if not segments:
        raise PackError("no loadable segments")
    for vaddr, memsz, _ in segments:
        if vaddr < RAM_START or vaddr + memsz > RAM_END:
            raise PackError("segment 0x%08X-0x%08X lies outside main RAM "
                            "(0x%08X-0x%08X)" % (vaddr, vaddr + memsz,
                                                 RAM_START, RAM_END - 1))
    backed = [s for s in segments if s[2]]
    if not backed:
        raise PackError("no loadable segments with file contents")
    load = min(v for v, _, b in backed)
    end = max(v + len(b) for v, _, b in backed)
    if not load <= entry < end:
        raise PackError("entry point 0x%08X is outside the image 0x%08X-0x%08X"
                        % (entry, load, end))
    image = bytearray(end - load)
    for vaddr, _, blob in backed:
        image[vaddr - load:vaddr - load + len(blob)] = blob
    image += bytes(-len(image) % SECTOR)

    mem_end = max(v + m for v, m, _ in segments)
    bss_addr, bss_size = (end, mem_end - end) if mem_end > end else (0, 0)

    header = bytearray(HEADER_SIZE)
    header[0:8] = b"PS-X EXE"
    gp = symbol_value(data, "_gp") or 0
    struct.pack_into("<IIII", header, 0x10, entry, gp, load, len(image))
    struct.pack_into("<IIII", header, 0x28, bss_addr, bss_size, STACK_BASE, 0)
    struct.pack_into("<II", header, 0x38, STACK_BASE, 0)
    header[0x4C:0x4C + len(REGION_TEXT)] = REGION_TEXT
    return bytes(header) + bytes(image)


def write_atomically(path, blob):
    directory = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".psxexe-", dir=directory)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(blob)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: psxexe.py <input.elf> <output.exe>\n")
        return 2
    src, dst = argv[1], argv[2]
    try:
        with open(src, "rb") as f:
            data = f.read()
        exe = build_exe(data)
        write_atomically(dst, exe)
    except PackError as e:
        sys.stderr.write("psxexe: %s: %s\n" % (src, e))
        return 2
    except OSError as e:
        sys.stderr.write("psxexe: %s\n" % e)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
