// Discs the title cannot start from: the BIOS prints its line, the runner names the
// failure, and the frame budget (or the BIOS giving up) ends the run.
#include <gtest/gtest.h>

#include "demo/demo_layout.h"
#include "demo/runner/demo_runner.h"
#include "devices/cdrom/cdrom.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One case of the suite. The name becomes the test's suffix, so it must be unique and use only
// letters, digits and underscores, as gtest requires of generated names.
struct BadDisc {
    const char* name;
    fs::path disc;
    const char* bios_line; // the BIOS's own words
    const char* failure;   // the runner's
};

class DemoBadInput : public ::testing::TestWithParam<BadDisc> {};

// Runs once for each BadDisc. Both texts are searched for as substrings, so a case need only hold
// the part that matters: missing_exe gives just the file name VDZD_000.42, and any words may
// surround it.
TEST_P(DemoBadInput, BiosSaysWhyAndTheRunnerNamesTheFailure) {
    const BadDisc& c = GetParam();
    // A fresh directory for each case, so no case starts with a card another one wrote.
    vdz_test::TempDir cards;
    vdz_demo::RunOptions opt;
    opt.disc = c.disc;
    opt.card_dir = cards.path();
    opt.frames = 30;
    const vdz_demo::RunResult r = vdz_demo::run(opt);
    EXPECT_FALSE(r.title_running);
    EXPECT_NE(r.tty.find(c.bios_line), std::string::npos) << r.tty;
    EXPECT_NE(r.failure.find(c.failure), std::string::npos) << r.failure;
    EXPECT_NE(r.failure.find(c.bios_line), std::string::npos)
        << "the BIOS's line is part of the failure: " << r.failure;
    EXPECT_LE(r.frames, opt.frames);
    // Read after the run has ended: the title's magic must not be in its status word, which shows
    // independently of title_running that the title did not get going.
    EXPECT_NE(vdz_demo::status_word(DEMO_W_MAGIC), DEMO_MAGIC);
    EXPECT_EQ(cdrom_has_disc(), 0) << "the drive is left empty";
}

INSTANTIATE_TEST_SUITE_P(Discs, DemoBadInput,
                         ::testing::Values(BadDisc{"unopenable", fs::path(VDZ_DEMO_BAD_DISC_DIR) / "absent.cue",
                                                   "openbios: no disc", "the disc did not open"},
                                           BadDisc{"no_boot_line", fs::path(VDZ_DEMO_BAD_DISC_DIR) / "noboot.iso",
                                                   "openbios: bad SYSTEM.CNF: no BOOT line", "the title did not start"},
                                           BadDisc{"missing_exe", fs::path(VDZ_DEMO_BAD_DISC_DIR) / "missing.iso",
                                                   "VDZD_000.42", "the title did not start"}),
                         [](const ::testing::TestParamInfo<BadDisc>& i) { return std::string(i.param.name); });

} // namespace
