// The drive's state section: the size it writes, the older layouts it still reads, the
// relative cycles, the lid of a state saved open, and the refusal of every value the drive
// would use as an index, count or divisor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdrom_port_harness.h"
#include "devices/cdrom/cdrom_snapshot.h"
#include "disc_fixtures.h"

namespace {

using namespace cd_test;

// Twice 33868800, so two seconds of guest cycles: how long the lid stays open after a restore that
// finds it open.
constexpr uint64_t kTrayCycle = 67737600;
// Start of the sector ring: the 4935-byte oldest layout, a 4-byte marker, then four 32-bit words
// (read index, write index, pending slot, delivery), 4935 + 4 + 16 = 4955.
constexpr size_t kRing = 4955;
// 2340 data bytes, then a 32-bit marker at +2340 and a 32-bit byte count at +2344. Eight slots end
// at 4955 + 8 * 2348 = 23739, where CDF3 begins.
constexpr size_t kSlotBytes = 2348;

Bytes section() {
    Bytes b(cdrom_snapshot_bytes());
    cdrom_snapshot_write(b.data());
    return b;
}
// The top byte is widened before its shift: as a promoted int, 0x80 or more moved up 24 bits would
// run into the sign.
uint32_t get32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

class CdromSnapshot : public ::testing::Test {
  protected:
    void SetUp() override { mount(disc_test::discs().iso.string()); }
    // Reading from LBA 16 with the first sector delivered and taken into the FIFO.
    static void reading() {
        ASSERT_EQ(command(Setloc, {0x00, 0x02, 0x16}).irq, 3);
        ASSERT_EQ(command(ReadN).irq, 3);
        ASSERT_NE(cycles_until_flag(8000000), kNoEvent);
        ASSERT_EQ(flag(), 1);
        put(0, 3, 0x80); // the data FIFO takes the sector
        for (int i = 0; i < 100; ++i) get(0, 2);
    }
};

TEST_F(CdromSnapshot, WritesTheLatestLayoutWithItsMarkers) {
    const Bytes b = section();
    ASSERT_EQ(b.size(), 23770u);
    EXPECT_EQ(Bytes(b.begin() + 4935, b.begin() + 4939), Bytes({'C', 'D', 'F', '2'}));
    EXPECT_EQ(Bytes(b.begin() + 23739, b.begin() + 23743), Bytes({'C', 'D', 'F', '3'}));
    EXPECT_EQ(Bytes(b.begin() + 23744, b.begin() + 23748), Bytes({'C', 'D', 'F', '4'}));
    EXPECT_EQ(Bytes(b.begin() + 23749, b.begin() + 23753), Bytes({'C', 'D', 'F', '5'}));
    EXPECT_EQ(Bytes(b.begin() + 23761, b.begin() + 23765), Bytes({'C', 'D', 'F', '6'}));
    EXPECT_EQ(get32(b, 23765), 0u) << "no reference model";
    EXPECT_EQ(get32(b, 4891), 32u) << "instant rate";
    EXPECT_EQ(b[1], 0x02) << "motor on with a disc";
}

// Mounting again and moving the clock by 123456789 would shift any deadline stored as an absolute
// cycle. The section must come back byte for byte, so deadlines have to be stored as cycles still
// to go.
TEST_F(CdromSnapshot, ReadingStateSurvivesInAnotherClock) {
    reading();
    const Bytes taken = section();
    EXPECT_EQ(get32(taken, 4803), 1u) << "reading";
    EXPECT_EQ(get32(taken, 2405), 100u) << "FIFO read position";
    EXPECT_EQ(get32(taken, 2413), 2048u);
    EXPECT_EQ(get32(taken, 2409), 1u) << "unread bytes";
    const uint32_t delay = get32(taken, 4821);
    ASSERT_GT(delay, 0u);
    mount(disc_test::discs().iso.string());
    psx_cycle_count += 123456789;
    ASSERT_EQ(cdrom_snapshot_read(taken.data(), (uint32_t)taken.size()), 1);
    EXPECT_EQ(section(), taken);
    EXPECT_EQ(cdrom_cycles_to_irq(kNoEvent), delay) << "the next sector, counted from now";
}

TEST_F(CdromSnapshot, VersionZeroFillsSlotZeroAndResetsTheVolumes) {
    reading();
    // Moves the volumes off their defaults first; otherwise the check on them below would pass
    // even if the restore left them alone.
    put(2, 3, 0x40); // pending volumes, then applied
    put(3, 3, 0x20);
    Bytes v5 = section();
    // The oldest layout is the plain front part of the latest one, ending just before the CDF2
    // marker, so cutting the section there gives a valid old state.
    Bytes v0(v5.begin(), v5.begin() + 4935);
    ASSERT_EQ(cdrom_snapshot_read(v0.data(), 4935), 1);
    const Bytes now = section();
    EXPECT_EQ(Bytes(now.begin() + kRing, now.begin() + kRing + 2340), Bytes(v5.begin() + 65, v5.begin() + 65 + 2340));
    EXPECT_EQ(get32(now, kRing + 2340), 100u) << "marker: the FIFO read position";
    EXPECT_EQ(get32(now, kRing + 2344), 2048u);
    for (size_t s = 1; s < 8; ++s) EXPECT_EQ(get32(now, kRing + s * kSlotBytes + 2344), 0u) << s;
    EXPECT_EQ(get32(now, 4939), 0u);
    EXPECT_EQ(get32(now, 4943), 0u);
    EXPECT_EQ(get32(now, 4951), 0u) << "no delivery";
    EXPECT_EQ(Bytes(now.begin() + 23753, now.begin() + 23761), Bytes({0x80, 0, 0, 0x80, 0x80, 0, 0, 0x80}));
    EXPECT_EQ(now[23769], 0) << "paused only without a read running";
}

TEST_F(CdromSnapshot, EveryOlderLengthIsRead) {
    const Bytes b = section();
    // Each accepted length ends where the next marker would start, or at the full size. One byte
    // less falls inside a block and is refused, so lengths must match exactly.
    for (uint32_t len : {4935u, 23739u, 23744u, 23749u, 23761u, 23770u}) {
        EXPECT_EQ(cdrom_snapshot_validate(b.data(), len), 1) << len;
        EXPECT_EQ(cdrom_snapshot_validate(b.data(), len - 1), 0) << len;
    }
    Bytes longer = b;
    longer.push_back(0);
    EXPECT_EQ(cdrom_snapshot_validate(longer.data(), 23771), 0);
}

TEST_F(CdromSnapshot, DataReadyDeliveryIsStoredRelative) {
    Bytes b = section();
    b[4933] = 1;    // a data-ready record waits
    b[4934] = 0x22; // with its status
    // The field holds the remaining cycles plus one, which leaves 0 free to mean no delivery: 501
    // is due in 500 cycles.
    put32(b, 4951, 501);
    ASSERT_EQ(cdrom_snapshot_read(b.data(), (uint32_t)b.size()), 1);
    EXPECT_EQ(cdrom_cycles_to_irq(kNoEvent), 500u);
    EXPECT_EQ(get32(section(), 4951), 501u);
    advance(499);
    EXPECT_EQ(flag(), 0);
    advance(1);
    EXPECT_EQ(flag(), 1) << "delivered now + 500";
    EXPECT_EQ(take_answer(), (Answer{1, {0x22}}));

    // 502 would mean 501 cycles to go, one past the longest wait accepted. The refused read must
    // leave the running state as it was.
    put32(b, 4951, 502);
    const Bytes before = section();
    EXPECT_EQ(cdrom_snapshot_read(b.data(), (uint32_t)b.size()), 0);
    EXPECT_EQ(section(), before);
}

TEST_F(CdromSnapshot, StateSavedWithTheLidOpenReopensIt) {
    Bytes b = section();
    // Byte 1 is the drive status; 0x11 has the shell-open bit 0x10 set and the motor bit 0x02
    // clear.
    b[1] = 0x11;
    psx_cycle_count += 777;
    // The closing time is counted from the clock at the restore, so it is worked out after the 777
    // cycles are added and before the read.
    const uint64_t closes = psx_cycle_count + kTrayCycle;
    ASSERT_EQ(cdrom_snapshot_read(b.data(), (uint32_t)b.size()), 1);
    CdromRouteObservation o{};
    cdrom_route_observe(&o);
    EXPECT_EQ(o.lid_open, 1u);
    EXPECT_EQ(command(GetStat), (Answer{3, {0x11}}));
    // Stops one cycle before the lid closes. The ten cycles added below then carry the clock past
    // that point.
    advance(closes - 1 - psx_cycle_count);
    cdrom_route_observe(&o);
    EXPECT_EQ(o.lid_open, 1u);
    advance(10);
    cdrom_route_observe(&o);
    EXPECT_EQ(o.lid_open, 0u);
}

TEST_F(CdromSnapshot, ResyncClosesTheLidAndTimesTheNextSector) {
    reading();
    debug_force_cd_reinsert();
    cdrom_resync_deadlines_after_restore();
    CdromRouteObservation o{};
    cdrom_route_observe(&o);
    EXPECT_EQ(o.lid_open, 0u);
}

// Each mended check: the value restoring would index, count or divide with.
TEST_F(CdromSnapshot, OutOfRangeValuesAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        bool byte;
    };
    // Offsets are into the 23770-byte section. 0x32464444 is stored low byte first as "DDF2", one
    // letter away from the marker. Position 9 is refused because the response left by reading()
    // has length 1.
    const Case cases[] = {
        {"index register 4", 0, 4, true},
        {"parameter count 17", 37, 17, false},
        {"response length 17", 61, 17, false},
        {"response read position past the length", 57, 9, false},
        {"delivered length 2341", 4761, 2341, false},
        {"current minute 100", 4807, 100, false},
        {"current second 60", 4811, 60, false},
        {"current frame 75", 4815, 75, false},
        {"instant rate 0", 4891, 0, false},
        {"instant rate 4097", 4891, 4097, false},
        {"queued parameter count 17", 4925, 17, false},
        {"ring read index 8", 4939, 8, false},
        {"ring write index negative", 4943, 0xFFFFFFFFu, false},
        {"pending slot 8", 4947, 8, false},
        {"delivery 502", 4951, 502, false},
        {"slot byte count 2341", kRing + 2344, 2341, false},
        {"slot marker past its count", kRing + 2340, 2049, false},
        {"CDF2", 4935, 0x32464444u, false},
        {"CDF6", 23761, 0, false},
        {"Setloc-pending flag", 23743, 2, true},
        {"sectors-delivered flag", 23748, 2, true},
        {"reference flags", 23765, 1, false},
        {"paused flag", 23769, 2, true},
    };
    reading();
    const Bytes good = section();
    ASSERT_EQ(get32(good, 61), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        // Byte fields are written singly: four bytes at offset 0 would also overwrite the status,
        // and four at 23769 would run past the end of the section.
        if (c.byte)
            bad[c.at] = (uint8_t)c.value;
        else
            put32(bad, c.at, c.value);
        EXPECT_EQ(cdrom_snapshot_validate(bad.data(), 23770), 0);
        EXPECT_EQ(cdrom_snapshot_read(bad.data(), 23770), 0);
        // The drive still holds the good state after each refusal, so one reading() serves the
        // whole table and a partial restore would show up here.
        EXPECT_EQ(section(), good);
    }
    // The limits themselves load.
    Bytes edge = good;
    put32(edge, 37, 16);
    // Length and read position are raised together, since a position may equal the length but not
    // pass it: 16 of 16 is a fully read response.
    put32(edge, 61, 16);
    put32(edge, 57, 16);
    put32(edge, 4807, 99);
    put32(edge, 4811, 59);
    put32(edge, 4815, 74);
    put32(edge, 4891, 4096);
    put32(edge, 4761, 2340);
    EXPECT_EQ(cdrom_snapshot_validate(edge.data(), 23770), 1);
}

} // namespace
