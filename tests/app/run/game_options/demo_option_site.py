"""Writes the game_options.toml of the demo's persistent-option fixture: an option "bgm" on
the demo's status word, stored by the game at its "set-up finished" store (the word store
right after the demo loads its magic constant), so the saved value replaces what the game
stores there.

    python3 demo_option_site.py <demo.exe> <out game_options.toml>
"""

import struct
import sys

from tools.ravedailer import exe

MAGIC_HIGH = 0x4F4D  # "DEMO" >> 16
STATUS = 0x801F0000


def magic_store_pc(image):
    words = struct.unpack("<%dI" % (len(image.image) // 4), image.image[:len(image.image) & ~3])
    for k, w in enumerate(words):
        if w >> 26 != 0x0F or w & 0xFFFF != MAGIC_HIGH:
            continue
        reg = (w >> 16) & 31
        for n in range(k + 1, min(k + 8, len(words))):
            s = words[n]
            if s >> 26 == 0x2B and (s >> 16) & 31 == reg and s & 0xFFFF == 0:
                return image.load_address + 4 * n
    raise SystemExit("demo_option_site: the demo's magic store was not found")


def main(argv):
    image = exe.read_exe(argv[1])
    pc = magic_store_pc(image)
    text = ('[[option]]\nname = "bgm"\naddr = "%08X"\nsize = 1\ninit_store_pc = "%08X"\nmin = 0\nmax = 2\n'
            % (STATUS, pc))
    with open(argv[2], "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
