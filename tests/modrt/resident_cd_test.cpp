// Resident bytes handed to the CD-ROM drive: the guest's ReadN, issued through the drive's
// ports as a program does, completed at once with the file in RAM, and the refusals that
// leave the drive alone.
#include <gtest/gtest.h>

#include "cdrom_port_harness.h"
#include "disc_fixtures.h"
#include "machine/memory/bus.h"
#include "modrt/resident/resident_pack.h"
#include "support/test_bios_backend.h"

namespace {

using namespace cd_test;

struct ResidentCd : ::testing::Test {
    CPUState cpu{};
    Bytes bin;
    void SetUp() override {
        vdz_test::reset_machine(&cpu);
        bin = disc_test::read_bytes(disc_test::discs().bin);
        mount(disc_test::discs().cue.string());
        command(SetMode, {0x80});
        command(Setloc, {0x00, 0x02, 0x16}); // sector 16
        command(ReadN);
    }
    void TearDown() override { cdrom_set_speed(1); }
    // The user bytes of sectors first.. as the resident copy of a file holds them.
    Bytes user(uint32_t first, uint32_t count) const {
        Bytes out;
        for (uint32_t s = first; s < first + count; ++s)
            out.insert(out.end(), bin.begin() + long(s) * 2352 + 24, bin.begin() + long(s) * 2352 + 24 + 2048);
        return out;
    }
    Bytes ram(uint32_t at, size_t n) const {
        Bytes out;
        for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(psx_read_byte(at + uint32_t(i))));
        return out;
    }
};

TEST_F(ResidentCd, ReadNCompletesWithTheFileInRam) {
    const Bytes file = user(16, 3);
    ASSERT_EQ(psx_mod_resident_cd_read(0x80020000u, file.data(), 16, 3), 1);
    EXPECT_EQ(ram(0x80020000u, file.size()), file);
    EXPECT_EQ(cdrom_get_delivered_lba(), 18) << "the last of the three sectors";
    EXPECT_EQ(command(GetStat).bytes, Bytes{0x02}) << "the read ended";
    // The drive stands after the run: the next sector arrives from a ReadN without Setloc.
    command(ReadN);
    EXPECT_NE(cycles_until_flag(1u << 24), kNoEvent);
    take_answer();
    EXPECT_EQ(cdrom_get_delivered_lba(), 19);
}

TEST_F(ResidentCd, RefusalsLeaveTheDriveReading) {
    const Bytes file = user(16, 3);
    const Bytes before = ram(0x80020000u, 16);
    EXPECT_EQ(psx_mod_resident_cd_read(0x80020002u, file.data(), 16, 3), 0) << "address 2 mod 4";
    EXPECT_EQ(psx_mod_resident_cd_read(0x80020000u, file.data(), 16, 0), 0) << "no sectors";
    EXPECT_EQ(psx_mod_resident_cd_read(0x80020000u, nullptr, 16, 3), 0) << "no bytes";
    EXPECT_EQ(ram(0x80020000u, 16), before);
    // Still positioned for the guest's own read: the first sector comes from the disc.
    EXPECT_NE(cycles_until_flag(1u << 24), kNoEvent);
    take_answer();
    EXPECT_EQ(cdrom_get_delivered_lba(), 16);
    EXPECT_EQ(read_data(2048), user(16, 1));
    // A fed sector arrives at once where the head is.
    EXPECT_EQ(psx_mod_resident_cd_sector(17, user(18, 1).data()), 0) << "other bytes";
    ASSERT_EQ(psx_mod_resident_cd_sector(17, user(17, 1).data()), 1);
    EXPECT_EQ(take_answer().irq, 1);
    EXPECT_EQ(read_data(2048), user(17, 1));
}

} // namespace
