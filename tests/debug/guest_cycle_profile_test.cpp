// The guest cycle profile: its period switch, the ring's window, the CSV file, and the
// samples a machine running a guest loop takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "debug/server/debug_switches.h"
#include "debug/timing/guest_cycle_profile.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"
#include "support/mips_asm.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

namespace fs = std::filesystem;

// Samples are fed in by hand or taken by a running machine, then read back by sequence number or
// as CSV rows. The period comes from an environment variable that the install call parses, and
// install also publishes the period and hook that the device service uses. The profile, the
// variable, the frame counter and the last block and function are global to the process, so the
// fixture resets them before and after each test. A period must be installed before guest code
// runs for the guest loop's samples to have a known spacing.
class GuestCycleProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::debug::guest_cycle_profile_clear();
        unsetenv("PSX_GCP_PERIOD");
        s_frame_count = 0;
        g_psx_last_block = g_psx_last_fn_entry = 0;
    }
    void TearDown() override { SetUp(); }
    // A null value removes the variable while "" sets it to empty text; both must end in the
    // default period, so the two are kept apart here.
    static uint32_t install_with(const char* value) {
        if (value)
            setenv("PSX_GCP_PERIOD", value, 1);
        else
            unsetenv("PSX_GCP_PERIOD");
        return guest_cycle_profile_install();
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(GuestCycleProfile, ThePeriodSwitch) {
    // The base follows the C prefixes: "0x100" is 256, "010" is octal 8 and "100" is decimal. "0"
    // is a valid number that gives period 0, and the last case is the largest 32-bit value.
    const struct {
        const char* text;
        uint32_t period;
    } cases[] = {
        {nullptr, 4096}, {"", 4096}, {"0x100", 256}, {"0X20", 32}, {"100", 100},
        {"010", 8},      {"0", 0},   {"4294967295", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install_with(c.text), c.period) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(guest_cycle_profile_period(), c.period);
        EXPECT_EQ(psx_cycle_sample_period, c.period) << "the device service samples at the period";
        EXPECT_NE(psx_cycle_sample_hook, nullptr);
    }
}

TEST_F(GuestCycleProfile, AValueThatIsNoNumberTurnsTheProfileOffAndSaysSoOnce) {
    // The whole text has to be a number: trailing letters, a sign, a leading space and a bare "0x"
    // are refused, and so is 4294967296, one past the 32-bit range.
    for (const char* bad : {"abc", "12abc", "-5", " 7", "0x", "4294967296"}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(install_with(bad), 0u) << bad;
        EXPECT_EQ(psx_cycle_sample_period, 0u) << bad;
        ::testing::internal::GetCapturedStderr();
    }
    // The bad values above may have used up the single message. Clearing starts afresh, so the two
    // installs below owe exactly one line between them.
    psx::debug::guest_cycle_profile_clear();
    ::testing::internal::CaptureStderr();
    install_with("fast");
    install_with("fast");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "vavadadiz: PSX_GCP_PERIOD='fast' is not a number; guest cycle profile off\n");
}

TEST_F(GuestCycleProfile, TheRingKeepsTheNewest524288) {
    EXPECT_EQ(guest_cycle_profile_capacity(), 524288u);
    // One sample more than the capacity, so number 0 is overwritten. The cycle is ten times the
    // number, which makes sample 1 recognisable by its cycle of 10.
    for (uint64_t i = 0; i < 524289; ++i) psx::debug::guest_cycle_profile_sample(i * 10, 1);
    EXPECT_EQ(guest_cycle_profile_total(), 524289u);
    EXPECT_EQ(guest_cycle_profile_oldest(), 1u);
    PsxGuestCycleSample s{};
    // A marker value: a failed get must leave the caller's record as it was.
    s.cycle = 99;
    EXPECT_EQ(guest_cycle_profile_get(0, &s), 0);
    EXPECT_EQ(s.cycle, 99u);
    ASSERT_EQ(guest_cycle_profile_get(1, &s), 1);
    EXPECT_EQ(s.cycle, 10u);
    EXPECT_EQ(guest_cycle_profile_get(524289, &s), 0);
}

TEST_F(GuestCycleProfile, TheCsvListsTheFramesAskedForWithUpperCaseHex) {
    g_psx_last_block = 0x8001abcdu;
    g_psx_last_fn_entry = 0x80010010u;
    // The samples get numbers 0 to 3. Frames 4 and 5 are numbers 1 and 2 with weights 3 and 1,
    // hence two rows and a total weight of 4.
    for (uint32_t frame : {3u, 4u, 5u, 9u}) {
        s_frame_count = frame;
        psx::debug::guest_cycle_profile_sample(1000 * frame, frame == 4 ? 3 : 1);
    }
    vdz_test::TempDir dir;
    // Both start at a wrong value, so a count that the call fails to write would show.
    uint64_t rows = 99, weight = 99;
    ASSERT_EQ(guest_cycle_profile_write_csv((dir.path() / "p.csv").c_str(), 4, 5, &rows, &weight), 1);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(weight, 4u);
    const std::string text = read(dir.path() / "p.csv");
    // Searching backward from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n1,4000,4,3,"), std::string::npos) << text;
    EXPECT_NE(text.find("\n2,5000,5,1,"), std::string::npos) << text;
    // Block and function must match the values set above, in upper case. The last three columns
    // are checked only for their form, eight hex digits, because the test doesn't set them.
    const std::regex row(R"(\d+,\d+,\d+,\d+,\d+,[01],8001ABCD,80010010,[0-9A-F]{8},[0-9A-F]{8},[0-9A-F]{8})");
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    int seen = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, row)) << line;
        ++seen;
    }
    EXPECT_EQ(seen, 2);

    // Frames 6 to 8 fall between the samples at 5 and 9. An empty selection still succeeds and
    // writes the header alone.
    ASSERT_EQ(guest_cycle_profile_write_csv((dir.path() / "none.csv").c_str(), 6, 8, &rows, &weight), 1);
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(weight, 0u);
    EXPECT_EQ(read(dir.path() / "none.csv"), "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n");
}

TEST_F(GuestCycleProfile, APathThatCannotBeOpenedCreatesNothing) {
    psx::debug::guest_cycle_profile_sample(1, 1);
    vdz_test::TempDir dir;
    uint64_t rows = 5;
    // The parent folder doesn't exist and isn't created. The row count is set to 0 even though the
    // call fails.
    EXPECT_EQ(guest_cycle_profile_write_csv((dir.path() / "missing" / "p.csv").c_str(), 0, ~0u, &rows, nullptr), 0);
    EXPECT_EQ(rows, 0u);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_EQ(guest_cycle_profile_write_csv(nullptr, 0, ~0u, nullptr, nullptr), 0);
    // A folder in the file's place cannot be replaced: nothing is left beside it.
    fs::create_directory(dir.path() / "taken.csv");
    EXPECT_EQ(guest_cycle_profile_write_csv((dir.path() / "taken.csv").c_str(), 0, ~0u, &rows, nullptr), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken.csv"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1) << "a temporary file was left";
}

// A link planted at the file's name after the path was checked is replaced, not followed:
// the file it points at keeps its bytes.
TEST_F(GuestCycleProfile, ALinkAtTheNameIsReplacedNotFollowed) {
    psx::debug::guest_cycle_profile_sample(1, 1);
    vdz_test::TempDir dir;
    const fs::path victim = dir.path() / "victim.txt", csv = dir.path() / "p.csv";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the link is made.
    std::ofstream(victim) << "keep me\n";
    fs::create_symlink(victim, csv);
    uint64_t rows = 0;
    ASSERT_EQ(guest_cycle_profile_write_csv(csv.c_str(), 0, ~0u, &rows, nullptr), 1);
    EXPECT_EQ(read(victim), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(csv));
    EXPECT_EQ(read(csv).rfind("seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n", 0), 0u);
}

// A guest loop in the interpreter for 1,048,576 cycles at a period of 256 passes 4,096
// sample points: the weights of the samples add up to that, give or take the point the
// first service sets.
TEST_F(GuestCycleProfile, AGuestLoopIsSampledOncePerPeriod) {
    using namespace mips;
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    constexpr uint32_t kLoop = 0x80030000u;
    // The branch offset counts words from the delay slot: the slot is word 3, so -2 leads back to
    // word 1, the decrement.
    const uint32_t code[] = {
        addiu(8, 0, 16), // t0 = 16
        addiu(8, 8, -1), // loop: t0 -= 1
        bne(8, 0, -2),
        nop(),
        jr(31),
        nop(),
    };
    for (uint32_t i = 0; i < 6; ++i) psx_write_word(kLoop + 4 * i, code[i]);
    dirty_ram_mark_executable_range(kLoop, sizeof code);
    ASSERT_EQ(install_with("256"), 256u);
    const uint64_t start = psx_cycle_count;
    uint64_t calls = 0;
    while (psx_cycle_count - start < 1048576u) {
        // The code leaves through register 31, so that register has to hold the address at which
        // the run is told to stop.
        ctx.gpr[31] = vdz_test::kGuestReturnAddress;
        vdz_test::run_until(&ctx, kLoop, vdz_test::kGuestReturnAddress);
        ++calls;
    }
    const uint64_t elapsed = psx_cycle_count - start;
    // The loop above ends only at or past 1,048,576 cycles, so the unsigned difference can't wrap.
    // An overshoot below 256 adds at most one sample point, which the tolerance of 1 below allows
    // for.
    ASSERT_LT(elapsed - 1048576u, 256u) << "one call of the loop is shorter than a period";
    uint64_t weights = 0;
    for (uint64_t seq = 0; seq < guest_cycle_profile_total(); ++seq) {
        PsxGuestCycleSample s{};
        ASSERT_EQ(guest_cycle_profile_get(seq, &s), 1);
        // Weights are summed instead of counting samples, because one sample may stand for several
        // points passed at once. About 4,096 samples at most fit well inside the ring, so reading
        // from number 0 is valid.
        weights += s.weight;
    }
    EXPECT_NEAR(static_cast<double>(weights), 4096.0, 1.0) << calls << " calls, " << elapsed << " cycles";
    EXPECT_GT(guest_cycle_profile_total(), 1000u);
}

} // namespace
