"""Configuration hash of a title's game.toml, as the runtime computes it.

The value names the compiled-code cache directory that the generator writes
and the runtime reads, so both sides must agree bit for bit. This module
assumes a game.toml that the runtime's reader accepts: it applies the same
defaults and conversions but does not repeat every validation rule.

    python3 -m tools.ravedailer.config_hash path/to/game.toml
"""

from __future__ import annotations

import os
import string
import sys
import tomllib
from typing import Any, Callable, Iterable

START = 0x8FA669A6
PRIME = 16777619
MASK32 = 0xFFFFFFFF
PHYS = 0x1FFFFFFF
DEFAULT_W_IMMS = (320, 321)
DEFAULT_H_IMMS = (224, 241)
DEFAULT_FORWARD_OFFSETS = (0, 2, 4)
FORWARD_OFFSETS_TAG = 0x41584953

CULL_LISTS = (
    ("cull_bias", "bias_sites"),
    ("cull_bias_lower", "bias_lower_sites"),
    ("cull_range", "range_sites"),
    ("cull_a1", "a1_sites"),
    ("cull_screen_x", "screen_x_sites"),
    ("cull_slti", "slti_sites"),
    ("cull_slti_lower", "slti_lower_sites"),
    ("cull_bltz", "bltz_sites"),
    ("cull_negsub", "negsub_sites"),
    ("cull_vxrange", "vxrange_sites"),
    ("cull_depth", "depth_sites"),
    ("cull_plane_nx", "plane_nx_sites"),
    ("cull_xclip_load", "xclip_load_sites"),
    ("cull_nclip_keep", "nclip_keep_sites"),
    ("cull_nclip_exact", "nclip_exact_sites"),
    ("cull_branch_keep", "branch_keep_sites"),
)


class ConfigError(ValueError):
    pass


def parse_hex(text: str, field: str) -> int:
    """Hex text as game.toml writes it (C strtoull base 16), low 32 bits."""
    i, n = 0, len(text)
    while i < n and text[i] in " \t\n\v\f\r":
        i += 1
    negative = False
    if i < n and text[i] in "+-":
        negative = text[i] == "-"
        i += 1
    if text[i:i + 2] in ("0x", "0X") and i + 2 < n and text[i + 2] in string.hexdigits:
        i += 2
    start = i
    while i < n and text[i] in string.hexdigits:
        i += 1
    if i == start:
        raise ConfigError(f"config field '{field}': expected hex string, got '{text}' (no hexadecimal digits)")
    value = int(text[start:i], 16)
    if value > 0xFFFFFFFFFFFFFFFF:
        raise ConfigError(f"config field '{field}': expected hex string, got '{text}' (value does not fit in 64 bits)")
    if negative:
        value = -value % (1 << 64)
    return value & MASK32


def _hex_list(table: dict, key: str, field: str) -> list[int]:
    return [parse_hex(v, field) for v in table.get(key, [])]


def _plain_int(table: dict, key: str, default: int) -> int:
    """An optional integer whose wrong type counts as absent (bools are not integers)."""
    v = table.get(key)
    return v if type(v) is int else default


class ConfigHash:
    def __init__(self) -> None:
        self.state = START

    def byte(self, b: int) -> None:
        self.state = ((self.state ^ (b & 0xFF)) * PRIME) & MASK32

    def word(self, w: int) -> None:
        w &= MASK32
        for shift in (0, 8, 16, 24):
            self.byte(w >> shift)

    def name(self, text: str) -> None:
        for b in text.encode("utf-8"):
            self.byte(b)
        self.byte(0)

    def count(self, n: int) -> None:
        self.word(n)

    def words(self, list_name: str, values: Iterable[int]) -> None:
        self.name(list_name)
        distinct = sorted({v & MASK32 for v in values})
        self.count(len(distinct))
        for v in distinct:
            self.word(v)

    def records(self, list_name: str, records: list, key: Callable[[Any], Any],
                feed: Callable[[Any], Iterable[int]]) -> None:
        self.name(list_name)
        self.count(len(records))
        for r in sorted(records, key=key):
            for w in feed(r):
                self.word(w)


def _sites(table: dict, key: str, prefix: str, extra: Callable[[dict], tuple] = lambda e: ()) -> list[tuple]:
    return [(parse_hex(e["address"], f"{prefix}.address"), parse_hex(e["expected"], f"{prefix}.expected")) + extra(e)
            for e in table.get(key, [])]


GAME_OPTIONS_FILE = "game_options.toml"
MAX_GAME_OPTION_SITES = 32


def _options_int(e: dict, key: str) -> int:
    v = e[key]
    if type(v) is not int:
        raise ConfigError(f"game_options '{key}' is not an integer")
    return v


def game_option_store_sites(doc: dict) -> list[int]:
    """The PCs of the game's own stores of its persistent options, from a parsed
    game_options.toml: each option's nonzero init_store_pc in file order, at most 32 (the
    runtime routes no more). A file the runtime would refuse raises ConfigError."""
    options = doc.get("option", [])
    if not isinstance(options, list):
        raise ConfigError("game_options 'option' is not an array of tables")
    sites = []
    for e in options:
        if not isinstance(e, dict) or not isinstance(e.get("name"), str) or not isinstance(e.get("addr"), str):
            raise ConfigError("game_options [[option]] needs a name and an addr")
        parse_hex(e["addr"], "game_options addr")
        if _options_int(e, "size") not in (1, 2):
            raise ConfigError("game_options [[option]] size must be 1 or 2")
        pc = 0
        if "init_store_pc" in e:
            if not isinstance(e["init_store_pc"], str):
                raise ConfigError("game_options init_store_pc is not a string")
            pc = parse_hex(e["init_store_pc"], "game_options init_store_pc")
        if "max" in e:
            high = _options_int(e, "max")
            low = _options_int(e, "min") if "min" in e else 0
            if high < low:
                raise ConfigError("game_options max < min")
        if pc:
            sites.append(pc)
    return sites[:MAX_GAME_OPTION_SITES]


def game_option_store_sites_beside(config_path: str) -> list[int]:
    """The store sites of the game_options.toml beside a game.toml; none when that file is
    missing or one the runtime ignores (it then routes no store either)."""
    path = os.path.join(os.path.dirname(os.path.abspath(config_path)), GAME_OPTIONS_FILE)
    try:
        with open(path, "rb") as f:
            return game_option_store_sites(tomllib.load(f))
    except FileNotFoundError:
        return []
    except (OSError, ValueError, UnicodeDecodeError, ConfigError, KeyError, TypeError):
        return []


def config_hash(doc: dict, game_option_sites: Iterable[int] = ()) -> int:
    """Hash of a parsed game.toml document and the game-option store sites beside it."""
    ws = doc.get("widescreen", {})
    cull = ws.get("cull", {})
    rave = doc.get("ravedailer", {})
    netplay = doc.get("netplay", {})
    h = ConfigHash()

    h.words("sprite_tag_funcs", _hex_list(ws, "sprite_tag_funcs", "widescreen.sprite_tag_funcs"))
    h.words("mod_function_entry_funcs",
            _hex_list(rave, "mod_function_entry_funcs", "ravedailer.mod_function_entry_funcs"))

    packed_x = _sites(cull, "packed_x", "widescreen.cull.packed_x")
    if packed_x:
        h.records("cull_packed_x", packed_x, lambda s: s[0] & PHYS, lambda s: (s[0] & PHYS, s[1]))
    masked = _sites(cull, "masked_reject", "widescreen.cull.masked_reject",
                    lambda e: (parse_hex(e["reject_mask"], "widescreen.cull.masked_reject.reject_mask"),))
    if masked:
        h.records("cull_masked_reject", masked, lambda s: s[0] & PHYS, lambda s: (s[0] & PHYS, s[1], s[2]))
    mod_sites = _hex_list(rave, "mod_instruction_sites", "ravedailer.mod_instruction_sites")
    if mod_sites:
        h.words("mod_instruction_sites", mod_sites)
    mod_imm = _sites(doc.get("mod_immediate", {}), "sites", "mod_immediate.sites",
                     lambda e: (e["group"] & MASK32, tuple(v & 0xFFFF for v in e["values"])))
    if mod_imm:
        h.records("mod_immediate_sites", mod_imm, lambda s: (s[0] & PHYS, s[1]),
                  lambda s: (s[0] & PHYS, s[1], s[2], len(s[3])) + s[3])

    for list_name, key in CULL_LISTS:
        values = _hex_list(cull, key, f"widescreen.cull.{key}")
        if key != "bias_lower_sites" or values:
            h.words(list_name, values)
    w_imms = _hex_list(cull, "screen_w_imms", "widescreen.cull.screen_w_imms") \
        if "screen_w_imms" in cull else list(DEFAULT_W_IMMS)
    h_imms = _hex_list(cull, "screen_h_imms", "widescreen.cull.screen_h_imms") \
        if "screen_h_imms" in cull else list(DEFAULT_H_IMMS)
    h.words("cull_w_imms", w_imms)
    h.words("cull_h_imms", h_imms)
    backdrop = ws.get("backdrop", {})
    h.words("backdrop_x", _hex_list(backdrop, "x_sites", "widescreen.backdrop.x_sites"))
    h.words("backdrop_unsquash", _hex_list(backdrop, "unsquash_funcs", "widescreen.backdrop.unsquash_funcs"))
    bgez = _hex_list(cull, "bgez_sites", "widescreen.cull.bgez_sites")
    if bgez:
        h.words("cull_bgez", bgez)
    clip_sites = _hex_list(cull, "clip_edge_x_load_sites", "widescreen.cull.clip_edge_x_load_sites")
    if clip_sites:
        h.words("cull_clip_edge_x_load", clip_sites)
        width = cull.get("clip_edge_width", 0)
        h.word(width if width else (w_imms[0] if w_imms else 320))
    width_sites = _hex_list(netplay, "local_viewport_width_sites", "netplay.local_viewport_width_sites")
    if width_sites:
        h.words("local_viewport_width", width_sites)

    bg2d = ws.get("bg2d", {})
    h.name("flags")
    h.word(1 if cull.get("auto_screen_x", False) else 0)
    h.word(1 if cull.get("auto_backdrop", False) else 0)
    h.word(parse_hex(bg2d["init_func"], "widescreen.bg2d.init_func") if "init_func" in bg2d else 0)
    h.word(cull.get("guard_pixels", 0))
    h.word(cull.get("activation_guard_pixels", 0))
    # The streaming sites are baked into compiled code; a configuration without them hashes as before.
    bg_sites = [parse_hex(bg2d[k], "widescreen.bg2d." + k) & 0x1FFFFFFF if k in bg2d else 0
                for k in ("count_site", "startcol_site", "startx_site", "stream_left_site", "stream_right_site",
                          "bufbase_site", "cap_site")]
    if any(bg_sites):
        h.name("bg2d_sites")
        for a in bg_sites:
            h.word(a)

    signed = _sites(ws, "signed_x_bound", "widescreen.signed_x_bound")
    h.records("signed_x_bounds", signed, lambda s: s, lambda s: s)
    keep = _sites(cull, "keep", "widescreen.cull.keep", lambda e: (e["result"] & MASK32,))
    h.records("cull_keep", keep, lambda s: s, lambda s: s)

    sxy = []
    for e in cull.get("sxy", []):
        folds = _hex_list(e, "fold_addresses", "widescreen.cull.sxy.fold_addresses")
        words = _hex_list(e, "fold_expected", "widescreen.cull.sxy.fold_expected")
        regs = [r & MASK32 for r in e["vertex_regs"]]
        n = 3 if e["kind"] == "tri" else 4
        if not (len(folds) == len(words) == len(regs) == n):
            raise ConfigError("sxy site needs exactly as many folds, words and registers as vertices")
        body = [n]
        for i in range(n):
            body += [folds[i], words[i], regs[i]]
        body += [parse_hex(e["consumer_address"], "widescreen.cull.sxy.consumer_address"),
                 parse_hex(e["consumer_expected"], "widescreen.cull.sxy.consumer_expected")]
        sxy.append(body)
    if sxy:
        h.records("cull_sxy", sxy, lambda s: s[1], lambda s: s)
    scale = _sites(cull, "scale", "widescreen.cull.scale",
                   lambda e: (1 if e["operand"] == "rt" else 0, e["half_extent"] & MASK32))
    if scale:
        h.records("cull_scale", scale, lambda s: s[0], lambda s: s)
    angle = _sites(cull, "angle", "widescreen.cull.angle")
    h.records("cull_angle", angle, lambda s: s, lambda s: s)

    cone = cull.get("aspect_cone")
    settings: list[int]
    offsets: tuple = DEFAULT_FORWARD_OFFSETS
    cone_sites = []
    if cone is None:
        settings = [0] * 17
    else:
        regs = [cone["object_reg"], cone["x_reg"], cone["z_reg"], cone["y_reg"]]
        offsets = tuple(cone.get("forward_offsets", DEFAULT_FORWARD_OFFSETS))
        settings = ([parse_hex(cone["forward_addr"], "widescreen.cull.aspect_cone.forward_addr"),
                     cone["object_type_offset"]] + regs +
                    [_plain_int(cone, "hysteresis_pixels", 0), _plain_int(cone, "queue_reserve", 0)] +
                    _hex_list(cone, "queue_count_addrs", "widescreen.cull.aspect_cone.queue_count_addrs") +
                    list(cone["queue_capacities"]) +
                    _hex_list(cone, "queue_type_masks", "widescreen.cull.aspect_cone.queue_type_masks"))
        for e in cone.get("sites", []):
            address = parse_hex(e["address"], "widescreen.cull.aspect_cone.sites.address")
            expected = parse_hex(e["expected"], "widescreen.cull.aspect_cone.sites.expected")
            slti = (expected >> 26) == 0x0A
            cosine = _plain_int(e, "cosine_threshold", (expected & 0xFFFF) if slti else -1)
            site_regs = [e.get(k, d) for k, d in zip(("object_reg", "x_reg", "z_reg", "y_reg"), regs)]
            guard = e.get("queue_guard")
            guard = guard if type(guard) is bool else True
            cone_sites.append((address, expected, cosine, *site_regs, 1 if guard else 0))
    h.records("aspect_cone", cone_sites, lambda s: (s[0], s[1]), lambda s: s)
    h.word(settings[0])
    if offsets != DEFAULT_FORWARD_OFFSETS:
        h.word(FORWARD_OFFSETS_TAG)
        for v in offsets:
            h.word(v)
    for v in settings[1:]:
        h.word(v)

    patches = _sites(rave, "patch", "ravedailer.patch",
                     lambda e: (parse_hex(e["replacement"], "ravedailer.patch.replacement"),))
    h.records("instruction_patches", patches, lambda p: (p[0] & PHYS, p[1], p[2]), lambda p: (p[0] & PHYS, p[1], p[2]))

    batch = bool(rave.get("load_charge_batch", False))
    funcs = _hex_list(rave, "load_charge_batch_funcs", "ravedailer.load_charge_batch_funcs")
    if batch and not funcs:
        funcs = _hex_list(rave, "hot_funcs", "ravedailer.hot_funcs")
    h.name("load_charge_batch")
    h.word(1 if batch else 0)
    h.count(len(funcs))
    for f in sorted(funcs):
        h.word(f)
    option_sites = [v & PHYS for v in game_option_sites]
    if option_sites:
        h.words("game_option_store_sites", option_sites)
    return h.state


def config_hash_file(path: str) -> int:
    with open(path, "rb") as f:
        doc = tomllib.load(f)
    return config_hash(doc, game_option_store_sites_beside(path))


def main(argv: list[str]) -> int:
    if len(argv) != 2:
        print("usage: python3 -m tools.ravedailer.config_hash <game.toml>", file=sys.stderr)
        return 2
    try:
        value = config_hash_file(argv[1])
    except (OSError, tomllib.TOMLDecodeError, ConfigError, KeyError, TypeError) as e:
        print(f"config_hash: {argv[1]}: {e}", file=sys.stderr)
        return 1
    print(f"{value:08x}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
