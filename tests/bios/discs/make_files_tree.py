"""The tree of the file-services disc: DATA.BIN, 5000 bytes that no wrong offset could
match (crossing two sector boundaries, ending inside a third sector), and SUB/NESTED.TXT."""
import os
import sys


def data_bytes(n):
    x, out = 0x1234567, bytearray()
    for _ in range(n):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out.append(x & 0xFF)
    return bytes(out)


def main():
    root = sys.argv[1]
    os.makedirs(os.path.join(root, "SUB"), exist_ok=True)
    with open(os.path.join(root, "DATA.BIN"), "wb") as f:
        f.write(data_bytes(5000))
    with open(os.path.join(root, "SUB", "NESTED.TXT"), "wb") as f:
        f.write(b"nested file, read through A0\n")


if __name__ == "__main__":
    main()
