// The text image guard against executables and genisoimage discs we build here, with the
// lines it prints, and the small start-up routines beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/session_switches.h"
#include "app/stages/startup_routines.h"
#include "app/disc/text_image_guard.h"
#include "app_test_util.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using psx::app::arm_text_image_guard;

namespace {

// The three escaped bytes are the UTF-8 form of a long dash, spelled out so that the comparison
// with the printed line is byte for byte.
const char kNotArmed[] =
    "vavadadiz: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) "
    "\xE2\x80\x94 native text dispatch will be conservative\n";

// Builds a 2048-byte header, zero but for the "PS-X EXE" mark, followed by text_bytes of text. A
// count of 0 gives a file with a header and no text. The step of 7 makes neighbouring bytes
// differ, and the seed sets one executable's text apart from another's.
std::string exe_bytes(size_t text_bytes, char seed) {
    std::string exe(2048, '\0');
    std::memcpy(exe.data(), "PS-X EXE", 8);
    for (size_t i = 0; i < text_bytes; ++i) exe.push_back((char)(seed + i * 7));
    return exe;
}

class TextImageGuard : public ::testing::Test {
  protected:
    void SetUp() override {
        // Guest memory and the armed range are global, so a range armed by one test would
        // otherwise be visible to the next.
        psx_memory_reset();
        dirty_ram_reset_for_boot();
    }

    fs::path make_disc(const std::string& system_cnf, const std::string& exe_name, const std::string& exe) {
        // The counter gives each disc its own content folder, so files of an earlier disc can't
        // slip into a later image within one test.
        const fs::path content = tmp / ("content" + std::to_string(++discs_));
        fs::create_directories(content);
        // An empty text means a disc without SYSTEM.CNF, not a disc with an empty one.
        if (!system_cnf.empty()) vdz_test::write_file(content / "SYSTEM.CNF", system_cnf);
        vdz_test::write_file(content / exe_name, exe);
        const fs::path iso = tmp / ("disc" + std::to_string(discs_) + ".iso");
        const auto r = vdz_test::run_child({"genisoimage", "-quiet", "-o", iso.string(), content.string()});
        // An EXPECT and not an ASSERT, because ASSERT can't be used in a function that returns a
        // value. A failed build is reported here with the tool's own error text, and the test goes
        // on.
        EXPECT_EQ(r.exit_status, 0) << r.err;
        return iso;
    }

    // Returns the printed line and leaves the verdict in armed, so a test can check both after one
    // call.
    std::string arm(const std::string& exe, uint32_t load, const std::string& disc) {
        testing::internal::CaptureStdout();
        armed = arm_text_image_guard(exe.c_str(), load, disc.c_str());
        return testing::internal::GetCapturedStdout();
    }

    vdz_test::TempDir tmp;
    bool armed = false;
    int discs_ = 0;
};

TEST_F(TextImageGuard, LocalExecutableArmsAndNativeDispatchSeesTheText) {
    const std::string exe = exe_bytes(0x1000, 3);
    vdz_test::write_file(tmp / "MAIN.EXE", exe);
    // Puts the text, without its header, where the load address points: 0x80010000 is offset
    // 0x10000 in guest RAM. Memory and image have to agree for native dispatch to be allowed.
    std::memcpy(g_psx_ram + 0x10000, exe.data() + 2048, 0x1000);

    EXPECT_EQ(arm((tmp / "MAIN.EXE").string(), 0x80010000u, ""),
              "vavadadiz: text image guard armed (0x80010000..0x80011000, local EXE)\n");
    EXPECT_TRUE(armed);
    uint32_t lo = 0, hi = 0;
    ASSERT_EQ(dirty_ram_text_image_range(&lo, &hi), 1);
    // The range is held as RAM offsets: 0x80010000 becomes 0x10000, and 0x1000 bytes of text put
    // the end at 0x11000.
    EXPECT_EQ(lo, 0x10000u);
    EXPECT_EQ(hi, 0x11000u);
    EXPECT_EQ(dirty_ram_text_native_ok(0x80010100u), 1);
    // Writing the inverted word changes every bit, so the code in memory is sure to differ from
    // the image and native dispatch must now be refused there.
    psx_write_word(0x80010100u, ~psx_read_word(0x80010100u));
    EXPECT_EQ(dirty_ram_text_native_ok(0x80010100u), 0);
}

TEST_F(TextImageGuard, HeaderOnlyExecutableFallsToTheDiscBootLine) {
    // This file exists and has a valid header but no text to compare, so the guard moves on to the
    // disc.
    vdz_test::write_file(tmp / "LOCAL.EXE", exe_bytes(0, 0));
    const struct {
        const char* cnf;
        const char* shown;
    } cases[] = {
        {"BOOT = cdrom:\\MAIN.EXE;1\r\nTCB = 4\r\n", "MAIN.EXE"},
        {"boot = cdrom:\\main.exe;1\n", "main.exe"},
        {"BOOT=CDROM:\\\\/MAIN.EXE\tjunk", "MAIN.EXE"},
    };
    // The key and the file name match in either case, the ";1" version is dropped, leading slashes
    // of both kinds are skipped and a tab ends the name. The printed line shows the name as the
    // boot line spells it, so "main.exe" appears although the disc file is MAIN.EXE.
    for (const auto& c : cases) {
        const fs::path disc = make_disc(c.cnf, "MAIN.EXE", exe_bytes(0x800, 5));
        EXPECT_EQ(arm((tmp / "LOCAL.EXE").string(), 0x80020000u, disc.string()),
                  std::string("vavadadiz: text image guard armed (0x80020000..0x80020800, disc ") + c.shown + ")\n")
            << c.cnf;
        uint32_t lo = 0, hi = 0;
        ASSERT_EQ(dirty_ram_text_image_range(&lo, &hi), 1);
        EXPECT_EQ(lo, 0x20000u);
        EXPECT_EQ(hi, 0x20800u);
    }
}

TEST_F(TextImageGuard, ExecutableNamedByThePathIsTakenFromTheDisc) {
    // SYSTEM.CNF names nothing usable; the missing local file's name is on the disc.
    const fs::path disc = make_disc("BOOT = cdrom:\\NONE.EXE;1\n", "GAME.EXE", exe_bytes(0x1800, 1));
    // NONE.EXE isn't on the disc, so the file name at the end of the local path is looked up there
    // instead. Its 0x1800 bytes of text give the end 0x80011800.
    EXPECT_EQ(arm("/no/such/folder/GAME.EXE", 0x80010000u, disc.string()),
              "vavadadiz: text image guard armed (0x80010000..0x80011800, disc GAME.EXE)\n");
}

TEST_F(TextImageGuard, NothingUsableLeavesItUnarmed) {
    EXPECT_EQ(arm("", 0x80010000u, ""), kNotArmed);
    EXPECT_FALSE(armed);
    // A header-only file on the disc, and a disc without SYSTEM.CNF.
    EXPECT_EQ(arm("", 0x80010000u, make_disc("BOOT = cdrom:\\MAIN.EXE;1\n", "MAIN.EXE", exe_bytes(0, 0)).string()),
              kNotArmed);
    EXPECT_EQ(arm("", 0x80010000u, make_disc("", "MAIN.EXE", exe_bytes(0x800, 0)).string()), kNotArmed);
    EXPECT_EQ(arm("", 0x80010000u, (tmp / "missing.iso").string()), kNotArmed);
}

// A text longer than guest RAM cannot be the guest's code; it used to be read whole into
// memory (a disc file can claim up to 4 GB) and handed over as the text.
TEST_F(TextImageGuard, TextLongerThanGuestRamIsSkipped) {
    // Four bytes more than guest RAM, just past the limit. The size is asked of the machine, so
    // the test follows whatever RAM size is set.
    const size_t too_long = (size_t)memory_get_ram_bytes() + 4;
    vdz_test::write_file(tmp / "HUGE.EXE", exe_bytes(too_long, 2));
    EXPECT_EQ(arm((tmp / "HUGE.EXE").string(), 0x80010000u, ""), kNotArmed);

    // The local file is skipped and the disc's executable is used instead.
    const fs::path disc = make_disc("BOOT = cdrom:\\MAIN.EXE;1\n", "MAIN.EXE", exe_bytes(0x800, 5));
    EXPECT_EQ(arm((tmp / "HUGE.EXE").string(), 0x80010000u, disc.string()),
              "vavadadiz: text image guard armed (0x80010000..0x80010800, disc MAIN.EXE)\n");

    const fs::path huge_disc = make_disc("BOOT = cdrom:\\MAIN.EXE;1\n", "MAIN.EXE", exe_bytes(too_long, 9));
    EXPECT_EQ(arm("", 0x80010000u, huge_disc.string()), kNotArmed);
}

// Zero is outside the range and 8 inside it. Spaces and tabs round the number are allowed, but
// other trailing text is not, and a number too large for a double, such as 1e999, is refused.
TEST(ProjectionScaleParse, AcceptsScalesAboveZeroUpToEight) {
    const struct {
        const char* text;
        int ok;
        double value;
    } cases[] = {
        {"1.25", 1, 1.25}, {"2 ", 1, 2.0},  {"8", 1, 8.0}, {" 0.5\t", 1, 0.5}, {"0", 0, 0},
        {"8.5", 0, 0},     {"1.5x", 0, 0},  {"nan", 0, 0}, {"inf", 0, 0},      {"-1", 0, 0},
        {"", 0, 0},        {"1e999", 0, 0}, {"abc", 0, 0},
    };
    for (const auto& c : cases) {
        // -7.0 is a value no accepted text can give, so finding it afterwards proves that a
        // refused text leaves the output untouched.
        double v = -7.0;
        EXPECT_EQ(psx_projection_scale_parse(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7.0) << c.text;
    }
    double v = 0;
    // A null text or a null output gives 0 instead of being followed.
    EXPECT_EQ(psx_projection_scale_parse(nullptr, &v), 0);
    EXPECT_EQ(psx_projection_scale_parse("1", nullptr), 0);
}

// The prefix picks the base as in C: "0x10" is 16, "010" is octal and gives 8, and "42" is
// decimal. Unset and empty both give the default.
TEST(EnvNumberReader, BasePrefixAndDefault) {
    const struct {
        const char* value; // null: unset
        unsigned long expected;
    } cases[] = {{nullptr, 0xA000E35Cu}, {"", 0xA000E35Cu}, {"0x10", 16}, {"010", 8}, {"42", 42}};
    for (const auto& c : cases) {
        app_test::ScopedEnv env;
        if (c.value)
            env.set("PSX_PARITY_TCB", c.value);
        else
            env.unset("PSX_PARITY_TCB");
        // Comes after the variable is changed and before the switch is read, so the value of the
        // previous case isn't used again.
        psx::env::reset_all();
        EXPECT_EQ(psx::app::kSessionSwitches.parity_tcb.get(), c.expected) << (c.value ? c.value : "unset");
    }
    // By now the last ScopedEnv is gone; this drops the 42 read in the last case before other
    // tests use the switch.
    psx::env::reset_all();
}

} // namespace
