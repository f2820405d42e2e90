// OpenBIOS booting a disc from reset through the real CD-ROM drive: SYSTEM.CNF read from
// the ISO9660 image genisoimage made, the EXE it names loaded and started with the stack
// SYSTEM.CNF gives; a missing boot file is one tty line and the shell waits.
#include <algorithm>
#include <string>

#include "codegen/bios/openbios_layout.h"
#include "devices/cdrom/cdrom.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/idle_skip.h"
#include "machine/memory/io_dispatch.h"
#include "machine/memory/dirty_pages.h"
#include "openbios_boot_fixture.h"

namespace {

using namespace vdz_bios_test;

class OpenBiosDiscBoot : public OpenBiosBoot {
  protected:
    void TearDown() override {
        cdrom_init(""); // an image that cannot open: the drive is empty again for later tests
        OpenBiosBoot::TearDown();
    }

    // Reset with nothing sideloaded and the disc in the drive.
    void boot_disc(const char* name) {
        prepare(read_exe("bios_boot"), 0, 0);
        std::memset(g_psx_ram + 0xF800, 0, 2048);
        cdrom_init((std::string(VDZ_BIOS_DISC_DIR) + "/" + name).c_str());
        ASSERT_EQ(cdrom_has_disc(), 1) << name;
        boot();
    }
};

TEST_F(OpenBiosDiscBoot, SystemCnfNamesTheExeAndItsStack) {
    boot_disc("boot.iso");
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0x600Du);
    EXPECT_EQ(out(60), 0x801FE000u) << "sp from SYSTEM.CNF's STACK";
    const std::vector<uint8_t> exe = read_exe("bios_boot");
    EXPECT_EQ(out(61), psx::le::get32(&exe[0x14])) << "gp from the EXE header";
    EXPECT_EQ(out(0), 0u) << "BSS zeroed before entry";
}

// Nothing sideloaded and nothing known of the EXE's range beforehand: the machine runs the
// code because the BIOS brought it in from the disc.
TEST_F(OpenBiosDiscBoot, AnExeLoadedOnlyFromTheDiscRuns) {
    const std::vector<uint8_t> exe = read_exe("bios_boot");
    prepare(exe, 0, 0);
    std::memset(g_psx_ram + 0xF800, 0, 2048);
    const uint32_t load = psx::le::get32(&exe[0x18]) & 0x1FFFFFFFu, len = psx::le::get32(&exe[0x1C]);
    std::memset(g_psx_ram + load, 0, len);
    dirty_ram_reset_for_boot();
    cdrom_init((std::string(VDZ_BIOS_DISC_DIR) + "/boot.iso").c_str());
    ASSERT_EQ(cdrom_has_disc(), 1);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0x600Du);
}

TEST_F(OpenBiosDiscBoot, WithoutSystemCnfPsxExeBootsOnTheDefaultStack) {
    boot_disc("plain.iso");
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(out(60), 0x801FFF00u);
}

TEST_F(OpenBiosDiscBoot, AMissingBootFileIsOneLineAndTheShellWaits) {
    boot_disc("missing.iso");
    EXPECT_EQ(g_sched_escape.code, 3u);
    EXPECT_NE(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC);
    const std::string t = tty();
    ASSERT_EQ(t.rfind(kIntro, 0), 0u) << t;
    const std::string rest = t.substr(std::strlen(kIntro));
    EXPECT_NE(rest.find("GAME.EXE"), std::string::npos) << rest;
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 2) << "one line, then the shell's" << rest;
    EXPECT_NE(rest.find("openbios: nothing to run; waiting\n"), std::string::npos) << rest;
}

// The disc boot's waits for the drive sleep on its interrupt, in the bundled (interpreted)
// kernel and in the native module alike.
class OpenBiosDiscBootWaits : public OpenBiosDiscBoot, public ::testing::WithParamInterface<bool> {
  protected:
    void TearDown() override {
        psx::idle_skip_reset_for_tests();
        OpenBiosDiscBoot::TearDown();
    }
    const PsxBiosBackend* backend() override { return GetParam() ? openbios_module() : &psx_openbios_backend; }

    struct Boot {
        uint64_t cycles = 0, io = 0, skipped = 0;
        uint32_t last_skip_pc = 0;
    };
    // boot.iso from reset, the drive's times divided by speed.
    Boot boot_with(int skip, int32_t speed) {
        g_idle_skip_enabled = skip;
        prepare(read_exe("bios_boot"), 0, 0);
        std::memset(g_psx_ram + 0xF800, 0, 2048);
        cdrom_init((std::string(VDZ_BIOS_DISC_DIR) + "/boot.iso").c_str());
        cdrom_set_speed(speed);
        const uint64_t io = g_mmio_access_count, skipped = g_idle_skip_cycles;
        boot();
        EXPECT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
        EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0x600Du);
        return {psx_get_cycle_count(), g_mmio_access_count - io, g_idle_skip_cycles - skipped, g_idle_skip_last_pc};
    }
};

// With idle skip on, most of the boot's guest time passes in skips, the last of them in
// the kernel's sleep loop (the wait for the drive to pause after the EXE's sectors).
TEST_P(OpenBiosDiscBootWaits, MostOfTheBootIsSkippedInTheSleepLoop) {
    const Boot b = boot_with(1, 1);
    EXPECT_GE(b.skipped * 2, b.cycles) << b.skipped << " of " << b.cycles << " cycles skipped";
    EXPECT_GE(b.last_skip_pc, psx::openbios::kLineSleep) << std::hex << b.last_skip_pc;
    EXPECT_LT(b.last_skip_pc, psx::openbios::kLineSleep + 0x40u) << std::hex << b.last_skip_pc;
}

// A polling wait reads the drive for as long as the drive takes; a sleeping one does not:
// with the drive twice as fast the boot is much shorter, its device accesses the same.
TEST_P(OpenBiosDiscBootWaits, DeviceAccessesDoNotGrowWithTheDrivesTime) {
    const Boot slow = boot_with(0, 1);
    const Boot fast = boot_with(0, 2);
    EXPECT_EQ(slow.skipped, 0u);
    EXPECT_GE(slow.cycles * 3, fast.cycles * 4) << slow.cycles << " cycles at full time, " << fast.cycles << " at half";
    EXPECT_LE(slow.io, fast.io + fast.io / 50) << slow.io << " accesses at full time, " << fast.io << " at half";
}

INSTANTIATE_TEST_SUITE_P(Backends, OpenBiosDiscBootWaits, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Module" : "Bundled"; });

} // namespace
