#!/usr/bin/env python3
"""Checks a PSXRES01 resident pack file from its format description alone.

Usage: resident_pack_check.py PACK FINGERPRINT TITLE FORMAT MODE/MAX [PATH SIZE SHA256]...
Prints "ok F D B L" when every check passes, else the first failure and exits 1.
"""
import hashlib
import os
import struct
import sys


def fail(why):
    print(why)
    sys.exit(1)


def main():
    path, fingerprint, title, fmt, mode_max = sys.argv[1:6]
    fields = sys.argv[6:]
    data = open(path, "rb").read()
    if len(data) < 96:
        fail("short file")
    magic, version, f, d, b = struct.unpack_from("<8sIIII", data, 0)
    key = data[24:56]
    (length,) = struct.unpack_from("<Q", data, 56)
    if magic != b"PSXRES01":
        fail("magic")
    if version != 1:
        fail("version")
    t = 20 * f + 28 * d + 48 * b
    if len(data) != 96 + t + length:
        fail("size %d, want %d" % (len(data), 96 + t + length))
    if hashlib.sha256(data[: 64 + t]).digest() != data[64 + t : 96 + t]:
        fail("table digest")

    want = b""
    for text in ["PSXRES01", fingerprint, title, fmt, mode_max] + fields:
        want += text.encode() + b"\0"
    if hashlib.sha256(want).digest() != key:
        fail("key")
    name = os.path.basename(path)
    if name != "%s-%s.pack" % (fmt, key[:16].hex()):
        fail("name " + name)
    if f != len(fields) // 3:
        fail("file count")

    region = data[96 + t :]
    blobs = []
    at = 64 + 20 * f + 28 * d
    for i in range(b):
        offset, size, _reserved = struct.unpack_from("<QII", data, at + 48 * i)
        digest = data[at + 48 * i + 16 : at + 48 * i + 48]
        blobs.append((offset, size, digest))
    end = 0
    for offset, size, digest in blobs:
        if offset % 16:
            fail("offset %d not on 16 bytes" % offset)
        if offset < end or offset - end > 15:
            fail("gap before %d" % offset)
        if any(region[end:offset]):
            fail("gap bytes not zero before %d" % offset)
        if hashlib.sha256(region[offset : offset + size]).digest() != digest:
            fail("blob digest at %d" % offset)
        end = offset + size
    if end != length:
        fail("bytes after the last blob")
    if len({digest for _, _, digest in blobs}) != b:
        fail("a blob stored twice")
    for i in range(f):
        lba, size, data_size, stock, blob = struct.unpack_from("<5I", data, 64 + 20 * i)
        if blob >= b or blobs[blob][1] != data_size or data_size % 2048 or not 0 <= data_size - size < 2048:
            fail("file entry %d" % i)
    for i in range(d):
        entry = struct.unpack_from("<7I", data, 64 + 20 * f + 28 * i)
        if entry[0] >= f or entry[6] >= b:
            fail("derived entry %d" % i)
    print("ok %d %d %d %d" % (f, d, b, length))


main()
