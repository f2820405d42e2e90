// A guest program (our own, built with mipsel gcc) drives the CD-ROM controller through
// the bus with interrupts on and its own handler, as the BIOS does.
#include <gtest/gtest.h>

#include <string>

#include "devices/cdrom/cdrom.h"
#include "disc_fixtures.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace {

struct Interrupt {
    uint32_t irq;
    std::vector<uint8_t> bytes;
    bool operator==(const Interrupt&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Interrupt& i) {
    os << "INT" << i.irq << " [";
    for (uint8_t b : i.bytes) os << ' ' << std::hex << (int)b;
    return os << " ]";
}

TEST(CdromGuestProgram, InitSetlocSeekGetlocPause) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    cdrom_init(disc_test::discs().iso.c_str());
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/cdrom_seek.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC) << "the program did not finish";

    const std::vector<Interrupt> want = {
        {3, {0x02}},                                           // Init
        {2, {0x02}},                                           // Init done
        {3, {0x02}},                                           // Setloc
        {3, {0x02}},                                           // SeekL
        {2, {0x02}},                                           // SeekL done
        {3, {0x01, 0x01, 0x00, 0x00, 0x16, 0x00, 0x02, 0x16}}, // GetlocP: track, index, relative, absolute
        {3, {0x02}},                                           // Pause
        {2, {0x02}},                                           // Pause done
    };
    const uint32_t taken = psx_read_word(GUEST_RESULT_ADDR + 4);
    ASSERT_EQ(taken, want.size());
    for (uint32_t k = 0; k < taken; ++k) {
        const uint32_t head = psx_read_word(GUEST_OUT_ADDR + 12 * k);
        const uint32_t lo = psx_read_word(GUEST_OUT_ADDR + 12 * k + 4);
        const uint32_t hi = psx_read_word(GUEST_OUT_ADDR + 12 * k + 8);
        Interrupt got{head & 0xFF, {}};
        for (uint32_t i = 0; i < ((head >> 8) & 0xFF) && i < 8; ++i)
            got.bytes.push_back((uint8_t)((i < 4 ? lo : hi) >> (8 * (i % 4))));
        EXPECT_EQ(got, want[k]) << "interrupt " << k;
    }
}

// A title that polls GetStat while its SeekL settles still gets the seek's INT2 (the
// far seek's 1806336 cycles take hundreds of polls), and then reads the sector it sought:
// 00:02:16 is the volume descriptor, 01 "CD001" 01.
TEST(CdromGuestProgram, GetStatPollingSeesTheSeekCompleteAndReadsTheSector) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    cdrom_init(disc_test::discs().iso.c_str());
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/cdrom_seek_poll.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC) << "the program did not finish";

    EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR + 4), 1u) << "INT2 never came";
    EXPECT_GT(psx_read_word(GUEST_OUT_ADDR), 100u) << "GetStat polls before INT2";
    EXPECT_EQ(psx_read_word(GUEST_OUT_ADDR + 4), 0x42u) << "motor on, seeking";
    EXPECT_EQ(psx_read_word(GUEST_OUT_ADDR + 8), 0x02u) << "INT2: motor on, the seek done";
    EXPECT_EQ(psx_read_word(GUEST_OUT_ADDR + 12), 0x30444301u) << "01 'C' 'D' '0'";
    EXPECT_EQ(psx_read_word(GUEST_OUT_ADDR + 16) & 0xFFFFFFu, 0x013130u) << "'0' '1' 01";
}

// Through the bus and the device service: the first response reaches the interrupt
// controller 5000 cycles after the command, however far the service deadline was.
TEST(CdromOnTheBus, FirstResponseIsRaisedOnTime) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    cdrom_init(disc_test::discs().iso.c_str());
    psx_write_byte(0x1F801800u, 0);
    psx_write_byte(0x1F801801u, 0x01); // GetStat
    uint32_t waited = 0;
    while (!(i_stat & (1u << PSX_IRQ_CDROM)) && waited < 100000) {
        psx_advance_cycles(1);
        ++waited;
    }
    EXPECT_EQ(waited, 5000u);
}

} // namespace

namespace {

// The guest reads the volume descriptor, the root directory and a 35-sector file through
// ReadN and DMA channel 3, from each kind of image of the same genisoimage data.
class CdromGuestRead : public ::testing::TestWithParam<const char*> {
  protected:
    static std::string image(const std::string& kind) {
        const disc_test::DiscSet& d = disc_test::discs();
        if (kind == "iso") return d.iso.string();
        if (kind == "cue") return d.cue.string();
        static const std::string chd = disc_test::make_chd(d.cue, "guest_read.chd", "").string();
        return chd;
    }
};

TEST_P(CdromGuestRead, VolumeDescriptorThenAFileFoundThroughItsDirectory) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    cdrom_init(image(GetParam()).c_str());
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/cdrom_read.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC) << "the program did not finish";

    EXPECT_EQ(psx_read_word(GUEST_OUT_ADDR), 0x30444301u) << "01 'C' 'D' '0'";
    const std::string& want = disc_test::discs().exe;
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR + 4), want.size()) << "the directory record's size";
    std::string got(want.size(), '\0');
    for (size_t i = 0; i < want.size(); ++i) got[i] = (char)psx_read_byte(0x80100000u + (uint32_t)i);
    EXPECT_TRUE(got == want) << "file bytes differ from genisoimage's input";
    EXPECT_EQ(psx_read_word(GUEST_OUT_ADDR + 8), 2u + (want.size() + 2047) / 2048) << "one INT1 per sector";
}

INSTANTIATE_TEST_SUITE_P(Images, CdromGuestRead, ::testing::Values("iso", "cue", "chd"));

} // namespace
