#!/usr/bin/env bash
# Builds the fuzz targets (cue sheets, ISO9660 lookup, CHD reader, CHD children
# over a parent, the settings.toml, game_options.toml and game.toml readers, the
# device state sections, the machine-state container, the input route readers,
# the launcher's ROM patchers, the mod manifest reader, the mod selection state file, file
# lookups inside a Mode-2 donor's bytes, text
# translation's tables over guest RAM, the native-text catalog reader, message encoder and
# font composition, the texture pack's HDT1 tracking state, replacement texture images
# through their decoding gate, DuckStation-layout replacement names and config.yaml, the
# renderer's "pfx 1" post-effect presets, the launcher's cover picture check, its
# moderation list and its emoji sequence scanner)
# with libFuzzer, ASan and UBSan, makes a small seed corpus and runs each target
# for FUZZ_SECONDS. Exits non-zero when any target finds a fault. The corpus and
# any crash artifacts stay in the build folder; every scratch folder is removed.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-20}"
CXX_BIN="${FUZZ_CXX:-clang++-14}"
# The state-load target runs the runtime and guest programs of the main build (a no-op
# when scripts/build.sh has just built it).
RUNTIME_BUILD="${FUZZ_RUNTIME_BUILD:-${BUILD_DIR:-$ROOT/build}}"
case "$RUNTIME_BUILD" in /*) ;; *) RUNTIME_BUILD="$ROOT/$RUNTIME_BUILD" ;; esac
[ -f "$RUNTIME_BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$RUNTIME_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$RUNTIME_BUILD" --target vdz_runtime_shared guest_gpu_frame guest_vblank_wait_120

cmake -S "$ROOT/fuzz" -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$CXX_BIN" -DVDZ_RUNTIME_BUILD="$RUNTIME_BUILD" >/dev/null
cmake --build "$OUT"

SEEDS="$OUT/seeds"
WORK="$OUT/work"
# The targets write each input to a file; they run inside this folder (in
# memory where possible), which goes with everything else temporary.
RUN_BASE=/tmp
[ -w /dev/shm ] && RUN_BASE=/dev/shm
RUN_DIR="$(mktemp -d "$RUN_BASE/vdz-fuzz-run.XXXXXX")"
cleanup() { rm -rf "$RUN_DIR" "$SEEDS" "$WORK"; }
trap cleanup EXIT
rm -rf "$SEEDS" "$WORK"
TARGETS=(fuzz_cue fuzz_iso9660 fuzz_chd fuzz_chd_parent fuzz_settings_toml fuzz_game_options_toml fuzz_game_toml
  fuzz_sio_snapshot fuzz_gpu_snapshot fuzz_cdrom_snapshot fuzz_spu_snapshot fuzz_boot_state fuzz_state_resume fuzz_input_route
  fuzz_rom_patch fuzz_manifest fuzz_state_file fuzz_translation_table fuzz_native_text fuzz_hdt1
  fuzz_pfx_preset fuzz_texture_image fuzz_duck_names fuzz_duck_config fuzz_mode2_disc
  fuzz_cover_picture fuzz_moderation_ini fuzz_emoji_scan)
for t in "${TARGETS[@]}"; do mkdir -p "$SEEDS/$t"; done
mkdir -p "$WORK/root/MOVIE"

# A tiny volume: SYSTEM.CNF, an executable stand-in and one sub-folder.
printf 'BOOT = cdrom:\\SLUS_000.01;1\r\nTCB = 4\r\n' >"$WORK/root/SYSTEM.CNF"
head -c 6000 /dev/urandom >"$WORK/root/SLUS_000.01"
printf 'movie' >"$WORK/root/MOVIE/INTRO.STR"
genisoimage -quiet -V SEED -o "$WORK/seed.iso" "$WORK/root"
# The ISO9660 target supplies the 16 system-area sectors itself.
dd if="$WORK/seed.iso" of="$SEEDS/fuzz_iso9660/volume" bs=2048 skip=16 count=32 status=none
# The same volume as a Mode-2 donor's bytes: each sector behind a Form 1 subheader.
python3 - "$WORK/seed.iso" "$SEEDS/fuzz_mode2_disc/volume" <<'PY'
import sys
iso = open(sys.argv[1], "rb").read()
sub = bytes([0, 0, 0x08, 0]) * 2
out = b"".join(sub + iso[i:i + 2048] + bytes(280) for i in range(16 * 2048, min(len(iso), 48 * 2048), 2048))
open(sys.argv[2], "wb").write(out)
PY

head -c $((2352 * 40)) /dev/urandom >"$WORK/audio.bin"
cat >"$WORK/disc.cue" <<CUE
FILE "seed.iso" BINARY
  TRACK 01 MODE1/2048
    INDEX 01 00:00:00
FILE "audio.bin" BINARY
  TRACK 02 AUDIO
    PREGAP 00:00:10
    INDEX 00 00:00:00
    INDEX 01 00:00:05
    POSTGAP 00:00:03
CUE
# Images of a few sectors in hunks of two frames, so each input decodes in
# microseconds and the mutations reach the map, metadata and codec paths; a
# mutated 200 KB image spends its time inflating data instead.
SMALL=(-hs 4896)

# A disc as pressed, with EDC and parity, so the CD codecs drop and the
# reader rebuilds the parity; every codec chdman has, and the zstd ones from
# our writer.
"$OUT/chd_seed_writer" "$WORK"
cp "$WORK/tiny_cdzs.chd" "$WORK/tiny_zstd.chd" "$SEEDS/fuzz_chd/"
for c in default cdlz cdzl cdfl none zlib lzma huff flac; do
  opt=(-c "$c")
  if [ "$c" = default ]; then opt=(); fi
  chdman createcd -i "$WORK/tiny.cue" -o "$SEEDS/fuzz_chd/tiny_$c.chd" "${opt[@]}" "${SMALL[@]}" -f >/dev/null 2>&1
done
chdman createcd -i "$WORK/tiny_gaps.cue" -o "$SEEDS/fuzz_chd/tiny_gaps.chd" "${SMALL[@]}" -f >/dev/null 2>&1
# The parent of the family seed below.
chdman createcd -i "$WORK/pressed.cue" -o "$WORK/pressed_default.chd" -f >/dev/null 2>&1

# Parent and child: the pressed disc with a few changed sectors over the
# pressed disc, as one input (parent length, parent, child).
python3 - "$WORK" <<'PY'
import sys
d = sys.argv[1]
b = bytearray(open(d + "/pressed.bin", "rb").read())
for i in range(24 + 5 * 2352, 24 + 5 * 2352 + 64):
    b[i] ^= 0x55
open(d + "/child.bin", "wb").write(b)
open(d + "/child.cue", "w").write(open(d + "/pressed.cue").read().replace("pressed.bin", "child.bin"))
PY
chdman createcd -i "$WORK/child.cue" -o "$WORK/child.chd" -op "$WORK/pressed_default.chd" -f >/dev/null 2>&1
python3 - "$WORK/pressed_default.chd" "$WORK/child.chd" "$SEEDS/fuzz_chd_parent/family" <<'PY'
import struct, sys
parent = open(sys.argv[1], "rb").read()
child = open(sys.argv[2], "rb").read()
open(sys.argv[3], "wb").write(struct.pack("<I", len(parent)) + parent + child)
PY

cp "$WORK/disc.cue" "$SEEDS/fuzz_cue/two_files.cue"
cat >"$SEEDS/fuzz_cue/one_file.cue" <<'CUE'
REM a single raw file with gaps
FILE "A.BIN" BINARY
  TRACK 01 MODE2/2352
    INDEX 01 00:00:00
    POSTGAP 00:00:02
  TRACK 02 AUDIO
    PREGAP 00:00:04
    INDEX 00 00:00:03
    INDEX 01 00:00:05
FILE b.iso BINARY
  TRACK 03 MODE1/2048
    INDEX 01 00:00:00
FILE "c.bin" WAVE
CUE

cat >"$SEEDS/fuzz_settings_toml/all_tables.toml" <<'TOML'
settings_format = 2
[video]
renderer = "opengl"
window_width = 1280
fov_scale = 1.5
fullscreen = 1
vsync = "adaptive"
frame_interpolation_fps = 120
aspect_ratio = "16:9"
supersample = 2
antialiasing_mode = "fxaa"
dynamic_resolution_min = "720p"
fast_boot = true
[hotkeys]
rewind_pad = 1272
fast_forward_speed = 2.26
fast_forward_mode = "toggle"
[launcher]
skip_launcher = false
[netplay]
player_name = 'J\u00f6rg "the pad"'
lobby_url = "https://example.invalid/lobby"
[bios]
path = "bios/scph1001.bin"
[disc]
path = "games/Game (Track 1).cue"
selected = 2
[memcard]
dir = "cards"
card1 = "cards/a.mcd"
enable2 = false
[localization]
language = "de"
[tamboro_timing]
mode = "Permissive"
extra_early = 12
[controller]
p1_device = "keyboard"
p2_analog = false
p2_mode = "negcon"
p3_deadzone = 100
deadzone = 5000
multitap = true
mouse_sensitivity = 0.5
anti_deadzone = 800
[audio]
buffer_ms = 200
TOML
cat >"$SEEDS/fuzz_game_options_toml/two_options.toml" <<'TOML'
[[option]]
name = "volume"
addr = "80012340"
size = 1
max = 10

[[option]]
name = "speed"
addr = "0x80012342"
size = 2
init_store_pc = "80020000"
min = -3
max = 3
TOML
# A set-mode file needs no executable; the other carries multi-line strings
# that hold table headers and keys, for the [controller] edit.
cat >"$SEEDS/fuzz_game_toml/set_mode.toml" <<'TOML'
[set]
title = "Seed"

[game]
id = "SLUS-00001"
players = 2
discs = ["disc1.cue", "disc2.cue"]
disc_crc = "1234ABCD"

[netplay]
require_cue = true
local_viewport = "split"

[widescreen]
offer = true

[video]
offer_vulkan = true

[controller]
multitap_analog = false
TOML
cat >"$SEEDS/fuzz_game_toml/strings.toml" <<'TOML'
[game]
name = "Seed"
exe = "SLUS_000.01"
load_address = "80010000"
entry_pc = "80010000"
text_size = "1000"
notes = """
[controller]
multitap_analog = false
"""

[ravedailer]
seeds = "seeds.toml"
strict = false

[controller]
help = '''
[audio]
'''
multitap_analog = true

[audio]
buffer_ms = 90
TOML

# 64 KB of nesting for each TOML reader: refused before toml11 parses it, whose
# recursion would otherwise run out of stack.
python3 - "$SEEDS" <<'PY'
import sys
d = sys.argv[1]
deep = "a = " + "[" * 32760 + "]" * 32760 + "\n"
tables = "a = " + "{b = " * 10000 + "1" + "}" * 10000 + "\n"
for t in ("fuzz_settings_toml", "fuzz_game_options_toml", "fuzz_game_toml"):
    open(f"{d}/{t}/deep_arrays.toml", "w").write(deep)
    open(f"{d}/{t}/deep_inline_tables.toml", "w").write(tables)
PY

# Serial-port sections: no models, full (553 bytes) and replay (549); the card model,
# full (568) and replay (565). Each with analog kind 1 where a trailer ends it.
python3 - "$SEEDS/fuzz_sio_snapshot" <<'PY'
import sys
d = sys.argv[1]
for name, pick, size, trailer in (("plain", 0x00, 553, True), ("plain_replay", 0x10, 549, False),
                                   ("card", 0x01, 568, True), ("card_replay", 0x11, 565, False)):
    b = bytearray(size)
    if trailer:
        b[-1] = 1
    open(f"{d}/{name}", "wb").write(bytes([pick]) + b)
PY

# GPU section: an idle register block ("GPR1", hold word 0x200), no interrupt tail,
# behind the byte that sets the GPU up (0: no timed FIFO).
# CD-ROM sections: the first layout, the first with the sector ring, and the latest.
# SPU sections: the first byte picks the voice model (bit 0) and private voices (bit 1).
python3 - "$SEEDS" <<'PY'
import struct, sys
d = sys.argv[1]
b = bytearray(296)
b[288:292] = b"GPR1"
struct.pack_into("<I", b, 280, 0x200)
open(f"{d}/fuzz_gpu_snapshot/idle", "wb").write(bytes([0]) + b)
# Laid over a valid section of a GPU with the timed FIFO (each model), with and
# without the cycle-timed model: the first byte sets the GPU up.
for pick in (0x81, 0x82, 0x83, 0x85, 0x86, 0x87):
    open(f"{d}/fuzz_gpu_snapshot/over_{pick:02x}", "wb").write(bytes([pick]) + bytes(8))
for name, length in (("v0", 4935), ("v1", 23739), ("v5", 23770)):
    b = bytearray(length)
    b[3] = 0x1F
    for at, v in ((4883, 1), (4887, 1), (4891, 32)):
        struct.pack_into("<i", b, at, v)
    if length > 4935:
        b[4935:4939] = b"CDF2"
    if length == 23770:
        b[23739:23743], b[23744:23748], b[23749:23753] = b"CDF3", b"CDF4", b"CDF5"
        b[23753:23761] = bytes([0x80, 0, 0, 0x80] * 2)
        b[23761:23765] = b"CDF6"
    open(f"{d}/fuzz_cdrom_snapshot/{name}", "wb").write(b)
for name, pick, length in (("plain", 0, 3332), ("private", 2, 6476), ("source", 1, 5433), ("both", 3, 8577)):
    b = bytearray(length)
    if pick & 1:
        b[length - 2121:length - 2117] = b"SPK3"
    open(f"{d}/fuzz_spu_snapshot/{name}", "wb").write(bytes([pick]) + b)
PY

# A machine state saved after a guest program ran (compressed, 27 KB).
cp "$ROOT/fuzz/seeds/boot_state_gpu_frame.pst" "$SEEDS/fuzz_boot_state/"

# Whole state files for the load-and-run target: slot 1 as the target's machine saves it
# (sections deflated), and the same state with its small sections stored raw, then with
# every section raw, so mutations reach the fields that steer control and RAM itself
# instead of only breaking the deflate streams.
export VDZ_FUZZ_GUEST_DIR="$RUNTIME_BUILD/guest"
mkdir -p "$WORK/resume"
(cd "$WORK/resume" && VDZ_FUZZ_WRITE_SEED="$SEEDS/fuzz_state_resume/slot1.pst" "$OUT/fuzz_state_resume" -runs=0 \
  >/dev/null 2>&1)
python3 - "$SEEDS/fuzz_state_resume" <<'PY'
import struct, sys, zlib
d = sys.argv[1]
b = open(d + "/slot1.pst", "rb").read()
for name, limit in (("small_raw.pst", 65536), ("all_raw.pst", 1 << 30)):
    pos, out = 36, [b[:36]]
    for _ in range(struct.unpack_from("<I", b, 28)[0]):
        sid, enc, n = struct.unpack_from("<IIQ", b, pos)
        stored = b[pos + 16:pos + 16 + n]
        pos += 16 + n
        if enc == 1 and struct.unpack_from("<I", stored)[0] <= limit:
            enc, stored = 0, zlib.decompress(stored[4:])
        out.append(struct.pack("<IIQ", sid, enc, len(stored)) + stored)
    open(f"{d}/{name}", "wb").write(b"".join(out))
PY

# Input routes: a PSXRTI1 and a PSXRTI2 route, PSXRTI3 routes with every entry kind (one
# DualShock port, and two digital ports with console events and a disc set), and a replay.
python3 - "$SEEDS/fuzz_input_route" <<'PY'
import struct, sys
d = sys.argv[1]
def entry(tag, payload):
    return struct.pack("<II", tag, len(payload)) + payload + bytes(-len(payload) % 4)
def digital(n):
    return b"".join(struct.pack("<IHBB", i, 0xFFFF if i % 3 else 0xFFBF, 0, 0) for i in range(1, n + 1))
def dualshock(n):
    return b"".join(struct.pack("<IH4BBB", i, 0xFFFF, 0x80, 0x7F, 0x80, 0x81, i % 2, 0) for i in range(1, n + 1))
def two_pad(n):
    return b"".join(struct.pack("<IHHHH", i, 0xFFFE, 0, 0xFFF0 | i % 4, 0) for i in range(1, n + 1))
def v3(record_size, frames, ext, records):
    return b"PSXRTI3\0" + struct.pack("<IIIII", 3, record_size, frames, 0, len(ext)) + ext + records
open(f"{d}/v1", "wb").write(b"PSXRTI1\0" + struct.pack("<IIII", 1, 8, 6, 0) + digital(6))
open(f"{d}/v2", "wb").write(b"PSXRTI2\0" + struct.pack("<IIII", 2, 12, 4, 0) + dualshock(4))
identity = (entry(0x80000101, b"0123456789abcdef0123456789abcdef01234567") + entry(0x80000102, b"SLUS-00001")
            + entry(0x80000103, bytes([2, 0, 0, 0]) + bytes(range(32))) + entry(0x80000104, b"SCPH1001")
            + entry(0x80000105, b"hle"))
markers = entry(0x80000110, struct.pack("<IB3x", 1, 1)) + entry(0x80000110, struct.pack("<IB3x", 3, 2))
checkpoint = entry(0x80000111, struct.pack("<IIQ", 3, 0, 123456) + bytes(32) + bytes(4096))
ext = entry(0x201, bytes([1, 0, 0, 0, 2])) + identity + markers + checkpoint + entry(0x204, struct.pack("<II", 1, 4000000))
open(f"{d}/v3_dualshock", "wb").write(v3(12, 4, ext, dualshock(4)))
events = entry(0x202, struct.pack("<I", 3) + struct.pack("<IBBH", 1, 2, 0, 0) + struct.pack("<IBBH", 1, 4, 2, 0)
               + struct.pack("<IBBH", 2, 3, 2, 0))
discs = entry(0x203, struct.pack("<I", 2) + bytes([1, 0, 0, 0]) + bytes(32) + bytes([2, 0, 0, 0]) + bytes(32))
ext = entry(0x201, bytes([2, 0, 0, 0, 1, 1])) + events + discs + entry(0x80000FFF, bytes(39)) + entry(0x80000305, bytes(5))
open(f"{d}/v3_two_pad", "wb").write(v3(12, 5, ext, two_pad(5)))
open(f"{d}/v3_plain", "wb").write(v3(8, 7, b"", digital(7)))
# A replay from power-on with no card, settings, digests, a 1 x 1 thumbnail and a name.
end = entry(0x80000110, struct.pack("<IB3x", 2, 3)) + entry(0x80000111, struct.pack("<IIQ", 2, 0, 99) + bytes(4128))
ext = (identity + entry(0x306, bytes(4)) + entry(0x307, bytes(4)) + entry(0x302, b"cd_speed=2\nmods=none")
       + entry(0x303, struct.pack("<I", 1) + bytes(20)) + entry(0x80000304, struct.pack("<HH", 1, 1) + bytes(4))
       + entry(0x80000305, "T \u00b7 0:00".encode()) + end)
open(f"{d}/replay", "wb").write(v3(12, 2, ext, dualshock(2)))
PY

# ROM patches behind a flags byte and a two-byte source length: IPS with data, run and
# grow records, IPS32, and BPS with all four actions (flag 1: the target keeps its CRCs
# right, the harness fixes the others after mutation).
python3 - "$SEEDS/fuzz_rom_patch" <<'PY'
import struct, sys, zlib
d = sys.argv[1]
src = b"ABCDEFGHIJKLMNOP" * 4
def framed(flags, source, patch):
    return bytes([flags]) + struct.pack("<H", len(source)) + source + patch
def number(v):
    out = bytearray()
    while True:
        x = v & 0x7F
        v >>= 7
        if v == 0:
            out.append(0x80 | x)
            return bytes(out)
        out.append(x)
        v -= 1
ips = b"PATCH" + struct.pack(">IH", 2, 3)[1:] + b"xyz" + struct.pack(">IHHB", 70, 0, 9, 0x55)[1:] + b"EOF"
open(f"{d}/ips", "wb").write(framed(0, src, ips))
ips32 = b"IPS32" + struct.pack(">IH", 1, 2) + b"ab" + struct.pack(">IHHB", 100, 0, 4, 1) + b"EEOF"
open(f"{d}/ips32", "wb").write(framed(0, src, ips32))
target = src[:8] + b"new" + src[20:24] + src[20:24] * 3
body = b"BPS1" + number(len(src)) + number(len(target)) + number(0)
body += number((8 - 1) << 2 | 0) + number((3 - 1) << 2 | 1) + b"new"
body += number((4 - 1) << 2 | 2) + number(20 << 1) + number((12 - 1) << 2 | 3) + number(11 << 1)
body += struct.pack("<II", zlib.crc32(src), zlib.crc32(target))
bps = body + struct.pack("<I", zlib.crc32(body))
open(f"{d}/bps", "wb").write(framed(1, src, bps))
PY
# Mod manifests: a feature-style package with every table the reader knows (its overlay
# payload "p.bin" holds "abc", which the target writes beside the manifest) and a legacy
# package with a derived disc ("d.vcdiff", also written by the target).
cat >"$SEEDS/fuzz_manifest/features.toml" <<'TOML'
format_version = 11
id = "seed"
version = "1.2.3-rc.1"
name = "Seed"
prepare = "rip"
author_link = [{ name = "Site", url = "https://example.invalid" }]
[[target]]
game_id = "SLUS-00001"
disc_sha256 = "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
[[dependency]]
id = "base"
version = ">=1.0.0"
[[feature]]
id = "f"
name = "F"
channel = "experimental"
vsync = "off"
[[feature]]
id = "g"
name = "G"
[[feature]]
id = "h"
name = "H"
[[option]]
feature = "f"
id = "n"
label = "N"
type = "integer"
min = 0
max = 10
step = 2
default = 4
[[option]]
feature = "f"
id = "m"
label = "M"
type = "integer"
min = 0
max = 10
default = 6
[[option]]
feature = "f"
id = "s"
label = "S"
type = "boolean"
default = "true"
[[option]]
feature = "f"
id = "c"
label = "C"
type = "choice"
default = "a"
disabled_by = "s"
choice = [{ value = "a", label = "A" }, { value = "b", label = "B" }]
[[resource]]
feature = "f"
id = "r"
label = "R"
size = 100
sha256 = "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"
when = { s = "true" }
[[resource]]
feature = "f"
id = "in"
label = "In"
format = "psx-mode2"
size = 1051200000
sha256 = "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"
input_only = true
shared_source = "disc-a"
[[constraint]]
feature = "f"
kind = "ordered_integer"
direction = "nondecreasing"
options = ["n", "m"]
[[constraint]]
feature = "g"
kind = "requires_feature"
requires_feature = "f"
requires_option = "s"
requires_value = "true"
[[requirement]]
feature = "f"
package = "other"
requires_feature = "x"
when_option = "s"
when_value = "true"
[[patch]]
feature = "f"
target = "main_exe"
address = 0x80010000
expected = "0000023c00004234"
replace_from = { option = "n", encoding = "mips_lui_ori_u32", omit_when_default = true }
[[patch]]
feature = "f"
target = "main_exe"
address = 0x80020000
expected = "0000023c00004234 00"
fields = [{ option = "n", encoding = "mips_lui_ori_u32" }, { offset = 2, option = "m", encoding = "u8" }, { offset = 8, replace = "ff" }]
when_integer = { option = "n", op = "eq", value = 4 }
[[patch]]
feature = "f"
target = "disc_user"
offset = 2046
expected = "0102"
replace = "0304"
order = 5
[[overlay]]
feature = "f"
target = "disc_raw"
offset = 4096
file = "p.bin"
sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
when_feature = { package = "other", feature = "x", enabled = true }
[[overlay]]
feature = "f"
target = "disc_user"
offset = 0
resource = "r"
resource_offset = 90
size = 10
sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
expected_sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
[[plugin]]
feature = "g"
id = "hud"
netplay = "local_view"
[[plugin]]
feature = "h"
id = "host"
netplay = "host_only"
TOML
cat >"$SEEDS/fuzz_manifest/legacy.toml" <<'TOML'
format_version = 4
id = "old"
version = "0.1.0"
name = "Old"
[[target]]
game_id = "*"
[[option]]
id = "on"
label = "On"
type = "boolean"
[[patch]]
target = "disc"
offset = 16
expected = "00"
replace = "01"
when_option = "on"
when_value = "true"
[[derived_disc]]
patch = "d.vcdiff"
patch_sha256 = "1111111111111111111111111111111111111111111111111111111111111111"
output_size = 1000
output_sha256 = "2222222222222222222222222222222222222222222222222222222222222222"
TOML
# Mod selection state: every block, with escapes, values of each scalar kind, a legacy
# package of the target's catalog ("l") and a feature of its feature-style one ("p").
cat >"$SEEDS/fuzz_state_file/every_block.toml" <<'TOML'
format_version = 2

[quick_mods]
"p/f" = true
"\u0001/x" = false

[sources]
"disc-a" = "/games/a \"b\"\\c\nd.cue"

[[package]]
id = "l"
enabled = true
[package.values]
"a.b" = "x"
n = 3
on = true

[[package]]
id = "p"
version = "1.0.0"

[[feature]]
package_id = "p"
id = "f"
enabled = false
[feature.values]
c = "-4"
[feature.resources]
disc = "/d/x.bin"
TOML
printf 'format_version = 1\n[[package]]\nid = "gone"\nversion = "2.0.0"\n[[feature]]\nid = 1\n' \
  >"$SEEDS/fuzz_state_file/format_1.toml"
# Translation: a table of every array kind (its length in two bytes first), then guest RAM
# with a known text at the start.
# Post-effect presets: the built-in bloom's shape with file shaders, and a small one.
cat >"$SEEDS/fuzz_pfx_preset/bloomish.pfx" <<'PFX'
pfx 1
# a comment
pass bright
  shader builtin:bloom_bright
  input u_tex source_down
  input u_mask mask
  scale 0.25
  format rgba16f
  uniform u_thr 0.55
  generated reuse
pass blur
  shader s.glsl
  input u_tex previous
  input u_h history
  input u_d depth
  filter nearest
  uniform u_dir 1 0 # two values
pass composite
  shader builtin:bloom_composite
  input u_bloom blur
  input u_mask mask
  blend screen
  uniform u_strength 1.0
void main() { o = texture(u_tex, v_uv); }
PFX
printf 'pfx 1\r\npass a\r\n\tshader builtin:fxaa\r\n\tinput u_tex source\r\n\tuniform u_quality 1\r\n' \
  >"$SEEDS/fuzz_pfx_preset/fxaa.pfx"
python3 - "$SEEDS/fuzz_translation_table" <<'PY'
import struct, sys
t = b"""[[entry]]
src_hex = "82a082a2"
en = "A?\\nB"
term = "ffff"
ram_addr = 0x801FF800
[[glyph_label]]
addr = 0x80000010
src_hex = "8140"
en = "Go"
width = 12
[[vram_patch]]
x = 0
y = 0
w = 1
h = 1
src_hex = "0000"
en_hex = "ff7f"
[[msg_sep]]
addr = 0x80000004
"""
ram = bytes([0x82, 0xA0, 0x82, 0xA2, 0, 0]) + bytes(range(256))
open(sys.argv[1] + "/every_kind", "wb").write(struct.pack("<H", len(t)) + t + ram)
PY
# Native text: a layout byte, then a catalog of two messages, a message with every break,
# and a catalog nested near the reader's depth limit.
python3 - "$SEEDS/fuzz_native_text" <<'PY'
import sys
d = sys.argv[1]
sha = "0123456789abcdef" * 4
cat = ('{"schema":1,"language":"en","entries":[{"id":"m1","original":"\u3042","translation":"ab cd",'
       '"source_sha256":"%s"},{"id":"m2","original":"x","translation":"","source_sha256":"%s"}]}' % (sha, sha))
open(f"{d}/catalog", "wb").write(bytes([0x19]) + cat.encode())
open(f"{d}/message", "wb").write(bytes([0x23]) + "ab cdefg\nhi\fj k \u00e9\u00fc".encode())
open(f"{d}/deep", "wb").write(bytes([0x09]) + b'{"x":' + b"[" * 198 + b"]" * 198 + b',"schema":1,"language":"en","entries":[]}')
PY

# Texture-pack tracking states: none, one upload split at both VRAM edges, and uploads cut
# into pieces beside one another.
python3 - "$SEEDS/fuzz_hdt1" <<'PY'
import struct, sys
d = sys.argv[1]
def state(next_serial, uploads):
    out = b"HDT1" + struct.pack("<IQII", 1, next_serial, len(uploads), 0)
    for serial, crc, w, h, frags in uploads:
        out += struct.pack("<QIHHI", serial, crc, w, h, len(frags))
        out += b"".join(struct.pack("<6H", *f) for f in frags)
    return out
open(f"{d}/empty", "wb").write(state(7, []))
open(f"{d}/wrapped", "wb").write(state(2, [(1, 0xDEADBEEF, 40, 20, [(1000, 500, 24, 12, 0, 0), (0, 500, 16, 12, 24, 0),
                                                                     (1000, 0, 24, 8, 0, 12), (0, 0, 16, 8, 24, 12)])]))
open(f"{d}/cut", "wb").write(state(9, [(3, 1, 32, 32, [(0, 0, 32, 10, 0, 0), (0, 14, 32, 18, 0, 14), (0, 10, 10, 4, 0, 10),
                                                      (14, 10, 18, 4, 14, 10)]),
                                       (8, 2, 16, 16, [(64, 0, 16, 16, 0, 0)])]))
PY

# Texture images: PNGs (RGBA and paletted) framed here over Python's zlib, a JPEG from the
# system's stb_image_write and a lossless WebP from its libwebp.
python3 - "$SEEDS/fuzz_texture_image" <<'PY'
import ctypes, struct, sys, zlib
d = sys.argv[1]
def chunk(t, b):
    return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b) & 0xFFFFFFFF)
def png(w, h, colour, rows, extra=b""):
    ihdr = struct.pack(">IIBBBBB", w, h, 8, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
pixels = bytes(b for y in range(8) for x in range(8) for b in (x * 32, y * 32, (x ^ y) * 16, 128 + x))
rows = b"".join(b"\x00" + pixels[y * 32:(y + 1) * 32] for y in range(8))
open(f"{d}/rgba.png", "wb").write(png(8, 8, 6, rows))
pal = b"".join(b"\x00" + bytes(range(y, y + 4)) for y in range(4))
open(f"{d}/palette.png", "wb").write(png(4, 4, 3, pal, chunk(b"PLTE", bytes(range(24)))))
buf = ctypes.create_string_buffer(pixels, len(pixels))
stb = ctypes.CDLL("libstb.so.0")
stb.stbi_write_jpg(f"{d}/photo.jpg".encode(), 8, 8, 4, buf, 80)
webp = ctypes.CDLL("libwebp.so.7")
out = ctypes.POINTER(ctypes.c_uint8)()
webp.WebPEncodeLosslessRGBA.restype = ctypes.c_size_t
n = webp.WebPEncodeLosslessRGBA(buf, 8, 8, 32, ctypes.byref(out))
open(f"{d}/still.webp", "wb").write(ctypes.string_at(out, n))
webp.WebPFree(out)
PY

# DuckStation-layout names of both kinds, and a config.yaml with options, comments and aliases.
printf 'texupload-P4-00000000DEADBEEF-0123456789ABCDEF-64x256-0-0-256x256-P0-15.png' >"$SEEDS/fuzz_duck_names/upload"
printf 'texpage-STC16-0123456789abcdef-256x256-0-0-256x256.WEBP' >"$SEEDS/fuzz_duck_names/page"
cat >"$SEEDS/fuzz_duck_config/config.yaml" <<'YAML'
# pack options
DumpTextureWidthThreshold: 32 # wide enough
DumpTexturePages: 'Yes'
MaxVRAMWriteSplits: 1
MaxHashCacheEntries: 100000
Aliases:
  texpage-C16-0123456789ABCDEF-256x256-0-0-256x256: art/logo.png
  texpage-C16-1111111111111111-256x256-0-0-256x256: >
      art/logo.png
ReplacementScaleLinearFilter: on
YAML

# Cover pictures as ImageMagick writes them (baseline and progressive JPEG, PNG) and a
# moderation list with both sections.
IM_CONVERT="$(command -v convert-im6.q16 || command -v magick || echo convert)"
"$IM_CONVERT" -size 160x120 gradient:red-blue "$SEEDS/fuzz_cover_picture/baseline.jpg"
"$IM_CONVERT" -size 160x120 gradient:red-blue -interlace Plane "$SEEDS/fuzz_cover_picture/progressive.jpg"
"$IM_CONVERT" -size 200x150 gradient:red-blue -depth 8 "$SEEDS/fuzz_cover_picture/picture.png"
printf '# list\n\n[ignored]\nabc = Some One\n  x=y\n\n[blocked]\nid9 = \nlonely\n[Ignored]\nq = r\n' \
  >"$SEEDS/fuzz_moderation_ini/moderation.ini"
# Chat lines with a keycap, a flag, a toned thumb, a tag sequence and a joined family.
printf 'gg 1\xef\xb8\x8f\xe2\x83\xa3 \xf0\x9f\x87\xba\xf0\x9f\x87\xb8 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\n' \
  >"$SEEDS/fuzz_emoji_scan/line1.txt"
printf '\xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7\xf3\xa0\x81\xa2\xf3\xa0\x81\xbf \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7' \
  >"$SEEDS/fuzz_emoji_scan/line2.txt"

# One target per core at a time, each in its own scratch folder and log; the verdicts are read
# once all have ended, in the table's order.
run_target() {
  local t="$1" max_len dict=() extra=()
  case "$t" in
    fuzz_cue) max_len=4096 ;;
    fuzz_iso9660) max_len=65536 ;;
    fuzz_chd) max_len=32768 ;;
    fuzz_chd_parent) max_len=524288 ;;
    fuzz_sio_snapshot) max_len=1024 ;;
    fuzz_gpu_snapshot) max_len=4096 ;;
    fuzz_cdrom_snapshot) max_len=24576 ;;
    fuzz_spu_snapshot) max_len=9216 ;;
    fuzz_boot_state) max_len=32768 ;;
    # Without the runtime's coverage the raw seeds add no feature of their own: they are kept
    # and crossed over at their whole length. The load's console lines are dropped.
    fuzz_state_resume) max_len=4194304 extra=(-close_fd_mask=1 -keep_seed=1 -len_control=0 -cross_over_uniform_dist=1) ;;
    fuzz_input_route) max_len=16384 ;;
    fuzz_rom_patch) max_len=4096 ;;
    fuzz_cover_picture) max_len=8192 ;;
    fuzz_moderation_ini) max_len=8192 ;;
    fuzz_emoji_scan) max_len=1024 ;;
    fuzz_mode2_disc) max_len=81920 ;;
    fuzz_hdt1) max_len=16384 ;;
    fuzz_texture_image) max_len=65536 ;;
    fuzz_duck_names) max_len=256 ;;
    fuzz_duck_config) max_len=8192 ;;
    fuzz_translation_table) max_len=8192 dict=(-dict="$ROOT/fuzz/toml.dict") ;;
    fuzz_native_text) max_len=8192 dict=(-dict="$ROOT/fuzz/native_text.dict") ;;
    *_toml) max_len=70000 dict=(-dict="$ROOT/fuzz/toml.dict") ;;
    fuzz_manifest) max_len=16384 dict=(-dict="$ROOT/fuzz/manifest.dict") ;;
    fuzz_state_file) max_len=8192 dict=(-dict="$ROOT/fuzz/toml.dict") ;;
    fuzz_pfx_preset) max_len=4096 dict=(-dict="$ROOT/fuzz/pfx.dict") ;;
  esac
  local corpus="$OUT/corpus/$t" scratch="$RUN_DIR/$t"
  mkdir -p "$corpus" "$OUT/artifacts" "$scratch"
  if (cd "$scratch" && "$OUT/$t" "$corpus" "$SEEDS/$t" "${dict[@]}" "${extra[@]}" -max_total_time="$SECONDS_EACH" \
      -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 \
      -artifact_prefix="$OUT/artifacts/$t-" >"$OUT/$t.log" 2>&1); then
    echo ok >"$RUN_DIR/$t.verdict"
  else
    echo fault >"$RUN_DIR/$t.verdict"
  fi
}

PARALLEL="${FUZZ_JOBS:-$(nproc)}"
echo "fuzz: ${#TARGETS[@]} targets for ${SECONDS_EACH}s each, $PARALLEL at a time"
for t in "${TARGETS[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$PARALLEL" ]; do wait -n || true; done
  run_target "$t" &
done
wait

status=0
for t in "${TARGETS[@]}"; do
  if [ "$(cat "$RUN_DIR/$t.verdict" 2>/dev/null)" != ok ]; then
    echo "fuzz: $t found a fault; see $OUT/$t.log and $OUT/artifacts/" >&2
    tail -n 40 "$OUT/$t.log" >&2
    status=1
  else
    echo "fuzz: $t: $(grep -E '^stat::number_of_executed_units' "$OUT/$t.log" || echo 'no stats')"
  fi
done
exit "$status"
