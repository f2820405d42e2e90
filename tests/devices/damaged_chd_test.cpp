// A CHD that chdman made, with one byte of its compressed data changed by hand. Which
// sectors that loses is chdman's own answer: its extractcd of the damaged image differs from
// its extraction of the good one exactly in the damaged hunk. Start-up's identity names
// that hunk in its warning and still lets the image start; the drive, asked by the guest for
// a lost sector, answers with its read error (INT5, status with the seek-error bit, error
// code 0x04) and stops reading, and never hands over zeros; a good sector reads as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/disc/disc_identity.h"
#include "disc_fixtures.h"
#include "support/child_process.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "cdrom_port_harness.h"

namespace {

namespace fs = std::filesystem;
using disc_test::Bytes;

constexpr uint32_t kFramesPerHunk = 8;

struct DamagedChd {
    fs::path good, damaged;
    std::set<uint32_t> lost; // sectors chdman cannot give back
    uint32_t sectors = 0;
};

uint64_t be(const Bytes& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + size_t(i)];
    return v;
}

Bytes chdman_extract(const fs::path& chd, const std::string& stem) {
    const fs::path cue = disc_test::scratch_dir() / (stem + ".cue"), bin = disc_test::scratch_dir() / (stem + ".bin");
    const vdz_test::ChildResult r =
        vdz_test::run_child({"chdman", "extractcd", "-i", chd.string(), "-o", cue.string(), "-ob", bin.string(), "-f"});
    if (r.exit_status != 0) return {};
    return disc_test::read_bytes(bin);
}

const DamagedChd& damaged_chd() {
    static const DamagedChd d = [] {
        DamagedChd r;
        const Bytes raw = disc_test::raw_from_iso(disc_test::read_bytes(disc_test::discs().iso));
        r.sectors = uint32_t(raw.size() / 2352);
        const fs::path dir = disc_test::scratch_dir();
        disc_test::write_bytes(dir / "damage_src.bin", raw);
        disc_test::write_text(dir / "damage_src.cue",
                              "FILE \"damage_src.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        r.good = disc_test::make_chd(dir / "damage_src.cue", "damage_good.chd", "", 2448 * kFramesPerHunk);
        Bytes b = disc_test::read_bytes(r.good);
        // CHD v5 header: the map's offset at 40; the compressed map's header holds the
        // offset of the first hunk's data at 4. The hunks lie between the two.
        const uint64_t map = be(b, 40, 8), first = be(b, size_t(map) + 4, 6);
        b[size_t(first + (map - first) * 3 / 4)] ^= 0xFF;
        r.damaged = dir / "damage_bad.chd";
        disc_test::write_bytes(r.damaged, b);
        const Bytes want = chdman_extract(r.good, "damage_good_x"), got = chdman_extract(r.damaged, "damage_bad_x");
        for (uint32_t s = 0; s < r.sectors && size_t(s + 1) * 2352 <= std::min(want.size(), got.size()); ++s)
            if (!std::equal(want.begin() + s * 2352, want.begin() + (s + 1) * 2352, got.begin() + s * 2352))
                r.lost.insert(s);
        return r;
    }();
    return d;
}

TEST(DamagedChd, ChdmanLosesOneHunkPastTheVolumeDescriptor) {
    const DamagedChd& d = damaged_chd();
    ASSERT_FALSE(d.lost.empty());
    EXPECT_EQ(*d.lost.begin() / kFramesPerHunk, *d.lost.rbegin() / kFramesPerHunk) << "one hunk";
    EXPECT_GT(*d.lost.begin(), 16u);
}

TEST(DamagedChd, TheStartWarningNamesTheHunkAndTheImageStillStarts) {
    const DamagedChd& d = damaged_chd();
    ASSERT_FALSE(d.lost.empty());
    const uint32_t hunk = *d.lost.begin() / kFramesPerHunk;
    const VAVAdadizV4::DiscIdentity good = VAVAdadizV4::identify_disc(d.good, "", 0, false, false, nullptr);
    EXPECT_EQ(good.notice, "");
    const VAVAdadizV4::DiscIdentity id = VAVAdadizV4::identify_disc(d.damaged, "", 0, false, false, nullptr);
    EXPECT_TRUE(id.readable);
    EXPECT_TRUE(id.toc_mounted);
    EXPECT_TRUE(id.has_iso9660) << "the descriptor's hunk is whole";
    EXPECT_EQ(id.notice, "The CHD image is damaged: hunk " + std::to_string(hunk) +
                             " does not decode. The game's reads of the sectors in it will fail with a drive read "
                             "error, and the game may stop where it needs them.");
}

class DamagedChdDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        psx_cycle_count = 1000;
        i_stat = 0;
        cdrom_init(damaged_chd().damaged.string().c_str());
    }
};

cd_test::Bytes setloc_of(uint32_t lba) {
    const uint32_t t = lba + 150;
    const auto bcd = [](uint32_t v) { return uint8_t(v / 10 * 16 + v % 10); };
    return {bcd(t / 4500), bcd(t / 75 % 60), bcd(t % 75)};
}

TEST_F(DamagedChdDrive, ALostSectorIsTheDrivesReadErrorAndAGoodOneStillReads) {
    using namespace cd_test;
    const DamagedChd& d = damaged_chd();
    ASSERT_FALSE(d.lost.empty());
    ASSERT_EQ(cdrom_has_disc(), 1);

    // A good sector: INT3, then INT1 with its data (the descriptor's first bytes).
    command(Setloc, setloc_of(16));
    EXPECT_EQ(command(ReadN).irq, 3);
    ASSERT_NE(cycles_until_flag(1u << 30), kNoEvent);
    Answer ready = take_answer();
    EXPECT_EQ(ready.irq, 1) << ready;
    command(Pause);
    cycles_until_flag(1u << 30);
    take_answer();

    // The first lost sector.
    command(Setloc, setloc_of(*d.lost.begin()));
    EXPECT_EQ(command(ReadN).irq, 3);
    ASSERT_NE(cycles_until_flag(1u << 30), kNoEvent);
    const Answer error = take_answer();
    EXPECT_EQ(error.irq, 5) << error;
    ASSERT_EQ(error.bytes.size(), 2u) << error;
    EXPECT_EQ(error.bytes[0] & 0x04, 0x04) << "seek-error bit: " << error;
    EXPECT_EQ(error.bytes[1], 0x04) << error;
    // The drive stopped reading: no data-ready follows.
    EXPECT_EQ(cycles_until_flag(4 * 451584), kNoEvent);
    EXPECT_EQ(command(GetStat).bytes.at(0) & 0x20, 0) << "not reading";
}

} // namespace
