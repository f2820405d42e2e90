// OpenBIOS booting a disc from reset through the real CD-ROM drive: SYSTEM.CNF read from
// the ISO9660 image genisoimage made, the EXE it names loaded and started with the stack
// SYSTEM.CNF gives; a missing boot file is one tty line and the shell waits.
#include <algorithm>
#include <string>

#include "devices/cdrom/cdrom.h"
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

} // namespace
