"""Command line: python3 -m tools.ravedailer generate <exe> --out <cache-root> [--config game.toml]"""

import argparse
import json
import multiprocessing
import os
import platform
import shutil
import sys
import tempfile
import threading
import zlib

from . import ABI_TAG, CODEGEN_HASH, CODEGEN_VERSION
from . import build, config_hash, discover, emit, exe as exe_mod, manifest

# A translation unit closes before it passes UNIT_INSNS guest instruction words or FUNCS_PER_FILE
# functions. The host compiler's time per unit is its functions' time plus a small fixed part
# (the shared header), so units of this size keep it linear and give every core a share of a
# small program; a function bigger than the budget is a unit of its own. Each function counts
# FUNCTION_WORDS more for its entry and exits (about 18 ms of the compiler's time, where a word
# of mixed code takes about 2.5 ms), so that units of many small functions are no slower.
UNIT_INSNS = 600
FUNCTION_WORDS = 8
FUNCS_PER_FILE = 200
PLAIN_UNIT = "rd_funcs_%04d.c"
SEGMENT_DIRS = {0x80000000: "", 0x00000000: "seg-kuseg", 0xA0000000: "seg-kseg1"}


class UsageError(Exception):
    pass


def arch_tag():
    m = platform.machine().lower()
    if sys.platform == "darwin":
        return "macos-arm64" if m in ("arm64", "aarch64") else "macos-x86_64"
    if m in ("x86_64", "amd64"):
        return "linux-x86_64"
    if m in ("aarch64", "arm64"):
        return "linux-arm64"
    return "linux-" + m


def cache_tag(config_hash):
    return "cg%d_%08x_gc%08x_f%u" % (CODEGEN_VERSION, CODEGEN_HASH, config_hash & 0xFFFFFFFF, 0)


def shard_dir(root, game_id, config_hash, segment, tier="gcc"):
    d = os.path.join(root, game_id, tier, arch_tag(), cache_tag(config_hash))
    sub = SEGMENT_DIRS[segment]
    return os.path.join(d, sub) if sub else d


# The loader's ranks of the cache tiers: a gcc build of some code heads a tcc one.
TIER_RANKS = {"gcc": 2, "tcc": 1}


def shard_stem(image):
    """A shard's file name without suffix: the image's load address and the CRC of its bytes."""
    return "%08X_%08X" % (image.load_address, zlib.crc32(image.image) & 0xFFFFFFFF)


class ShardCache:
    """A shard cache as one title's generations fill it: its game id and configuration hash
    (the runtime's hasher, a process of its own) worked out once for every look."""

    def __init__(self, root, config=None, game_id=None):
        self.root = root
        self.game_id = safe_game_id(game_id or (config_game_id(config) if config else None))
        self.cfg_hash = config_hash_of(config)[0] if config else 0

    def place(self, image, tier="gcc"):
        """(directory, stem) of the shard a generation of image at tier writes."""
        return shard_dir(self.root, self.game_id, self.cfg_hash, image.load_address & 0xE0000000, tier), \
            shard_stem(image)

    def built(self, image, tier="gcc", entries=None):
        """(tier, path) of a shard holding the image's code at each of the entries (the image's
        own by default), at tier or at one the loader ranks above it, else None; with entries
        found in several tiers, the lowest of them. A shard counts once its ranges manifest is
        there, which the generator writes after the library, and holds the code when its every
        function lying in the image has the image's bytes there, as the loader validates it:
        code loaded at run time shares its pages with data that changes, which changes the
        image but not the code compiled from it."""
        wanted = {manifest.to_kseg0(e) for e in (entries or [image.entry])}
        found = {}
        for t in sorted(TIER_RANKS, key=TIER_RANKS.get, reverse=True):
            if TIER_RANKS[t] < TIER_RANKS[tier]:
                break
            for so, records in _manifests_in(self.place(image, t)[0]):
                covered = wanted.intersection(manifest.to_kseg0(r.entry) for r in records) - set(found)
                if covered and all(_record_holds(image, r) for r in records):
                    found.update((e, (t, so)) for e in covered)
            if len(found) == len(wanted):
                return min(found.values(), key=lambda f: TIER_RANKS[f[0]])
        return None


_MANIFESTS = {}


def _manifests_in(d):
    """(library, records) of every shard in a cache directory with its manifest, parsed once
    for as long as the manifest file stays as it is."""
    try:
        names = os.listdir(d)
    except OSError:
        return []
    out = []
    for name in names:
        if not name.endswith(".ranges"):
            continue
        path, so = os.path.join(d, name), os.path.join(d, name[:-len(".ranges")] + ".so")
        try:
            st = os.stat(path)
        except OSError:
            continue
        if not os.path.isfile(so):
            continue
        key = (path, st.st_mtime_ns, st.st_size)
        if key not in _MANIFESTS:
            with open(path, encoding="ascii", errors="replace") as f:
                _MANIFESTS[key] = manifest.parse_manifest_text(f.read())
        out.append((so, _MANIFESTS[key]))
    return out


def _record_holds(image, rec):
    """Whether a manifest record's bytes are the image's where the record lies in the image (a
    function elsewhere is the runtime's to check against the RAM it runs from)."""
    seg = image.load_address & 0xE0000000
    spans = [(seg | (s & 0x1FFFFFFF), n) for s, n in rec.ranges]
    if not all(image.contains(a, n) for a, n in spans):
        return not any(image.contains(a, 4) for a, _ in spans)
    crc = 0
    for a, n in spans:
        crc = zlib.crc32(image.bytes_at(a, n), crc)
    return crc & 0xFFFFFFFF == rec.crc


def load_config(path):
    """The [game] id of game.toml and (configuration hash, note), as config_hash_of gives them."""
    return config_game_id(path), config_hash_of(path)


def config_game_id(path):
    """The [game] id of game.toml; None when it names none (or Python cannot read TOML)."""
    try:
        import tomllib
    except ImportError:  # Python before 3.11
        tomllib = None
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise UsageError("cannot read config %s: %s" % (path, e.strerror or e))
    game_id = None
    if tomllib is not None:
        try:
            doc = tomllib.loads(raw.decode("utf-8"))
        except (ValueError, UnicodeDecodeError) as e:
            raise UsageError("%s: %s" % (path, e))
        game = doc.get("game")
        if isinstance(game, dict) and isinstance(game.get("id"), str):
            game_id = game["id"]
    return game_id


def vsync_query_func_of(path):
    """[load_accel.vsync_query] func of game.toml as a number; None when not set."""
    try:
        import tomllib
    except ImportError:  # Python before 3.11: no hooks from the configuration
        return None
    try:
        with open(path, "rb") as f:
            doc = tomllib.loads(f.read().decode("utf-8"))
    except (OSError, ValueError, UnicodeDecodeError):
        return None  # load_config has reported what is wrong with the file
    accel = doc.get("load_accel")
    query = accel.get("vsync_query") if isinstance(accel, dict) else None
    func = query.get("func") if isinstance(query, dict) else None
    if func is None:
        return None
    try:
        return parse_hex32(func)
    except ValueError:
        raise UsageError("%s: [load_accel.vsync_query] func: expected a hexadecimal address, got %r" % (path, func))


def sprite_tag_funcs_of(path):
    """[widescreen] sprite_tag_funcs of game.toml as numbers (the runtime checks the file)."""
    return hex_list_of(path, "widescreen", "sprite_tag_funcs")


def _toml_doc(path):
    """game.toml as a table, or None when it cannot be read here (load_config reports why)."""
    try:
        import tomllib
    except ImportError:  # Python before 3.11: no hooks from the configuration
        return None
    try:
        with open(path, "rb") as f:
            return tomllib.loads(f.read().decode("utf-8"))
    except (OSError, ValueError, UnicodeDecodeError):
        return None


def hex_list_of(path, table, key):
    """A list of hexadecimal addresses at [table] key of game.toml (dotted table names)."""
    doc = _toml_doc(path)
    for part in table.split("."):
        doc = doc.get(part) if isinstance(doc, dict) else None
    values = doc.get(key) if isinstance(doc, dict) else None
    out = []
    for e in values or []:
        try:
            out.append(parse_hex32(e))
        except ValueError:
            raise UsageError("%s: [%s] %s: expected hexadecimal addresses, got %r" % (path, table, key, e))
    return out


# The lists of plain PCs under [widescreen.cull], and its tables of records with an "address".
WS_CULL_LISTS = ("screen_x_sites", "bias_sites", "bias_lower_sites", "slti_sites", "slti_lower_sites", "range_sites",
                 "negsub_sites", "vxrange_sites", "depth_sites", "plane_nx_sites", "xclip_load_sites", "bltz_sites",
                 "bgez_sites", "branch_keep_sites", "clip_edge_x_load_sites")
WS_CULL_RECORDS = ("masked_reject", "packed_x", "keep", "scale", "angle")


def widescreen_sites_of(path):
    """Every instruction game.toml's widescreen tables name (their cull lists and records, the
    SXY folds and consumers, the aspect cone's sites, the signed x bounds and the backdrop x
    stores): where compiled code asks the same widened evaluations the interpreter asks."""
    doc = _toml_doc(path)
    ws = doc.get("widescreen") if isinstance(doc, dict) else None
    if not isinstance(ws, dict):
        return []
    cull = ws.get("cull") if isinstance(ws.get("cull"), dict) else {}
    texts = []
    for key in WS_CULL_LISTS:
        texts += [("[widescreen.cull] " + key, v) for v in cull.get(key) or []]
    records = [("[widescreen.cull] " + key, cull.get(key)) for key in WS_CULL_RECORDS]
    records.append(("[widescreen] signed_x_bound", ws.get("signed_x_bound")))
    cone = cull.get("aspect_cone") if isinstance(cull.get("aspect_cone"), dict) else {}
    records.append(("[widescreen.cull.aspect_cone] sites", cone.get("sites")))
    for what, entries in records:
        texts += [(what, e.get("address")) for e in entries or [] if isinstance(e, dict)]
    for e in cull.get("sxy") or []:
        if isinstance(e, dict):
            texts += [("[widescreen.cull] sxy", v) for v in (e.get("fold_addresses") or []) + [e.get("consumer_address")]]
    backdrop = ws.get("backdrop") if isinstance(ws.get("backdrop"), dict) else {}
    texts += [("[widescreen.backdrop] x_sites", v) for v in backdrop.get("x_sites") or []]
    out = []
    for what, v in texts:
        try:
            out.append((what, parse_hex32(v)))
        except ValueError:
            raise UsageError("%s: %s: expected hexadecimal addresses, got %r" % (path, what, v))
    return out


# [widescreen.bg2d]'s streaming sites: each widens the result its instruction computes, the
# packet cap a compare of the packet count with the game's cap.
BG2D_SITES = ("count_site", "startcol_site", "startx_site", "stream_left_site", "stream_right_site", "bufbase_site",
              "cap_site")
BG2D_VALUE_KINDS = frozenset(("addi", "addiu", "ori", "lui", "sub", "subu", "and", "slt", "slti", "sltu", "sltiu"))
BG2D_CAP_KINDS = frozenset(("slt", "slti", "sltu", "sltiu"))


def bg2d_sites_of(path):
    """The streaming sites [widescreen.bg2d] names, as (key, address); 0 or absent is none."""
    doc = _toml_doc(path)
    ws = doc.get("widescreen") if isinstance(doc, dict) else None
    bg = ws.get("bg2d") if isinstance(ws, dict) else None
    out = []
    for key in BG2D_SITES if isinstance(bg, dict) else ():
        if key not in bg:
            continue
        try:
            a = parse_hex32(bg[key])
        except ValueError:
            raise UsageError("%s: [widescreen.bg2d] %s: expected a hexadecimal address, got %r" % (path, key, bg[key]))
        if a:
            out.append((key, a))
    return out


def check_bg2d_kinds(path, sites, names):
    """A streaming site must be an instruction whose result the site can widen (names: the
    generated code's instruction names by physical address)."""
    for key, a in sites:
        kinds = BG2D_CAP_KINDS if key == "cap_site" else BG2D_VALUE_KINDS
        name = names.get(a & 0x1FFFFFFF)
        if name not in kinds:
            raise UsageError("%s: [widescreen.bg2d] %s: 0x%08X is %s, not one of %s"
                             % (path, key, a, name or "no instruction", ", ".join(sorted(kinds))))


def check_sites(path, what, sites, starts, kind):
    """Every listed site must be an instruction start of the code generated here (physical
    addresses in starts): a site elsewhere would never be honoured, so it is refused by name."""
    for a in sites:
        if a & 0x1FFFFFFF not in starts:
            raise UsageError("%s: %s: 0x%08X is not %s of the generated code" % (path, what, a, kind))


def sites_checked_in(image, overlay):
    """Which listed sites the image's generation checks: all of them for the title's executable;
    for an overlay (code the title loads at run time, --overlay) those in its own bytes. One
    game.toml serves the executable and each overlay: a site in another image's code is that
    image's to honour, and checked when that image is generated."""
    lo = image.load_address & 0x1FFFFFFF
    return lambda a: not overlay or lo <= a & 0x1FFFFFFF < lo + len(image.image)


def game_option_store_sites_of(path):
    """The game's stores of its persistent options: init_store_pc of the game_options.toml
    beside game.toml, read as the runtime reads it (its configuration hash counts them too)."""
    return config_hash.game_option_store_sites_beside(path)


def seed_entries_of(path, progress):
    """The entries of the seeds file [ravedailer] seeds names (a path relative to the
    configuration's folder, or absolute): where discovery starts besides the executable's
    entry, such as handlers the game hands the BIOS by address, which no call shows."""
    try:
        import tomllib
    except ImportError:  # Python before 3.11: discovery starts at the entry alone
        return []
    try:
        with open(path, "rb") as f:
            doc = tomllib.loads(f.read().decode("utf-8"))
    except (OSError, ValueError, UnicodeDecodeError):
        return []  # load_config has reported what is wrong with the file
    rd = doc.get("ravedailer")
    seeds = rd.get("seeds") if isinstance(rd, dict) else None
    if not isinstance(seeds, str) or not seeds:
        return []
    spath = seeds if os.path.isabs(seeds) else os.path.join(os.path.dirname(os.path.abspath(path)), seeds)
    try:
        with open(spath, "rb") as f:
            sd = tomllib.loads(f.read().decode("utf-8"))
    except OSError:
        progress("seeds file %s not found: discovery starts at the entry" % spath)
        return []
    except (ValueError, UnicodeDecodeError) as e:
        raise UsageError("%s: %s" % (spath, e))
    out = []
    for e in sd.get("entries") or []:
        try:
            out.append(parse_hex32(e))
        except ValueError:
            raise UsageError("%s: entries: expected hexadecimal addresses, got %r" % (spath, e))
    return out


def parse_hex32(text):
    if not isinstance(text, str):
        raise ValueError(text)
    t = text.strip()
    if t.lower().startswith("0x"):
        t = t[2:]
    if not t or len(t) > 8:
        raise ValueError(text)
    return int(t, 16)


def data_shard_funcs_of(texts):
    funcs = set()
    for text in texts or ():
        for part in text.split(","):
            if not part.strip():
                continue
            try:
                funcs.add(parse_hex32(part))
            except ValueError:
                raise UsageError("--data-shard: expected hexadecimal function addresses, got %r" % part)
    return funcs


def parse_entry(text):
    try:
        return parse_hex32(text)
    except ValueError:
        raise UsageError("--entry: expected a hexadecimal address, got %r" % text)


def config_hash_of(path):
    """(configuration hash, note) of a game.toml by the runtime's own hasher; its refusal is an error."""
    try:
        return config_hash.config_hash_file(path) & 0xFFFFFFFF, None
    except config_hash.ConfigError as e:
        raise UsageError("configuration hash of %s failed: %s" % (path, e))


def safe_game_id(s):
    s = s or "UNKNOWN"
    return "".join(c if (c.isalnum() or c in "-_.") and ord(c) < 128 else "_" for c in s)[:63]


def fn_size(fn):
    """Guest instruction words of a function, delay slots included."""
    return len(fn.insns) + len(fn.delay)


def fn_weight(fn):
    """A function's share of its unit's budget."""
    return fn_size(fn) + FUNCTION_WORDS


def plan_units(sizes, budget=None, most=None):
    """The translation units of functions of these sizes, in order: runs of consecutive function
    indices, each closed before it would pass budget words or most functions. Only the sizes
    decide, so the same program gives the same units whatever the number of jobs."""
    budget = UNIT_INSNS if budget is None else budget
    most = FUNCS_PER_FILE if most is None else most
    units, used = [], 0
    for i, n in enumerate(sizes):
        if not units or used + n > budget or len(units[-1]) >= most:
            units.append([])
            used = 0
        units[-1].append(i)
        used += n
    return units


def is_tracked(path):
    return os.path.basename(path).startswith(build.TRACKED_PREFIX)


# What the emission processes inherit when they fork: (image, functions, hooks, own entries,
# piece size, source folder, units).
_EMISSION = None


def _emit_unit(k):
    """Writes unit k (its PGXP-tracked copies into a unit of their own) and returns the paths."""
    image, kept, hooks, own, piece_insns, src_dir, units = _EMISSION
    parts = {False: [], True: []}
    for i in units[k]:
        for tracked, part in emit.emit_function_units(image, kept[i], hooks, own, piece_insns):
            parts[tracked].append(part)
    paths = []
    for tracked in (False, True):
        if not parts[tracked]:
            continue
        path = os.path.join(src_dir, (build.TRACKED_PREFIX + "%04d.c" if tracked else PLAIN_UNIT) % k)
        with open(path, "w") as f:
            f.write(TRACKED_HEAD if tracked else '#include "rd_shard.h"\n\n')
            for part in parts[tracked]:
                f.write(part)
                f.write("\n")
        paths.append(path)
    return paths


class UnitEmitter:
    """Emits units in processes of their own (Python's emission would otherwise hold one core),
    forked before any thread of this process starts; in this process with one job, or where a
    fork is not safe (macOS's system libraries refuse to run in a forked child)."""

    def __init__(self, state, jobs):
        self.state, self.jobs, self.pool = state, jobs, None

    def __enter__(self):
        global _EMISSION
        _EMISSION = self.state
        if self.jobs > 1 and sys.platform.startswith("linux"):
            self.pool = multiprocessing.get_context("fork").Pool(self.jobs)
        return lambda k: self.pool.apply(_emit_unit, (k,)) if self.pool else _emit_unit(k)

    def __exit__(self, kind, value, tb):
        global _EMISSION
        if self.pool:
            if kind is None:
                self.pool.close()
            else:
                self.pool.terminate()
            self.pool.join()
        _EMISSION = None
        return False


class Progress:
    def __init__(self, json_mode):
        self.json = json_mode

    def event(self, kind, msg, **extra):
        if self.json:
            ev = {"event": kind, "message": msg}
            ev.update(extra)
            print(json.dumps(ev, separators=(",", ":")), flush=True)

    def __call__(self, msg, pct=None):
        if self.json:
            ev = {"event": "phase", "message": msg}
            if pct is not None:
                ev["pct"] = pct
            print(json.dumps(ev, separators=(",", ":")), flush=True)
        else:
            print("ravedailer: " + msg, flush=True)


def default_include():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    return root if os.path.exists(os.path.join(root, "codegen", "abi", "compiled_code_abi.h")) else None


def write_atomic(path, data):
    tmp = path + ".tmp-%d" % os.getpid()
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def chosen_compiler(args):
    """The compiler --cc names, else the one --compiler names (gcc: CC, gcc or cc; tcc: tcc
    from PATH); a --cc of the other kind than --compiler is refused."""
    cc = build.find_compiler(args.cc, args.compiler)
    if args.compiler and build.compiler_kind(cc) != args.compiler:
        raise UsageError("--compiler %s, but %s is %s" % (args.compiler, cc, build.compiler_kind(cc)))
    return cc


def generate(args, progress):
    if args.piece_insns < 0:
        raise UsageError("--piece-insns must be 0 or more, not %d" % args.piece_insns)
    image = exe_mod.read_exe(args.exe)
    progress("read %s: entry 0x%08X, %d bytes at 0x%08X" % (args.exe, image.entry, len(image.image),
                                                             image.load_address), 0.05)
    game_id = args.game_id
    if args.config:
        game_id = game_id or config_game_id(args.config)
    entry_funcs = hex_list_of(args.config, "ravedailer", "mod_function_entry_funcs") if args.config else []
    insn_sites = hex_list_of(args.config, "ravedailer", "mod_instruction_sites") if args.config else []
    ws_sites = widescreen_sites_of(args.config) if args.config else []
    bg2d_sites = bg2d_sites_of(args.config) if args.config else []
    ws_sites += [("[widescreen.bg2d] " + key, a) for key, a in bg2d_sites]
    hooks = emit.Hooks(vsync_query_func=vsync_query_func_of(args.config) if args.config else None,
                       data_shard_funcs=data_shard_funcs_of(args.data_shard),
                       pgxp=not args.no_pgxp_hooks, gates=not args.no_gate_calls,
                       sprite_tag_funcs=sprite_tag_funcs_of(args.config) if args.config else (),
                       game_option_store_sites=game_option_store_sites_of(args.config) if args.config else (),
                       mod_function_entry_funcs=entry_funcs, mod_instruction_sites=insn_sites,
                       ws_sites=[a for _, a in ws_sites])
    if hooks.game_option_store_sites:
        progress("routing %d game-option store site(s) through the option store"
                 % len(hooks.game_option_store_sites))
    game_id = safe_game_id(game_id)
    include = args.include or default_include()
    if not include:
        raise UsageError("cannot find the runtime headers; pass --include <repo root>")

    seeds = seed_entries_of(args.config, progress) if args.config else []
    seeds += [parse_entry(e) for e in args.entry or []]
    funcs = discover.discover(image, seeds)
    progress("discovered %d functions" % len(funcs), 0.2)
    records = []
    kept = []
    for fn in funcs:
        rec, why = manifest.make_record(image, fn)
        if rec is None:
            progress("skipping func_%08X: %s" % (fn.entry, why))
            continue
        records.append(rec)
        kept.append(fn)
    if not kept:
        raise UsageError("no function of %s could be translated" % args.exe)
    entries = frozenset(fn.entry & 0x1FFFFFFF for fn in kept)
    insns = frozenset(a & 0x1FFFFFFF for fn in kept for a in fn.covered())
    within = sites_checked_in(image, args.overlay)
    elsewhere = sum(1 for a in entry_funcs + insn_sites + [a for _, a in ws_sites] if not within(a))
    if elsewhere:
        progress("%d listed site(s) lie outside this overlay: left to the code that holds them" % elsewhere)
    check_sites(args.config, "[ravedailer] mod_function_entry_funcs", [a for a in entry_funcs if within(a)],
                entries, "a function entry")
    check_sites(args.config, "[ravedailer] mod_instruction_sites", [a for a in insn_sites if within(a)],
                insns, "an instruction")
    for what, a in ws_sites:
        if within(a):
            check_sites(args.config, what, [a], insns, "an instruction")
    names = {}
    for fn in kept:
        names.update((a & 0x1FFFFFFF, i.name) for a, i in fn.insns.items())
        names.update(((a + 4) & 0x1FFFFFFF, i.name) for a, i in fn.delay.items())
    check_bg2d_kinds(args.config, [(k, a) for k, a in bg2d_sites if within(a)], names)
    if ws_sites:
        progress("widescreen decisions at %d site(s)" % len(ws_sites))
    if entry_funcs or insn_sites:
        progress("mod hooks at %d function entr%s and %d instruction site(s)"
                 % (len(entry_funcs), "y" if len(entry_funcs) == 1 else "ies", len(insn_sites)))

    # The runtime's hasher reads the whole file; its refusal comes after the checks above,
    # which name the site the generated code cannot honour.
    cfg_hash, note = config_hash_of(args.config) if args.config else (0, "no --config: configuration hash 0")
    if note:
        progress(note)
    segment = image.load_address & 0xE0000000
    cc = None if args.no_build else chosen_compiler(args)
    # The cache tier is the compiler's: the loader ranks a gcc build above a tcc one.
    tier = build.compiler_kind(cc) if cc else args.compiler or "gcc"
    out_dir = shard_dir(args.out, game_id, cfg_hash, segment, tier)
    stem = shard_stem(image)
    src_dir = os.path.join(out_dir, "src", stem)
    if os.path.isdir(src_dir):
        shutil.rmtree(src_dir)
    os.makedirs(src_dir)
    with open(os.path.join(src_dir, "rd_shard.h"), "w") as f:
        f.write(emit.prelude(hooks))
    own = frozenset(fn.entry for fn in kept)
    units = plan_units([fn_weight(fn) for fn in kept])
    jobs = build.default_jobs(args.jobs)
    compiles = build.Compiles(cc, [include, src_dir], src_dir) if cc else None
    # With --tracked now the tracked copies compile in the same slots, and the companion's own
    # unit with rd_exports.c: both come last, once the tracked copies they name exist. They take
    # the compiler the companion command would (build.tracked_compiler), a tcc shard's own.
    now = bool(cc) and hooks.pgxp and args.tracked == "now"
    tracked_compiles = None
    if now:
        tracked_cc = cc if compiles.tcc else build.tracked_compiler(fallback=cc)
        tracked_compiles = build.Compiles(tracked_cc, [include, src_dir], src_dir)
    total = (len(units) + 1) * (2 if now else 1)
    lo, hi = 0.25, 0.85
    progress("%s %d units of %d functions on %d slot%s%s"
             % ("emitting and compiling" if cc else "emitting", total, len(kept), jobs, "s" if jobs != 1 else "",
                " with %s" % cc if cc else ""), lo)
    count = {"done": 0}
    lock = threading.Lock()

    def advanced(verb, name, done):
        progress("%s %d/%d: %s" % (verb, done, total, name), round(lo + (hi - lo) * done / total, 4))

    def written(paths):
        if cc:
            return [(tracked_compiles if is_tracked(p) else compiles).job(p) for p in paths
                    if now or not is_tracked(p)]
        with lock:
            count["done"] += 1
            advanced("wrote", os.path.basename(paths[0]), count["done"])
        return []

    def compiled(name, done):
        advanced("compiled", name, done)

    # The biggest units are written first, so that they are also the first compiled.
    order = sorted(range(len(units)), key=lambda k: (-sum(fn_weight(kept[i]) for i in units[k]), k))
    with UnitEmitter((image, kept, hooks, own, args.piece_insns, src_dir, units), min(jobs, len(units))) as emit_unit:
        build.run_slots([lambda k=k: written(emit_unit(k)) for k in order], jobs, src_dir, compiled)
    sources = [os.path.join(src_dir, PLAIN_UNIT % k) for k in range(len(units))]
    tracked_sources = sorted(os.path.join(src_dir, n) for n in os.listdir(src_dir)
                             if is_tracked(n) and n.endswith(".c"))
    exports = os.path.join(src_dir, "rd_exports.c")
    runtime = emit.RUNTIME_C
    if tracked_sources:
        tid = "0x%016X" % tracked_id(stem, tracked_sources)
        runtime += emit.TRACKED_EXPORTS_C.replace("@TRACKED_ID@", tid)
        with open(os.path.join(src_dir, COMPANION_UNIT), "w") as f:
            f.write(emit.COMPANION_C.replace("@TRACKED_ID@", tid))
    with open(exports, "w") as f:
        f.write(runtime)
    sources.insert(0, exports)
    progress("wrote %d source files to %s" % (len(sources) + len(tracked_sources) + bool(tracked_sources), src_dir))
    if not cc:
        advanced("wrote", os.path.basename(exports), total)
        return 0
    last = [exports] + ([os.path.join(src_dir, COMPANION_UNIT)] if now else [])
    build.run_slots([lambda: [compiles.job(exports)] + [tracked_compiles.job(p) for p in last[1:]]], jobs, src_dir,
                    lambda name, done: compiled(name, total - len(last) + done))
    so_build = os.path.join(src_dir, "build.so")
    progress("linking %d objects" % len(sources), hi)
    compiles.link(sources, so_build)
    shard = os.path.join(out_dir, stem + ".so")
    if now:
        progress("linking the PGXP-tracked copies", 0.9)
        companion_build = os.path.join(src_dir, "companion.so")
        tracked_compiles.link(last[1:] + tracked_sources, companion_build)
        with open(companion_build, "rb") as f:
            write_atomic(companion_path(shard), f.read())
    elif os.path.exists(companion_path(shard)):
        os.remove(companion_path(shard))  # built from the sources this generation replaced
    with open(so_build, "rb") as f:
        write_atomic(shard, f.read())
    write_atomic(os.path.join(out_dir, stem + ".ranges"),
                 manifest.manifest_text(records, segment).encode("ascii"))
    progress("shard %s: %d functions (ABI %d)" % (shard, len(records), ABI_TAG), 1.0)
    progress.event("result", "generated %d functions" % len(records), shard=shard)
    return 0


# The PGXP-tracked copies run only while precise geometry is on, which is off by default: they
# are written beside the shard's other sources and compiled into its companion library
# ("<stem>.pgxp.so" beside "<stem>.so") when the runtime first wants them, or at once with
# --tracked now.
TRACKED_HEAD = '#define RD_COMPANION 1\n#include "rd_shard.h"\n\n'
COMPANION_UNIT = "rd_companion.c"
COMPANION_SUFFIX = ".pgxp.so"


def tracked_id(stem, paths):
    """What a shard and its companion both carry: the stem and the tracked sources, so that a
    companion built from other sources (an older generation of the same stem) is not bound."""
    text = zlib.crc32(stem.encode("ascii"))
    body = 0
    for path in sorted(paths):
        with open(path, "rb") as f:
            body = zlib.crc32(f.read(), body)
    return (body & 0xFFFFFFFF) << 32 | (text & 0xFFFFFFFF)


def companion_path(shard):
    return shard[:-3] + COMPANION_SUFFIX


def companion_sources(src_dir):
    if not os.path.isfile(os.path.join(src_dir, COMPANION_UNIT)):
        return []
    tracked = sorted(n for n in os.listdir(src_dir) if n.startswith(build.TRACKED_PREFIX) and n.endswith(".c"))
    return [os.path.join(src_dir, n) for n in [COMPANION_UNIT] + tracked]


def build_companion(cc, shard, src_dir, include, jobs, progress=None):
    sources = companion_sources(src_dir)
    if not sources:
        raise UsageError("no PGXP-tracked sources in %s" % src_dir)
    # In a folder of its own beside the sources, not inside them: the runtime of another process
    # may be building the same companion, and a generation of the same stem (an overlay
    # compile while this runs) replaces the source folder whole. The build works on a copy.
    work = tempfile.mkdtemp(prefix=".companion-", dir=os.path.dirname(src_dir))
    try:
        copy = os.path.join(work, "src")
        os.makedirs(copy)
        try:
            for name in os.listdir(src_dir):
                if name.endswith(".h"):
                    shutil.copy2(os.path.join(src_dir, name), copy)
            for path in sources:
                shutil.copy2(path, copy)
        except FileNotFoundError as e:
            raise UsageError("the sources in %s changed while the companion read them (%s)" % (src_dir, e))
        sources = [os.path.join(copy, os.path.basename(p)) for p in sources]
        so_build = os.path.join(work, "companion.so")
        on_compiled = None
        if progress:
            def on_compiled(unit, done):
                progress("compiled tracked %d/%d: %s" % (done, len(sources), unit),
                         round(0.1 + 0.85 * done / len(sources), 4))
        build.build_shared(cc, sources, [include, copy], so_build, jobs, obj_dir=work, on_compiled=on_compiled)
        with open(so_build, "rb") as f:
            write_atomic(companion_path(shard), f.read())
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return len(sources) - 1


def companion_compiler(args):
    """--cc when given (as generate takes it); else tcc (--tcc, else from PATH) unless
    --compiler gcc says otherwise; else gcc (--gcc, else CC, gcc or cc)."""
    if args.cc:
        return chosen_compiler(args)
    if args.compiler == "gcc":
        return build.find_compiler(args.gcc)
    if args.compiler == "tcc" and not build.find_tcc(args.tcc):
        raise UsageError("--compiler tcc, but no tcc found")
    return build.tracked_compiler(args.tcc, args.gcc)


def companion(args, progress):
    """Builds the companion of a generated shard from the sources its generation kept."""
    shard = os.path.abspath(args.shard)
    name = os.path.basename(shard)
    if not name.endswith(".so") or name.endswith(COMPANION_SUFFIX):
        raise UsageError("not a shard library: %s" % args.shard)
    src_dir = os.path.join(os.path.dirname(shard), "src", name[:-3])
    if not os.path.isdir(src_dir):
        raise UsageError("no sources of %s in %s" % (name, src_dir))
    include = args.include or default_include()
    if not include:
        raise UsageError("cannot find the runtime headers; pass --include <repo root>")
    cc = companion_compiler(args)
    progress("compiling the PGXP-tracked copies of %s with %s" % (name, cc), 0.1)
    units = build_companion(cc, shard, src_dir, include, args.jobs, progress)
    out = companion_path(shard)
    progress("companion %s: %d units" % (out, units), 1.0)
    progress.event("result", "built %d units" % units, shard=out)
    return 0


def main(argv):
    p = argparse.ArgumentParser(prog="python3 -m tools.ravedailer",
                                description="Translate a PS-X EXE into a native shard library.")
    sub = p.add_subparsers(dest="command")
    g = sub.add_parser("generate", help="translate one PS-X EXE into the shard cache")
    g.add_argument("exe")
    g.add_argument("--out", required=True, help="shard cache root")
    g.add_argument("--config", help="the title's game.toml (game id and configuration hash)")
    g.add_argument("--game-id", help="game id directory (default: [game] id of --config, else UNKNOWN)")
    g.add_argument("--include", help="runtime source root holding machine/ and codegen/ headers")
    g.add_argument("--cc", help="C compiler (default: gcc, then cc; tcc with --compiler tcc)")
    g.add_argument("--compiler", choices=("gcc", "tcc"),
                   help="which kind of compiler builds the shard (default: the kind --cc is); "
                        "a tcc build goes to the cache's tcc tier")
    g.add_argument("--jobs", type=int, default=None)
    g.add_argument("--no-build", action="store_true", help="write sources only")
    g.add_argument("--piece-insns", type=int, default=emit.PIECE_INSNS, metavar="N",
                   help="cut functions of more than about N guest instruction words into pieces "
                        "(0: never; default %(default)s)")
    g.add_argument("--data-shard", action="append", metavar="ADDR[,ADDR...]",
                   help="functions to memoise as data shards (hexadecimal entries; repeatable)")
    g.add_argument("--no-pgxp-hooks", action="store_true",
                   help="leave out the precise-geometry hooks (comparison builds)")
    g.add_argument("--no-gate-calls", action="store_true",
                   help="leave out the block-start slice gate and the lockstep calls (comparison builds)")
    g.add_argument("--tracked", choices=("later", "now"), default="later",
                   help="compile the PGXP-tracked copies when the runtime first wants them (later, "
                        "the default) or into the shard's companion library now")
    g.add_argument("--entry", action="append", metavar="ADDR",
                   help="another entry where discovery starts, besides the executable's own (hexadecimal; "
                        "repeatable): the other places code loaded at run time was entered")
    g.add_argument("--overlay", action="store_true",
                   help="the image is code the title loads at run time: game.toml's sites outside it "
                        "belong to other code and are not checked here")
    g.add_argument("--json-progress", action="store_true")
    c = sub.add_parser("companion", help="compile a shard's PGXP-tracked copies into its companion library")
    c.add_argument("shard", help="the shard library (<cache>/.../<stem>.so)")
    c.add_argument("--include", help="runtime source root holding machine/ and codegen/ headers")
    c.add_argument("--cc", help="C compiler (default: tcc when one is at hand, else gcc)")
    c.add_argument("--compiler", choices=("gcc", "tcc"), help="which kind of compiler (default: tcc when one is at hand)")
    c.add_argument("--tcc", help="the tcc to take (default: tcc from PATH)")
    c.add_argument("--gcc", help="the compiler to take without a tcc (default: CC, gcc, then cc)")
    c.add_argument("--jobs", type=int, default=None)
    c.add_argument("--json-progress", action="store_true")
    try:
        args = p.parse_args(argv)
    except SystemExit as e:
        return 2 if e.code else 0
    if args.command not in ("generate", "companion"):
        p.print_usage(sys.stderr)
        return 2
    progress = Progress(args.json_progress)
    try:
        return (generate if args.command == "generate" else companion)(args, progress)
    except (exe_mod.ExeError, UsageError) as e:
        progress.event("error", str(e))
        print("ravedailer: error: %s" % e, file=sys.stderr)
        return 2
    except (build.BuildError, OSError) as e:
        progress.event("error", str(e))
        print("ravedailer: error: %s" % e, file=sys.stderr)
        return 1
