// Random guest programs of every shape, translated and compiled by the build, run through the
// runtime's loader and compared with the interpreter's run of the same program: registers,
// HI/LO, COP0, the pending load, the clock and its cost-model fields, the scratchpad and all of
// RAM. When a program differs, the shrinker cuts it down and the failure shows what is left.
// The fixed programs the check once found differing (regressions.py) run the same way, and
// their interpreted runs must also leave the registers worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "differential.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Batch {
    std::string shape;
    int first = 0, last = 0, pieces = 0;
    std::string stem;
};

// Named in test output by its shape and seeds only.
void PrintTo(const Batch& b, std::ostream* os) { *os << b.shape << " " << b.first << "-" << b.last << " pieces " << b.pieces; }

std::vector<Batch> batches() {
    std::vector<Batch> out;
    std::ifstream in(VDZ_RANDOM_BATCHES);
    Batch b;
    while (in >> b.shape >> b.first >> b.last >> b.pieces >> b.stem) out.push_back(b);
    return out;
}

std::string name_of(const ::testing::TestParamInfo<Batch>& info) {
    const Batch& b = info.param;
    const std::string seeds = b.shape == "regressions" ? "" : "_" + std::to_string(b.first) + "_" + std::to_string(b.last);
    return b.shape + seeds + (b.pieces ? "_pieces" + std::to_string(b.pieces) : "_whole");
}

// What the shrinker makes of a program that differs: its listing and what still differs.
std::string shrunk(const Batch& b, const std::string& program) {
    const std::string seed = program.substr(program.rfind('_') + 1);
    vdz_test::TempDir work;
    const auto r = vdz_test::run_child({vdz_test::python_interpreter(), VDZ_PROGCHECK, "shrink", "--runner", VDZ_RANDOM_RUNNER, "--work",
                                        work.path().string(), "--shape", b.shape, "--seed", seed, "--pieces",
                                        std::to_string(b.pieces)});
    return r.out + r.err;
}

class RandomPrograms : public ::testing::TestWithParam<Batch> {};

TEST_P(RandomPrograms, CompiledRunsEqualInterpretedRuns) {
    const Batch& b = GetParam();
    std::string error;
    const auto programs = vdz_diff::read_manifest(b.stem + ".programs", &error);
    ASSERT_EQ(error, "");
    if (b.shape == "regressions")
        ASSERT_FALSE(programs.empty());
    else
        ASSERT_EQ(programs.size(), static_cast<size_t>(b.last - b.first + 1));
    ASSERT_TRUE(vdz_diff::open_cache(b.stem + ".cache" + std::to_string(b.pieces), "random-programs", &error)) << error;
    const fs::path exe = b.stem + ".exe";
    std::string first_differing;
    for (const auto& p : programs) {
        const auto interpreted = vdz_diff::run_program(exe, p, false);
        for (const auto& [reg, value] : p.expect)
            EXPECT_EQ(interpreted.gpr[reg], value) << p.name << ": r" << reg << " interpreted";
        const auto diffs = vdz_diff::differences(interpreted, vdz_diff::run_program(exe, p, true));
        if (diffs.empty()) continue;
        std::ostringstream msg;
        msg << p.name << " differs:";
        for (const auto& d : diffs) msg << "\n  " << d;
        ADD_FAILURE() << msg.str();
        if (first_differing.empty()) first_differing = p.name;
    }
    vdz_diff::close_cache();
    if (!first_differing.empty() && b.shape != "regressions")
        ADD_FAILURE() << "shrunk:\n" << shrunk(b, first_differing);
}

INSTANTIATE_TEST_SUITE_P(Batches, RandomPrograms, ::testing::ValuesIn(batches()), name_of);

} // namespace
