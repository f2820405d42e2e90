"""The generator's pure parts: EXE reading, command line, cache layout, discovery and manifests."""

import contextlib
import io
import os
import re
import struct
import tempfile
import unittest

import asm
from asm import NOP, alu, imm, j, jal, jr, li, mem
from tools.ravedailer import CODEGEN_HASH, cli, config_hash, discover, emit, exe, manifest, mips

BASE = 0x80010000


def program_toml(game_id, tables=""):
    """A game.toml the runtime's reader accepts, with the given tables after [game]."""
    return ('[game]\nid = "%s"\nname = "T"\nexe = "good.exe"\nload_address = "80010000"\nentry_pc = "80010000"\n'
            'text_size = "1000"\nstack_base = "801FFF00"\n' % game_id) + tables


def image(words, **kw):
    return exe.parse_exe(asm.psx_exe(words, **kw))


def run_cli(argv):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        rc = cli.main(argv)
    return rc, out.getvalue(), err.getvalue()


class ExeReading(unittest.TestCase):
    def test_bad_inputs_are_refused_with_a_reason(self):
        good = asm.psx_exe([jr(31), NOP])
        cases = [
            ("too short", good[:100], "too short"),
            ("bad magic", b"XX-X EXE" + good[8:], "bad magic"),
            ("truncated", good[:-4], "truncated"),
            ("entry outside", bytes(asm.psx_exe([jr(31), NOP], entry=0x80000000)), "entry 0x80000000"),
            ("kseg2 load", bytes(asm.psx_exe([jr(31), NOP], load=0xC0000000)), "not in kuseg"),
            ("misaligned entry", bytes(asm.psx_exe([jr(31), NOP], entry=BASE + 2)), "entry"),
        ]
        for name, data, text in cases:
            with self.subTest(name):
                with self.assertRaises(exe.ExeError) as cm:
                    exe.parse_exe(data)
                self.assertIn(text, str(cm.exception))

    def test_header_fields(self):
        img = image([jr(31), NOP], entry=BASE + 4)
        self.assertEqual((img.entry, img.load_address, len(img.image)), (BASE + 4, BASE, 2048))
        self.assertEqual(img.word(BASE), jr(31))


class CommandLine(unittest.TestCase):
    def test_bad_input_exits_2(self):
        with tempfile.TemporaryDirectory() as tmp:
            bad = os.path.join(tmp, "bad.exe")
            with open(bad, "wb") as f:
                f.write(b"not an exe" * 300)
            badtoml = os.path.join(tmp, "game.toml")
            with open(badtoml, "w") as f:
                f.write("[game\n")
            good = os.path.join(tmp, "good.exe")
            with open(good, "wb") as f:
                f.write(asm.psx_exe([jr(31), NOP]))
            cases = [
                (["generate", os.path.join(tmp, "missing.exe"), "--out", tmp], "cannot read"),
                (["generate", bad, "--out", tmp], "bad magic"),
                (["generate", good, "--out", tmp, "--config", badtoml, "--no-build"], "game.toml"),
                (["generate", good], ""),
                (["frobnicate"], ""),
                ([], ""),
            ]
            for argv, text in cases:
                with self.subTest(argv=argv):
                    rc, _, err = run_cli(argv)
                    self.assertEqual(rc, 2)
                    self.assertIn(text, err)

    def test_config_gives_game_id_and_hash(self):
        with tempfile.TemporaryDirectory() as tmp:
            good = os.path.join(tmp, "good.exe")
            with open(good, "wb") as f:
                f.write(asm.psx_exe([jr(31), NOP]))
            toml = os.path.join(tmp, "game.toml")
            with open(toml, "w") as f:
                f.write(program_toml("SLUS-00001", '[ravedailer]\nseeds = "seeds.toml"\n'))
            game_id, (h, note) = cli.load_config(toml)
            self.assertEqual(game_id, "SLUS-00001")
            rc, out, err = run_cli(["generate", good, "--out", os.path.join(tmp, "c"), "--config", toml,
                                    "--no-build"])
            self.assertEqual(rc, 0, err)
            self.assertIsNone(note)
            tag = cli.cache_tag(h)
            self.assertTrue(os.path.isdir(os.path.join(tmp, "c", "SLUS-00001", "gcc", cli.arch_tag(), tag)))

    def test_seeds_of_the_config_start_discovery(self):
        # A handler at +0x10 that only its address reaches (as the BIOS calls an event's).
        words = [jr(31), NOP, NOP, NOP, li(2, 1), jr(31), NOP]
        with tempfile.TemporaryDirectory() as tmp:
            good = os.path.join(tmp, "good.exe")
            with open(good, "wb") as f:
                f.write(asm.psx_exe(words))
            with open(os.path.join(tmp, "seeds.toml"), "w") as f:
                f.write('entries = ["80010000", "80010010"]\n')
            cases = [('seeds = "seeds.toml"', "discovered 2 functions"),
                     ('seeds = "%s"' % os.path.join(tmp, "seeds.toml"), "discovered 2 functions"),
                     ('seeds = "elsewhere.toml"', "discovered 1 functions"),
                     ("", "discovered 1 functions")]
            for line, want in cases:
                with self.subTest(line=line):
                    toml = os.path.join(tmp, "game.toml")
                    with open(toml, "w") as f:
                        f.write(program_toml("SLUS-00001", '[set]\ntitle = "T"\n[ravedailer]\n%s\n' % line))
                    rc, out, err = run_cli(["generate", good, "--out", os.path.join(tmp, "c"), "--config", toml,
                                            "--no-build"])
                    self.assertEqual(rc, 0, err)
                    self.assertIn(want, out)
            with open(os.path.join(tmp, "seeds.toml"), "w") as f:
                f.write('entries = ["zz"]\n')
            with open(toml, "w") as f:
                f.write(program_toml("SLUS-00001", '[ravedailer]\nseeds = "seeds.toml"\n'))
            rc, _, err = run_cli(["generate", good, "--out", os.path.join(tmp, "c"), "--config", toml, "--no-build"])
            self.assertEqual(rc, 2)

    def test_json_progress_lines(self):
        with tempfile.TemporaryDirectory() as tmp:
            good = os.path.join(tmp, "good.exe")
            with open(good, "wb") as f:
                f.write(asm.psx_exe([jr(31), NOP]))
            rc, out, _ = run_cli(["generate", good, "--out", tmp, "--no-build", "--json-progress"])
            self.assertEqual(rc, 0)
            lines = out.splitlines()
            self.assertTrue(lines and all(ln.startswith('{"event":"phase","message":"') for ln in lines), out)
            self.assertIn('"pct":0.2', out)
            rc, out, _ = run_cli(["generate", os.path.join(tmp, "nope.exe"), "--out", tmp, "--json-progress"])
            self.assertEqual(rc, 2)
            self.assertTrue(out.startswith('{"event":"error","message":"cannot read'), out)

    def test_cache_layout(self):
        self.assertEqual(CODEGEN_HASH, 0x976CEF21)
        self.assertEqual(cli.cache_tag(0), "cg19_976cef21_gc00000000_f0")
        self.assertEqual(cli.cache_tag(0xABCDEF01), "cg19_976cef21_gcabcdef01_f0")
        d = cli.shard_dir("/r", "G", 5, 0x00000000)
        self.assertTrue(d.endswith("/r/G/gcc/%s/cg19_976cef21_gc00000005_f0/seg-kuseg" % cli.arch_tag()))
        self.assertTrue(cli.shard_dir("/r", "G", 5, 0xA0000000).endswith("/seg-kseg1"))
        self.assertTrue(cli.shard_dir("/r", "G", 5, 0x80000000).endswith("_f0"))
        self.assertEqual(cli.safe_game_id("a b/c"), "a_b_c")


def read_text(path):
    with open(path) as f:
        return f.read()


def option(name, pc=None, size=1, extra=""):
    text = '[[option]]\nname = "%s"\naddr = "801F0000"\nsize = %d\n' % (name, size)
    return text + ('init_store_pc = "%s"\n' % pc if pc is not None else "") + extra


class GameOptionSites(unittest.TestCase):
    """The game's stores of its options, from the game_options.toml beside game.toml."""

    def sites_beside(self, text):
        with tempfile.TemporaryDirectory() as tmp:
            toml = os.path.join(tmp, "game.toml")
            with open(toml, "w") as f:
                f.write(program_toml("T", '[ravedailer]\nseeds = "seeds.toml"\n'))
            if text is not None:
                with open(os.path.join(tmp, "game_options.toml"), "w") as f:
                    f.write(text)
            return config_hash.game_option_store_sites_beside(toml), config_hash.config_hash_file(toml)

    def test_sites_and_what_the_hash_makes_of_them(self):
        none_sites, none_hash = self.sites_beside(None)
        self.assertEqual(none_sites, [])
        cases = [
            # name, file, sites, hash equal to no file
            ("file order, options without a site skipped",
             option("b", "0x80012340") + option("a") + option("c", "A0010000"), [0x80012340, 0xA0010000], False),
            ("a zero site is none", option("a", "0"), [], True),
            ("no options", "", [], True),
            ("size 4 makes the run ignore the file", option("a", "80012340", size=4), [], True),
            ("max below min", option("a", "80012340", extra="min = 3\nmax = 1\n"), [], True),
            ("a site that is no hex", option("a", "zz"), [], True),
            ("broken TOML", "[[option]\n", [], True),
            ("33 sites keep 32", "".join(option("o%d" % k, "%08X" % (0x80010000 + 4 * k)) for k in range(33)),
             [0x80010000 + 4 * k for k in range(32)], False),
        ]
        for name, text, sites, same in cases:
            got_sites, got_hash = self.sites_beside(text)
            self.assertEqual(got_sites, sites, name)
            self.assertEqual(got_hash == none_hash, same, name)

    def test_hash_reads_sites_as_a_set_of_physical_addresses(self):
        _, a = self.sites_beside(option("a", "80012340") + option("b", "80012350"))
        _, b = self.sites_beside(option("b", "A0012350") + option("a", "00012340") + option("c", "80012340"))
        _, c = self.sites_beside(option("a", "80012344") + option("b", "80012350"))
        self.assertEqual(a, b)
        self.assertNotEqual(a, c)

    def test_sites_move_the_cache_and_leave_other_shards_as_they_were(self):
        with tempfile.TemporaryDirectory() as tmp:
            good = os.path.join(tmp, "good.exe")
            with open(good, "wb") as f:
                f.write(asm.psx_exe([li(4, 0x80010400), imm("addiu", 5, 0, 7), asm.mem("sb", 5, 0, 4), jr(31), NOP]))
            toml = os.path.join(tmp, "game.toml")
            with open(toml, "w") as f:
                f.write(program_toml("T", '[ravedailer]\nseeds = "seeds.toml"\n'))
            dirs, seen = [], set()
            for text in (None, option("a", "%08X" % (BASE + 12))):
                if text is not None:
                    with open(os.path.join(tmp, "game_options.toml"), "w") as f:
                        f.write(text)
                rc, out, err = run_cli(["generate", good, "--out", os.path.join(tmp, "c"), "--config", toml,
                                        "--no-build"])
                self.assertEqual(rc, 0, err)
                src = [os.path.join(r, n) for r, _, names in os.walk(os.path.join(tmp, "c")) for n in names]
                dirs.append({os.path.dirname(os.path.dirname(os.path.dirname(p))) for p in src
                             if p.endswith("rd_shard.h")})
                headers = {p: read_text(p) for p in src if p.endswith("rd_shard.h") and os.path.dirname(p) not in seen}
                units = "".join(read_text(p) for p in src
                                if os.path.basename(p).startswith(("rd_funcs_", "rd_pgxp_"))
                                and os.path.dirname(p) not in seen)
                seen |= {os.path.dirname(p) for p in src}
                if text is None:
                    self.assertEqual(list(headers.values()), [emit.PRELUDE])
                    self.assertNotIn("psx_game_option_store", units)
                else:
                    self.assertIn("routing 1 game-option store site(s)", out)
                    self.assertEqual(len(headers), 1)
                    self.assertIn(emit.GAME_OPTION_DECL, list(headers.values())[0])
                    self.assertEqual(units.count("psx_game_option_store(ea, g5);"), 2, "both copies")  # a1 as a local
                    self.assertRegex(units, r"rd_pgxp->store\(ctx, 0x[0-9A-F]+u, ea, go_ & 0xFFu\);")
            self.assertEqual(len(dirs[1] - dirs[0]), 1, "a cache directory of its own")


class Discovery(unittest.TestCase):
    def test_functions_and_bodies(self):
        callee = BASE + 0x40
        words = [jal(callee), NOP, li(8, BASE + 0x20), jr(8), NOP, NOP, NOP, NOP,
                 imm("addiu", 2, 0, 1), j(callee), NOP]
        words += [NOP] * (16 - len(asm.flatten(words)))
        words += [imm("addiu", 2, 2, 1), jr(31), NOP]
        img = image(words)
        funcs = {f.entry: f for f in discover.discover(img)}
        self.assertEqual(sorted(funcs), [BASE, callee])
        main = funcs[BASE]
        self.assertIn(BASE + 0x20, main.jr_targets)
        self.assertIn(callee, main.tail_exits)
        self.assertNotIn(callee, main.insns)
        self.assertEqual(main.continuations, {BASE + 8})

    def test_entry_that_cannot_be_compiled_is_dropped(self):
        img = image([0x4C000000, jr(31), NOP])  # COP3
        self.assertEqual(discover.discover(img), [])

    def test_branch_in_delay_slot_is_an_exit(self):
        img = image([asm.branch("beq", 0, 0, 1), j(BASE), NOP, jr(31), NOP], entry=BASE)
        self.assertEqual(discover.discover(img), [])
        img = image([NOP, asm.branch("beq", 0, 0, 1), j(BASE), NOP, jr(31), NOP])
        fn = discover.discover(img)[0]
        self.assertIn(BASE + 4, fn.exits)
        self.assertNotIn(BASE + 4, fn.covered())

    def test_a_branch_always_taken_never_falls_through(self):
        # A loop closed by "b" with data after it, as a main loop over its BSS: the words after
        # the branch are no code of the function (a store there rewrites no instruction of it).
        for always in (asm.branch("beq", 5, 5, 0xFFFE), asm.branch("beq", 0, 0, 0xFFFE),
                       asm.branch("blez", 0, 0, 0xFFFE), asm.regimm("bgez", 0, 0xFFFE)):
            fn = discover.discover(image([imm("addiu", 2, 2, 1), always, NOP, 0, 0, 0xFFFFFFFF]))[0]
            self.assertEqual(manifest.runs(fn.covered()), [(BASE, BASE + 12)], hex(always))
            self.assertIn(BASE + 12, fn.exits)
        # A branch that may fall through goes on there.
        fn = discover.discover(image([imm("addiu", 2, 2, 1), asm.branch("beq", 5, 6, 0xFFFE), NOP, jr(31), NOP]))[0]
        self.assertEqual(manifest.runs(fn.covered()), [(BASE, BASE + 20)])

    def test_jump_table_targets(self):
        words, table = asm.switch_program(1, BASE + 0x400)
        words += [NOP] * (256 - len(asm.flatten(words)))
        img = image(words, data=struct.pack("<3I", *table))
        self.assertEqual(discover.jump_table_targets(img, BASE + 36, 8), table)
        fn = discover.discover(img)[0]
        self.assertEqual(sorted(fn.jr_targets), table)
        self.assertFalse(fn.exits)
        # Without the bound the table is not trusted.
        unbounded = list(asm.flatten(words))
        unbounded[2] = NOP
        self.assertEqual(discover.jump_table_targets(image(unbounded, data=struct.pack("<3I", *table)),
                                                     BASE + 36, 8), [])

    def test_constant_tracking(self):
        img = image([asm.lui(8, 0x8001), imm("addiu", 8, 8, -4), jr(8), NOP])
        self.assertEqual(discover.constant_before(img, BASE + 8, 8), 0x8000FFFC)
        img = image([asm.lui(8, 0x8001), imm("ori", 8, 8, 0x40), jr(8), NOP])
        self.assertEqual(discover.constant_before(img, BASE + 8, 8), 0x80010040)
        img = image([asm.lui(8, 0x8001), alu("addu", 8, 8, 9), jr(8), NOP])
        self.assertIsNone(discover.constant_before(img, BASE + 8, 8))


def check_manifest(text):
    """The runtime's reading rules for what the generator writes."""
    seg = 0x80000000
    recs = []
    for line in text.splitlines():
        assert len(line) <= 128, line
        assert all(32 <= ord(c) < 127 for c in line), line
        f = line.split()
        if not f or f[0] not in ("S", "P", "F", "R"):
            continue
        for v in f[1:]:
            assert re.fullmatch(r"[0-9A-Fa-f]{1,8}", v), line
        vals = [int(v, 16) for v in f[1:]]
        if f[0] == "S":
            assert not recs
            seg = vals[0]
        elif f[0] == "F":
            assert len(vals) == 2 and vals[0] & 0xE0000000 == seg
            recs.append((vals[0], vals[1], []))
        elif f[0] == "R":
            assert len(vals) == 2 and vals[1] > 0
            recs[-1][2].append(tuple(vals))
    assert recs
    entries = set()
    for entry, _crc, ranges in recs:
        assert 1 <= len(ranges) <= 16
        phys = entry & 0x1FFFFFFF
        assert phys not in entries
        entries.add(phys)
        spans = sorted(ranges)
        for (s, n), nxt in zip(spans, spans[1:] + [None]):
            assert 0x80000000 <= s < 0x80800000 and s % 4 == 0 and n >= 4 and n % 4 == 0
            assert (s & 0x1FFFFFFF) + n <= 0x800000
            if nxt:
                assert s + n <= nxt[0], "overlap"
        assert any((s & 0x1FFFFFFF) <= phys <= (s & 0x1FFFFFFF) + n - 4 for s, n in ranges)
    return recs


class Manifests(unittest.TestCase):
    def test_runs_and_limits(self):
        self.assertEqual(manifest.runs([8, 0, 4, 16]), [(0, 12), (16, 20)])
        many = [a * 12 for a in range(20)] + [300, 304]
        rs = manifest.limit_runs(manifest.runs(many))
        self.assertEqual(len(rs), 16)
        self.assertEqual(sum(1 for _ in rs), 16)
        self.assertEqual(rs[0][0], 0)
        self.assertEqual(rs[-1][1], 308)
        wide = [0, 4, 100, 200, 204, 208, 212]
        self.assertEqual(manifest.limit_runs(manifest.runs(wide), 2), [(0, 104), (200, 216)])

    def test_delay_slot_check(self):
        words = {}

        def at(a):
            return words.get(a, 0)

        cases = [
            ("plain code", {0x80010000: NOP, 0x80010004: jr(31), 0x80010008: NOP}, [(0x80010000, 12)], True),
            ("slot outside the ranges", {0x80010004: jr(31)}, [(0x80010000, 8)], False),
            ("branch in the slot", {0x80010000: jr(31), 0x80010004: j(BASE)}, [(0x80010000, 8)], False),
            ("branch-likely word", {0x80010000: 0x50000000}, [(0x80010000, 4)], False),
            ("REGIMM rt 2", {0x80010000: 0x04020000}, [(0x80010000, 4)], False),
            ("BC2F", {0x80010000: 0x49000000}, [(0x80010000, 4)], False),
            ("misaligned length", {}, [(0x80010000, 6)], False),
        ]
        for name, ws, ranges, ok in cases:
            with self.subTest(name):
                words.clear()
                words.update(ws)
                self.assertEqual(manifest.delay_slots_ok(at, ranges), ok)

    def test_manifest_of_a_program(self):
        callee = BASE + 0x40
        words = [jal(callee), NOP, jr(31), NOP]
        words += [0xFFFFFFFF] * (16 - len(words))
        words += [imm("addiu", 2, 2, 1), jr(31), NOP]
        img = image(words)
        recs = []
        for fn in discover.discover(img):
            rec, why = manifest.make_record(img, fn)
            self.assertIsNone(why)
            recs.append(rec)
        parsed = check_manifest(manifest.manifest_text(recs, 0x80000000))
        self.assertEqual([(e, r) for e, _c, r in parsed], [(BASE, [(BASE, 16)]), (callee, [(callee, 12)])])
        import zlib
        self.assertEqual(parsed[1][1], zlib.crc32(img.bytes_at(callee, 12)))

    def test_kuseg_manifest_names_its_segment(self):
        img = image([jr(31), NOP], load=0x00010000)
        fn = discover.discover(img)[0]
        rec, _ = manifest.make_record(img, fn)
        text = manifest.manifest_text([rec], 0)
        self.assertIn("S 0\n", text)
        self.assertIn("F 00010000", text)
        self.assertIn("R 80010000 8", text)
        check_manifest(text)


class Decoding(unittest.TestCase):
    def test_kinds(self):
        cases = [
            (jr(31), mips.JR), (asm.jalr(31, 8), mips.JALR), (jal(BASE), mips.JUMP_LINK), (j(BASE), mips.JUMP),
            (asm.branch("bne", 1, 2, 3), mips.BRANCH), (asm.regimm("bgezal", 1, 3), mips.BRANCH_LINK),
            (0x04020000, mips.UNSUPPORTED), (0x49000001, mips.UNSUPPORTED), (0x50000000, mips.UNSUPPORTED),
            (0x4A180001, mips.PLAIN), (0xE8010000, mips.PLAIN), (0x44000000, mips.UNSUPPORTED),
            (asm.mem("lw", 1, 0, 2), mips.PLAIN), (0x00000001, mips.PLAIN),
        ]
        for word, kind in cases:
            with self.subTest(word="%08X" % word):
                self.assertEqual(mips.decode(BASE, word).kind, kind)

    def test_targets_and_loads(self):
        self.assertEqual(mips.decode(BASE, asm.branch("beq", 0, 0, -1)).target, BASE)
        self.assertEqual(mips.decode(0x8FFFFFF8, j(0x00000040)).target, 0x80000040)
        self.assertTrue(mips.decode(BASE, asm.mem("lwl", 1, 0, 2)).is_load)
        self.assertFalse(mips.decode(BASE, asm.mem("sw", 1, 0, 2)).is_load)
        self.assertTrue(mips.decode(BASE, 0x40026000).is_load)   # mfc0 v0, SR
        self.assertFalse(mips.decode(BASE, 0x40021000).is_load)  # mfc0 v0, $2 is not delayed


class LoopPolls(unittest.TestCase):
    """Which poll the back edge of a call-free loop takes: the idle detector's full poll where
    a pass may leave the registers as the detector's idle rule allows, the arming poll where
    every pass steps a register it never allows, or stores."""

    def poll_of(self, loop, head=None):
        words = [head if head is not None else imm("addiu", 8, 0, 5)] + loop + [jr(31), NOP]
        fn = {f.entry: f for f in discover.discover(image(words))}[BASE]
        text = emit.emit_function(image(words), fn)
        polls = re.findall(r"(RD_POLL\w*)\(0x%08Xu\)" % (BASE + 4), text)
        self.assertEqual(len(polls), 1, text)
        return polls[0]

    def test_a_loop_through_an_io_base_tests_every_pass(self):
        # Its poll would only learn what the access's call-out makes it forget.
        s0, v1, a0 = 16, 3, 4
        wait = [mem("lw", v1, 0x1814, s0), NOP, asm.branch("beq", a0, v1, -3), NOP]
        cases = [("I/O", asm.lui(s0, 0x1F80), wait, "RD_POLL_LOOP_EACH"),
                 ("I/O, uncached window", asm.lui(s0, 0xBF80), wait, "RD_POLL_LOOP_EACH"),
                 ("RAM", asm.lui(s0, 0x8001), wait, "RD_POLL_LOOP"),
                 ("the base moves in the loop", asm.lui(s0, 0x1F80),
                  [mem("lw", v1, 0x1814, s0), imm("addiu", s0, s0, 4), asm.branch("beq", a0, v1, -3), NOP],
                  "RD_POLL_BUSY")]
        for name, head, loop, poll in cases:
            with self.subTest(name):
                self.assertEqual(self.poll_of(loop, head), poll)

    def test_loops(self):
        s0, v0, v1, a0, a1, t0, t1 = 16, 2, 3, 4, 5, 8, 9
        cases = [
            ("polling countdown", [mem("lw", v1, 0, s0), NOP, asm.branch("beq", a0, v1, -3), imm("addiu", t0, t0, -1)],
             "RD_POLL_LOOP"),
            ("pure poll", [mem("lw", v1, 0, s0), NOP, asm.branch("beq", a0, v1, -3), NOP], "RD_POLL_LOOP"),
            ("pointer walk", [mem("lbu", t1, 0, a0), imm("addiu", a0, a0, 1), imm("addiu", t0, t0, -1),
                              asm.branch("bgtz", t0, 0, -4), NOP], "RD_POLL_BUSY"),
            ("counting up", [mem("lw", v1, 0, s0), imm("addiu", t0, t0, 1), asm.branch("beq", a0, v1, -3), NOP],
             "RD_POLL_BUSY"),
            ("two countdowns", [imm("addiu", v0, v0, -1), imm("addiu", t0, t0, -1), asm.branch("bgtz", t0, 0, -3),
                                NOP], "RD_POLL_BUSY"),
            ("exit inside", [asm.branch("beq", a1, 0, 4), imm("addiu", a0, a0, 4), mem("lw", v1, 0, s0),
                             asm.branch("beq", a0, v1, -4), NOP], "RD_POLL_BUSY"),
            # A forward branch inside the body passes over what lies between its delay slot
            # and its target: a step there may not happen in a pass, one in the slot always does.
            ("step in a forward branch's delay slot", [asm.branch("beq", a1, 0, 1), imm("addiu", a0, a0, 4),
                                                       imm("addiu", t0, t0, -1), asm.branch("bgtz", t0, 0, -4),
                                                       NOP], "RD_POLL_BUSY"),
            ("forward branch over another instruction", [asm.branch("beq", a1, 0, 2), NOP, alu("or", v0, a1, 0),
                                                         imm("addiu", a0, a0, 4), imm("addiu", t0, t0, -1),
                                                         asm.branch("bgtz", t0, 0, -6), NOP], "RD_POLL_BUSY"),
            ("forward branch over the step", [asm.branch("beq", a1, 0, 2), NOP, imm("addiu", a0, a0, 4),
                                              imm("addiu", t0, t0, -1), asm.branch("bgtz", t0, 0, -5), NOP],
             "RD_POLL_LOOP"),
            # A store on every pass: each later poll would only find a store since the last.
            ("store every pass", [mem("sw", v1, 0, s0), imm("addiu", t0, t0, -1), asm.branch("bgtz", t0, 0, -3),
                                  NOP], "RD_POLL_STORING"),
            ("store in the back edge's delay slot", [imm("addiu", t0, t0, -1), asm.branch("bgtz", t0, 0, -2),
                                                     mem("sb", v1, 0, s0)], "RD_POLL_STORING"),
            ("store branched over", [asm.branch("beq", a1, 0, 2), NOP, mem("sw", v1, 0, s0),
                                     imm("addiu", t0, t0, -1), asm.branch("bgtz", t0, 0, -5), NOP], "RD_POLL_LOOP"),
            ("branch back inside the body", [imm("addiu", a0, a0, 4), imm("addiu", a1, a1, -1),
                                             asm.branch("bgtz", a1, 0, -2), NOP, imm("addiu", t0, t0, -1),
                                             asm.branch("bgtz", t0, 0, -6), NOP], "RD_POLL_LOOP"),
            ("stepped register written again", [imm("addiu", a0, a0, 4), alu("addu", a0, a1, 0),
                                                asm.branch("bgtz", t0, 0, -3), NOP], "RD_POLL_LOOP"),
        ]
        for name, loop, want in cases:
            with self.subTest(name):
                self.assertEqual(self.poll_of(loop), want)


if __name__ == "__main__":
    unittest.main()
