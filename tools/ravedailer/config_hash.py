"""Configuration hash of a title's game.toml, as the runtime computes it.

The value names the compiled-code cache directory that the generator writes
and the runtime reads, so both sides must agree bit for bit: the runtime's
own hasher computes it (vavadadiz-config-hash, which the overlay toolchain
holds). This module runs it, and reads the game_options.toml beside the
configuration for the stores the generated code routes.

    python3 -m tools.ravedailer.config_hash path/to/game.toml
"""

from __future__ import annotations

import os
import string
import subprocess
import sys

MASK32 = 0xFFFFFFFF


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
    try:
        import tomllib
    except ImportError:  # Python before 3.11: no sites, so no routed store either
        return []
    path = os.path.join(os.path.dirname(os.path.abspath(config_path)), GAME_OPTIONS_FILE)
    try:
        with open(path, "rb") as f:
            return game_option_store_sites(tomllib.load(f))
    except FileNotFoundError:
        return []
    except (OSError, ValueError, UnicodeDecodeError, ConfigError, KeyError, TypeError):
        return []


TOOL_ENV = "VDZ_CONFIG_HASH_TOOL"
TOOL_NAME = "vavadadiz-config-hash"


def hash_tool() -> str:
    """The runtime's own hasher: the one VDZ_CONFIG_HASH_TOOL names, else the one the overlay
    toolchain holds beside this package."""
    named = os.environ.get(TOOL_ENV)
    if named:
        return named
    beside = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), TOOL_NAME)
    if os.path.isfile(beside):
        return beside
    raise ConfigError("no %s: build it (the overlay toolchain holds it) and name it in %s" % (TOOL_NAME, TOOL_ENV))


def config_hash_file(path: str) -> int:
    """The hash of a game.toml and the game_options.toml beside it, by the runtime's own rules:
    a file the runtime refuses raises ConfigError with the runtime's reason."""
    tool = hash_tool()
    try:
        proc = subprocess.run([tool, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    except subprocess.TimeoutExpired:
        raise ConfigError("%s gave no answer within 60 s" % tool)
    except OSError as e:
        raise ConfigError("cannot run %s: %s" % (tool, e.strerror or e))
    out = proc.stdout.decode("utf-8", "replace").strip()
    if proc.returncode != 0 or len(out) != 8:
        err = proc.stderr.decode("utf-8", "replace").strip()
        raise ConfigError(err or "%s exited %d" % (tool, proc.returncode))
    return int(out, 16)


def main(argv: list[str]) -> int:
    if len(argv) != 2:
        print("usage: python3 -m tools.ravedailer.config_hash <game.toml>", file=sys.stderr)
        return 2
    try:
        value = config_hash_file(argv[1])
    except ConfigError as e:
        print(f"config_hash: {argv[1]}: {e}", file=sys.stderr)
        return 1
    print(f"{value:08x}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
