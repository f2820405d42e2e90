"""The generator's build driver: units planned by size, written and compiled on every slot at
once with the biggest first, and a progress line per unit."""

import contextlib
import glob
import io
import json
import os
import re
import shutil
import sys
import tempfile
import threading
import unittest
from unittest import mock

import asm
from asm import NOP, imm, jal, jr
from tools.ravedailer import build, cli

BASE = 0x80010000
RA = 31


def chain_program(sizes):
    """Functions of the given word counts back to back, each calling the next: its call and
    delay slot, addiu's, and jr ra with its delay slot."""
    words, addr = [], BASE
    for k, n in enumerate(sizes):
        body = [imm("addiu", 2 + (i % 6), 2 + (i % 6), i & 0x7FFF) for i in range(n - 4)]
        head = [jal(addr + n * 4), NOP] if k + 1 < len(sizes) else [NOP, NOP]
        words += head + body + [jr(RA), NOP]
        addr += n * 4
    return asm.psx_exe(words, entry=BASE)


def run_generate(exe, out, *options):
    text = io.StringIO()
    with contextlib.redirect_stdout(text), contextlib.redirect_stderr(text):
        rc = cli.main(["generate", exe, "--out", out, "--game-id", "t", "--include", cli.default_include(),
                       "--json-progress"] + list(options))
    return rc, [json.loads(ln) for ln in text.getvalue().splitlines() if ln.startswith("{")]


class UnitPlan(unittest.TestCase):
    def test_units_close_at_the_word_budget_and_the_function_count(self):
        cases = [
            # sizes, budget, most functions, units
            ([], 600, 200, []),
            ([100] * 6, 600, 200, [[0, 1, 2, 3, 4, 5]]),
            ([100] * 7, 600, 200, [[0, 1, 2, 3, 4, 5], [6]]),
            ([700, 10, 10], 600, 200, [[0], [1, 2]]),
            ([10, 700, 10], 600, 200, [[0], [1], [2]]),
            ([300, 300, 1], 600, 200, [[0, 1], [2]]),
            ([1] * 5, 600, 2, [[0, 1], [2, 3], [4]]),
        ]
        for sizes, budget, most, units in cases:
            with self.subTest(sizes=sizes, budget=budget, most=most):
                self.assertEqual(cli.plan_units(sizes, budget, most), units)


class Slots(unittest.TestCase):
    def test_a_written_unit_compiles_before_the_next_is_written_and_the_largest_goes_first(self):
        # One slot makes the order visible: after the first producer, its three compiles (largest
        # first) run before the second producer.
        events = []
        ok = [sys.executable, "-c", "pass"]

        def producer(tag, sizes):
            def make():
                events.append("write " + tag)
                return [(size, "%s%d" % (tag, size), ok) for size in sizes]
            return make

        build.run_slots([producer("a", [1, 3, 2]), producer("b", [5])], 1,
                        on_compiled=lambda name, done: events.append("%d %s" % (done, name)))
        self.assertEqual(events, ["write a", "1 a3", "2 a2", "3 a1", "write b", "4 b5"])

    def test_every_slot_is_used_at_once(self):
        # Three producers that can only finish together: with three slots they all run at once.
        barrier = threading.Barrier(3, timeout=30)

        def make():
            barrier.wait()
            return []

        build.run_slots([make, make, make], 3)

    def test_jobs_default_to_the_cores_this_process_may_run_on(self):
        with mock.patch.object(build.os, "sched_getaffinity", return_value={0, 4, 7}, create=True):
            self.assertEqual(build.default_jobs(), 3)
            self.assertEqual(build.default_jobs(5), 5)

    def test_a_failing_producer_stops_the_run_with_its_error(self):
        def bad():
            raise ValueError("no such function")

        with self.assertRaises(ValueError):
            build.run_slots([bad, lambda: []], 2)


class Progress(unittest.TestCase):
    def setUp(self):
        if not (shutil.which("gcc") or shutil.which("cc")):
            self.skipTest("no C compiler")
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.exe = os.path.join(self.dir.name, "p.exe")
        # Each function is past the unit budget, so each is a unit of its own.
        self.sizes = [cli.UNIT_INSNS + 8] * 3
        with open(self.exe, "wb") as f:
            f.write(chain_program(self.sizes))

    def test_a_line_per_unit_compiled_in_order_with_rising_fractions(self):
        rc, events = run_generate(self.exe, os.path.join(self.dir.name, "c"), "--jobs", "2")
        self.assertEqual(rc, 0, events)
        phases = [e for e in events if e["event"] == "phase"]
        fractions = [e["pct"] for e in phases if "pct" in e]
        self.assertEqual(fractions, sorted(fractions))
        self.assertTrue(all(0.0 <= f <= 1.0 for f in fractions), fractions)
        self.assertEqual(fractions[-1], 1.0)
        units = [e for e in phases if e["message"].startswith("compiled ")]
        # Three units of functions and the exports.
        self.assertEqual([e["message"].split(":")[0] for e in units], ["compiled %d/4" % k for k in range(1, 5)])
        names = [e["message"].split(": ")[1] for e in units]
        self.assertEqual(sorted(names), ["rd_exports.c", "rd_funcs_0000.c", "rd_funcs_0001.c", "rd_funcs_0002.c"])
        self.assertEqual(names[-1], "rd_exports.c")
        start = next(e["pct"] for e in phases if e["message"].startswith("emitting and compiling 4 units"))
        link = next(e["pct"] for e in phases if e["message"].startswith("linking"))
        unit_fractions = [e["pct"] for e in units]
        self.assertEqual(unit_fractions, sorted(set(unit_fractions)))
        self.assertTrue(start < unit_fractions[0] and unit_fractions[-1] <= link, (start, unit_fractions, link))
        self.assertEqual(events[-1]["event"], "result")

    def test_the_tracked_copies_compile_in_the_same_run_or_on_demand_with_their_lines(self):
        rc, events = run_generate(self.exe, os.path.join(self.dir.name, "c"), "--tracked", "now")
        self.assertEqual(rc, 0, events)
        units = [e["message"] for e in events if re.match(r"compiled \d+/\d+: ", e["message"])]
        # Three units of functions, their three tracked copies, the exports and the companion's unit.
        self.assertEqual([u.split(":")[0] for u in units], ["compiled %d/8" % k for k in range(1, 9)])
        names = [u.split(": ")[1] for u in units]
        self.assertEqual(sorted(names[-2:]), ["rd_companion.c", "rd_exports.c"])
        self.assertEqual(sorted(names[:-2]), ["rd_funcs_%04d.c" % k for k in range(3)] +
                         ["rd_pgxp_%04d.c" % k for k in range(3)])
        fractions = [e["pct"] for e in events if "pct" in e]
        self.assertEqual(fractions, sorted(fractions))
        shard = events[-1]["shard"]
        self.assertTrue(os.path.isfile(cli.companion_path(shard)))

        # Later, on demand: the companion command's own lines.
        rc, events = run_generate(self.exe, os.path.join(self.dir.name, "d"))
        self.assertEqual(rc, 0, events)
        shard = events[-1]["shard"]
        self.assertFalse(os.path.exists(cli.companion_path(shard)))
        text = io.StringIO()
        with contextlib.redirect_stdout(text), contextlib.redirect_stderr(text):
            rc = cli.main(["companion", shard, "--include", cli.default_include(), "--json-progress"])
        self.assertEqual(rc, 0, text.getvalue())
        events = [json.loads(ln) for ln in text.getvalue().splitlines() if ln.startswith("{")]
        tracked = [e["message"].split(":")[0] for e in events if e["message"].startswith("compiled tracked ")]
        self.assertEqual(tracked, ["compiled tracked %d/4" % k for k in range(1, 5)])
        fractions = [e["pct"] for e in events if "pct" in e]
        self.assertEqual(fractions, sorted(fractions))
        self.assertTrue(os.path.isfile(cli.companion_path(shard)))

    def test_sources_are_the_same_whatever_the_number_of_jobs(self):
        trees = []
        for jobs in ("1", "4"):
            out = os.path.join(self.dir.name, "j" + jobs)
            rc, events = run_generate(self.exe, out, "--no-build", "--jobs", jobs)
            self.assertEqual(rc, 0, events)
            written = [m.group(0) for m in (re.match(r"wrote \d+/\d+", e["message"]) for e in events) if m]
            self.assertEqual(written, ["wrote %d/4" % k for k in range(1, 5)])
            src = glob.glob(os.path.join(out, "t", "gcc", "*", "*", "src", "*"))[0]
            tree = {}
            for name in sorted(os.listdir(src)):
                with open(os.path.join(src, name), "rb") as f:
                    tree[name] = f.read()
            trees.append(tree)
        self.assertEqual(trees[0], trees[1])
        self.assertEqual(sorted(n for n in trees[0] if n.startswith("rd_funcs_")),
                         ["rd_funcs_0000.c", "rd_funcs_0001.c", "rd_funcs_0002.c"])


if __name__ == "__main__":
    unittest.main()
