"""BIOS mode: translate a 512 KiB BIOS image, as its profile describes it, into the sources of
a native BIOS module (and, when asked, the module itself).

    python3 -m tools.ravedailer.bios_mode <image> --profile <bios.toml> --src <dir>
        [--include <repo root>] [--build <module.so>] [--cc gcc]

The module exports the four names the runtime looks up, a backend whose dispatch loop runs
compiled ROM and kernel functions, sends every other PC to the runtime's fallback and
refusals to the unknown-dispatch slot, and calls the BIOS-call hook at the profile's
call-table sites and the shell entry."""

import argparse
import hashlib
import os
import shutil
import struct
import sys
import zlib

from . import CODEGEN_HASH, build, discover, emit, exe as exe_mod

ROM_BASE = 0xBFC00000
ROM_SIZE = 0x80000
# A source file closes once its text passes this many bytes: the host compiler's time grows
# faster than the file, and even files let the builder compile them side by side.
SHARD_BYTES = 256 * 1024
MODULE_ABI = 2


class BiosError(Exception):
    pass


def _hex(value, what):
    if isinstance(value, int):
        return value & 0xFFFFFFFF
    if not isinstance(value, str):
        raise BiosError("%s: expected a hexadecimal text, got %r" % (what, value))
    t = value.strip()
    if t.lower().startswith("0x"):
        t = t[2:]
    try:
        if not t or len(t) > 8:
            raise ValueError
        return int(t, 16)
    except ValueError:
        raise BiosError("%s: expected a hexadecimal text, got %r" % (what, value))


def _load_toml(path):
    import tomllib
    try:
        with open(path, "rb") as f:
            return tomllib.loads(f.read().decode("utf-8"))
    except OSError as e:
        raise BiosError("cannot read %s: %s" % (path, e.strerror or e))
    except (ValueError, UnicodeDecodeError) as e:
        raise BiosError("%s: %s" % (path, e))


class Profile:
    """What the generator needs of a BIOS profile (and its seeds file)."""

    def __init__(self, path):
        doc = _load_toml(path)
        prog = doc.get("program") or {}
        rd = doc.get("ravedailer") or {}
        self.name = prog.get("name") or "BIOS"
        self.entry_pc = _hex(prog.get("entry_pc", "BFC00000"), "[program] entry_pc")
        self.vectors = []
        for v in rd.get("bios_vectors") or []:
            self.vectors.append((_hex(v.get("ram_addr"), "bios_vectors ram_addr"), int(v.get("index_reg", 9)),
                                 _hex(v.get("table_rom_addr"), "bios_vectors table_rom_addr"),
                                 int(v.get("table_count", 0)),
                                 _hex(v.get("table_ram_addr"), "bios_vectors table_ram_addr")))
        model = rd.get("address_model") or {}
        self.copies = []
        for c in model.get("copy") or []:
            rom_lo = _hex(c.get("rom_lo"), "copy rom_lo")
            rom_hi = _hex(c.get("rom_hi"), "copy rom_hi")
            ram_lo = _hex(c.get("ram_lo"), "copy ram_lo")
            base = _hex(c.get("runtime_base", "80000000"), "copy runtime_base")
            if not ROM_BASE <= rom_lo < rom_hi <= ROM_BASE + ROM_SIZE or (rom_lo | ram_lo) & 3:
                raise BiosError("copy %s: ROM range %08X-%08X outside the image" % (c.get("name"), rom_lo, rom_hi))
            self.copies.append((rom_lo, rom_hi, ram_lo & 0x1FFFFFFF, base, bool(c.get("kernel_bless"))))
        ex = rd.get("runtime_exports") or {}
        self.shell_entry_phys = _hex(ex.get("shell_entry_phys", "0"), "shell_entry_phys")
        self.deliver_event_ret = _hex(ex.get("deliver_event_ret", "0"), "deliver_event_ret")
        self.seeds, self.halt, self.tty_out = [], 0, 0
        seeds = rd.get("seeds")
        if seeds:
            spath = seeds if os.path.isabs(seeds) else os.path.join(os.path.dirname(os.path.abspath(path)),
                                                                     os.path.basename(seeds))
            if os.path.isfile(spath):
                sd = _load_toml(spath)
                self.seeds = [_hex(e, "seeds entries") for e in sd.get("entries") or []]
                self.halt = _hex(sd.get("halt", "0"), "seeds halt")
                self.tty_out = _hex(sd.get("tty_out", "0"), "seeds tty_out")


class Region:
    """One stretch of code the module compiles: the ROM itself or a copy the BIOS runs in RAM."""

    def __init__(self, load_address, data, entries, bless):
        self.exe = exe_mod.PsxExe(entries[0] if entries else load_address, 0, load_address, data, 0)
        self.entries = entries
        self.bless = bless


def read_image(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise BiosError("cannot read %s: %s" % (path, e.strerror or e))
    if len(data) != ROM_SIZE:
        raise BiosError("%s is %d bytes, not a %d-byte BIOS image" % (path, len(data), ROM_SIZE))
    return data


def regions_of(image, prof):
    rom_entries = [prof.entry_pc]
    regions = []
    for rom_lo, rom_hi, ram_lo, base, bless in prof.copies:
        load = (base | ram_lo) & 0xFFFFFFFF
        data = image[rom_lo - ROM_BASE:rom_hi - ROM_BASE]
        end = load + len(data)
        entries = set(e for e in prof.seeds if load <= e < end and e % 4 == 0)
        for _site, _reg, table_rom, count, _table_ram in prof.vectors:
            for k in range(count):
                off = table_rom - ROM_BASE + 4 * k
                if 0 <= off <= ROM_SIZE - 4:
                    t = struct.unpack_from("<I", image, off)[0]
                    if load <= t < end and t % 4 == 0:
                        entries.add(t)
        regions.append(Region(load, data, sorted(entries), bless))
    rom_seeds = [e for e in prof.seeds if ROM_BASE <= e < ROM_BASE + ROM_SIZE]
    regions.insert(0, Region(ROM_BASE, image, sorted(set(rom_entries + rom_seeds)), False))
    return regions


def discover_region(region, skip=()):
    """Functions of a region. An anchor the runtime carries itself is never compiled; as an
    entry it makes every jump there leave the function for the dispatch loop."""
    funcs = discover.discover(region.exe, list(region.entries) + [a for a in skip if region.exe.contains(a)])
    return [fn for fn in funcs if fn.entry not in skip]


def body_range(fn):
    covered = fn.covered()
    return min(covered), max(covered) + 4


def _c_string(text):
    return '"%s"' % "".join(c if c.isalnum() or c in " -_.:" else "\\%03o" % ord(c) for c in text)


RUNTIME_C = r'''/* Generated by ravedailer (BIOS mode): the module's backend. Do not edit. */
#include "rd_shard.h"
#include "codegen/bios/bios_module_abi.h"

RD_HIDDEN const OverlayHostCallbacks* rd_cb;
RD_HIDDEN uint32_t rd_cyc;
/* Where the last store's PC goes when the runtime keeps none. */
static uint32_t rd_store_pc_sink;
RD_HIDDEN uint32_t* rd_last_store_pc = &rd_store_pc_sink;
/* The BIOS keeps every poll and every store a call into the runtime. */
static const uint32_t rd_never = 0;
RD_HIDDEN const uint32_t* rd_poll_skip = &rd_never;
RD_HIDDEN const uint32_t* rd_selfmod = &rd_never;
RD_HIDDEN const uint32_t* rd_store_watch;
RD_HIDDEN const uint32_t* rd_store_lines;
static const PsxBiosModuleCallbacks* rd_mcb;

RD_HIDDEN void rd_flush(void) {
    const uint32_t n = rd_cyc;
    if (n && rd_cb) {
        rd_cyc = 0;
        ((OverlayCpuChargeFn)rd_cb->slot[OHC_CPU_CHARGE])(n);
    }
}

typedef void (*RdFn)(CPUState*);
typedef struct RdEntry { uint32_t phys; RdFn fn; uint32_t bless; } RdEntry;
typedef struct RdVector { uint32_t site, index_reg, count, table; } RdVector;

%(decls)s

/* Sorted by physical address. */
static const RdEntry rd_entries[] = {
%(entries)s
};
static const uint32_t rd_entry_count = %(entry_count)du;

static const PsxBiosKernelBody rd_bodies[] = {
%(bodies)s
};

static const RdVector rd_vectors[] = {
%(vectors)s
};

static const PsxBiosImageInfo rd_image = {
    0x%(bless_lo)08Xu, 0x%(bless_hi)08Xu, 0x%(bless_rom)08Xu, 0x%(shell)08Xu, 0x%(deliver)08Xu,
    0x%(size)08Xu, 0x%(crc)08Xu, 0x%(wordsum)08Xu, "%(sha)s", %(image_id)s, 0u,
};

#define RD_HALT 0x%(halt)08Xu
#define RD_TTY_OUT 0x%(tty)08Xu
#define RD_SHELL 0x%(shell)08Xu

static const RdEntry* rd_find(uint32_t phys) {
    uint32_t lo = 0, hi = rd_entry_count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2u;
        if (rd_entries[mid].phys == phys) return &rd_entries[mid];
        if (rd_entries[mid].phys < phys) lo = mid + 1u; else hi = mid;
    }
    return 0;
}

/* Native work for this PC when there is some; 0 leaves it to the fallback. */
static int rd_native(CPUState* ctx, uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    uint32_t k;
    if (RD_TTY_OUT && p == (RD_TTY_OUT & 0x1FFFFFFFu)) {
        psx_guest_tty_putchar((int)(ctx->gpr[4] & 0xFFu));
        ctx->pc = ctx->gpr[31];
        return 1;
    }
    for (k = 0; k < sizeof rd_vectors / sizeof rd_vectors[0]; ++k) {
        const RdVector* v = &rd_vectors[k];
        if (!v->count || p != v->site) continue;
        {
            const PsxBiosHleHookFn hook = *rd_mcb->hle_hook;
            if (hook && hook(ctx, p)) { ctx->pc = ctx->gpr[31]; return 1; }
        }
        if (ctx->gpr[v->index_reg] < v->count) {
            const uint32_t t = psx_read_word(v->table + 4u * ctx->gpr[v->index_reg]);
            if (t) { ctx->pc = t; return 1; }
        }
        return 0; /* the stub in RAM reports the unknown call */
    }
    if (RD_SHELL && p == RD_SHELL) {
        const PsxBiosHleHookFn hook = *rd_mcb->hle_hook;
        if (hook && hook(ctx, pc)) { ctx->pc = ctx->gpr[31]; return 1; }
    }
    {
        const RdEntry* e = rd_find(p);
        uint32_t ra0;
        if (!e) return 0;
        if (e->bless && !rd_mcb->kernel_bless_dispatchable(p)) return 0;
        ++*rd_mcb->dispatch_static_hits;
        ra0 = ctx->gpr[31];
        ctx->pc = 0;
        e->fn(ctx);
        rd_flush();
        if (ctx->pc == 0) ctx->pc = ra0;
        return 1;
    }
}

static void rd_run(CPUState* ctx, uint32_t pc, uint32_t ret) {
    for (;;) {
        if (pc == ret) return;
        if (RD_HALT && (pc & 0x1FFFFFFFu) == (RD_HALT & 0x1FFFFFFFu)) psx_bios_halt_wait();
        ctx->pc = 0;
        if (!rd_native(ctx, pc) && !rd_mcb->fallback(ctx, pc, ret))
            ((OverlayUnknownDispatchFn)rd_cb->slot[OHC_UNKNOWN_DISPATCH])(ctx, pc, pc & 0x1FFFFFFFu);
        if (ctx->pc == 0) return;
        /* A handler entered past the vector has no return address here: its RFE ends it, as
         * the interpreter's dispatch does after one, before the interrupted code runs on. */
        rd_mcb->rfe_escape_check(ctx);
        pc = ctx->pc;
    }
}

/* A handler entered at the vector runs until it resumes the interrupted code; anything
 * else until it returns to the run loop (address 0). */
static void rd_dispatch(CPUState* ctx, uint32_t pc) {
    uint32_t ret = 0;
    if ((pc & 0x1FFFFFFFu) == 0x80u) {
        const uint32_t code = (ctx->cop0[PSX_COP0_CAUSE] >> 2) & 31u;
        ret = ctx->cop0[PSX_COP0_EPC] + ((code == 8u || code == 9u) ? 4u : 0u);
    }
    rd_run(ctx, pc, ret);
}

static void rd_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t return_pc) {
    rd_run(ctx, pc, return_pc);
    if (ctx->pc == return_pc) ctx->pc = 0;
}

static int rd_is_entry(uint32_t pc) { return rd_find(pc & 0x1FFFFFFFu) != 0; }

static const PsxBiosBackend rd_backend = {
    &rd_image, rd_dispatch, rd_dispatch_call, rd_bodies, %(body_count)du, 0, 0, rd_is_entry,
};

/* Read from the file by the builder's self-check: ABI, codegen hash, image CRC-32. */
RD_API const uint32_t psx_bios_module_identity[3] = {%(abi)du, 0x%(hash)08Xu, 0x%(crc)08Xu};

RD_API uint32_t psx_bios_module_abi(void) { return %(abi)du; }
RD_API uint32_t psx_bios_module_codegen_hash(void) { return 0x%(hash)08Xu; }

RD_API int psx_bios_module_init(const OverlayHostCallbacks* host, const PsxBiosModuleCallbacks* cb) {
    if (!host || !cb || cb->size < PSX_BIOS_MODULE_CALLBACKS_SIZE || !cb->fallback || !cb->hle_hook ||
        !cb->kernel_bless_dispatchable || !cb->dispatch_static_hits || !cb->rfe_escape_check)
        return 0;
    rd_cb = host;
    rd_mcb = cb;
    rd_last_store_pc = host->slot[OHC_LAST_STORE_PC_WORD] ? (uint32_t*)host->slot[OHC_LAST_STORE_PC_WORD] : &rd_store_pc_sink;
    rd_selfmod = &g_overlay_selfmod_gen ? &g_overlay_selfmod_gen : &rd_never;
    if (&g_psx_func_override_hook) rd_override_at = &g_psx_func_override_hook;
    return 1;
}

RD_API const PsxBiosBackend* psx_bios_module_backend(void) { return &rd_backend; }
'''


def module_sources(image, prof, image_id):
    """The module's C sources as (file name, text) pairs."""
    regions = regions_of(image, prof)
    skip = {a for a in (prof.halt, prof.tty_out) if a}
    funcs = []  # (region, fn)
    for region in regions:
        for fn in discover_region(region, skip):
            funcs.append((region, fn))
    if not funcs:
        raise BiosError("no function of the image could be translated")
    by_phys = {}
    for region, fn in funcs:
        by_phys.setdefault(fn.entry & 0x1FFFFFFF, (region, fn))
    ordered = [by_phys[p] for p in sorted(by_phys)]
    decls = "\n".join("void func_%08X(CPUState* ctx);" % fn.entry for _, fn in ordered)
    entries = ",\n".join("    {0x%08Xu, func_%08X, %du}" % (fn.entry & 0x1FFFFFFF, fn.entry, 1 if r.bless else 0)
                         for r, fn in ordered)
    bodies = []
    for r, fn in ordered:
        if r.bless:
            lo, hi = body_range(fn)
            bodies.append("    {0x%08Xu, 0x%08Xu, 0x%08Xu}" % (fn.entry & 0x1FFFFFFF, lo, hi))
    vectors = ",\n".join("    {0x%08Xu, %du, %du, 0x%08Xu}" % (site & 0x1FFFFFFF, reg, count, table)
                         for site, reg, _rom, count, table in prof.vectors) or "    {0u, 0u, 0u, 0u}"
    blessed = [c for c in prof.copies if c[4]]
    bless_lo = bless_hi = bless_rom = 0
    if blessed:
        rom_lo, rom_hi, ram_lo, _base, _ = blessed[0]
        bless_lo, bless_hi, bless_rom = ram_lo, ram_lo + (rom_hi - rom_lo), rom_lo - ROM_BASE
    runtime = RUNTIME_C % {
        "decls": decls,
        "entries": entries,
        "entry_count": len(ordered),
        "bodies": ",\n".join(bodies) or "    {0u, 0u, 0u}",
        "body_count": len(bodies),
        "vectors": vectors,
        "bless_lo": bless_lo, "bless_hi": bless_hi, "bless_rom": bless_rom,
        "shell": prof.shell_entry_phys, "deliver": prof.deliver_event_ret,
        "size": len(image), "crc": zlib.crc32(image) & 0xFFFFFFFF,
        "wordsum": sum(struct.unpack("<%dI" % (len(image) // 4), image)) & 0xFFFFFFFF,
        "sha": hashlib.sha256(image).hexdigest(), "image_id": _c_string(image_id),
        "halt": prof.halt, "tty": prof.tty_out, "abi": MODULE_ABI, "hash": CODEGEN_HASH,
    }
    files = [("rd_shard.h", emit.PRELUDE), ("rd_bios.c", runtime + "\n" + emit.SEG_SLOW_C + emit.CALLS_C)]
    text, size = [], 0
    for (region, fn) in ordered:
        # Large kernel functions are cut into pieces as a shard's are, for the host compiler's sake.
        body = emit.emit_function(region.exe, fn, piece_insns=emit.PIECE_INSNS)
        text.append(body)
        size += len(body)
        if size >= SHARD_BYTES:
            files.append(_shard_file(len(files) - 2, text))
            text, size = [], 0
    if text or len(files) == 2:
        files.append(_shard_file(len(files) - 2, text))
    return files, len(ordered), len(bodies)


def _shard_file(index, bodies):
    return ("rd_funcs_%04d.c" % index, "\n".join(['#include "rd_shard.h"\n'] + bodies))


def default_include():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    return root if os.path.exists(os.path.join(root, "codegen", "bios", "bios_module_abi.h")) else None


def main(argv=None):
    p = argparse.ArgumentParser(prog="python3 -m tools.ravedailer.bios_mode",
                                description="Translate a BIOS image into a native BIOS module.")
    p.add_argument("image")
    p.add_argument("--profile", required=True, help="the image's BIOS profile (TOML)")
    p.add_argument("--src", required=True, help="folder for the generated sources (replaced)")
    p.add_argument("--image-id", help="identity of the image (default: the profile's name)")
    p.add_argument("--include", help="runtime source root holding machine/ and codegen/ headers")
    p.add_argument("--build", metavar="MODULE", help="also compile the module to this path")
    p.add_argument("--cc", help="C compiler for --build (default: gcc, then cc)")
    try:
        args = p.parse_args(argv)
    except SystemExit as e:
        return 2 if e.code else 0
    try:
        image = read_image(args.image)
        prof = Profile(args.profile)
        print("dump: %s: %d bytes, CRC %08X" % (args.image, len(image), zlib.crc32(image) & 0xFFFFFFFF), flush=True)
        files, nfuncs, nbodies = module_sources(image, prof, args.image_id or prof.name)
        if os.path.isdir(args.src):
            shutil.rmtree(args.src)
        os.makedirs(args.src)
        for name, text in files:
            with open(os.path.join(args.src, name), "w") as f:
                f.write(text)
        print("emit: %d functions, %d kernel bodies, %d source files in %s" % (nfuncs, nbodies, len(files) - 1,
                                                                               args.src), flush=True)
        if args.build:
            include = args.include or default_include()
            if not include:
                raise BiosError("cannot find the runtime headers; pass --include <repo root>")
            cc = build.find_compiler(args.cc)
            print("compile: %s" % cc, flush=True)
            sources = [os.path.join(args.src, n) for n, _ in files if n.endswith(".c")]
            out = os.path.abspath(args.build)
            tmp = out + ".tmp-%d" % os.getpid()
            try:
                build.build_shared(cc, sources, [include, args.src], tmp)
                os.replace(tmp, out)
            finally:
                if os.path.exists(tmp):
                    os.unlink(tmp)
        return 0
    except (BiosError, exe_mod.ExeError, build.BuildError, OSError) as e:
        print("ravedailer: error: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
