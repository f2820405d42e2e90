// Beside the drive: warm routes, the post-load boost, the rings and their totals, and the
// reference part of the state section.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cdrom_port_harness.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/cdrom/cdrom_snapshot.h"
#include "disc_fixtures.h"

namespace {

using namespace cd_test;

constexpr uint8_t ReadTOC = 0x1E;

// The tests search this JSON for literal fragments, some spanning several keys, so they depend on
// its key order and on its having no spaces.
std::string stats() {
    char buf[1024];
    cdrom_warm_route_stats_json(buf, sizeof buf);
    return buf;
}

// Setloc to an LBA, as BCD minute, second, frame of LBA + 150.
void setloc_lba(int32_t lba) {
    // There are 75 frames to a second and 4500 to a minute. LBA 2000 gives 2150, which is 00:28:50
    // and is sent as the bytes 0x00, 0x28, 0x50.
    const int32_t t = lba + 150;
    auto bcd = [](int v) { return (uint8_t)((v / 10) << 4 | (v % 10)); };
    ASSERT_EQ(command(Setloc, {bcd(t / 4500), bcd(t / 75 % 60), bcd(t % 75)}).irq, 3);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CdromDiagnostics : public ::testing::Test {
  protected:
    void SetUp() override { mount(disc_test::discs().iso.string()); }
};

TEST_F(CdromDiagnostics, WarmRouteFollowsTheSetlocSequence) {
    const int32_t route[] = {2000, 2010};
    struct Case {
        const char* name;
        std::vector<int32_t> setlocs;
        const char* active;
        const char* matches;
        const char* mismatches;
    } cases[] = {
        {"followed", {1000, 2000, 2010}, "\"active\":1", "\"matches\":1", "\"mismatches\":0"},
        {"left at its first step", {1000, 2010}, "\"active\":0", "\"matches\":0", "\"mismatches\":1"},
        {"a repeated LBA is ignored", {1000, 2000, 2000, 2010}, "\"active\":1", "\"matches\":1", "\"mismatches\":0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected counts are those of one case, so each case needs a drive without the routes
        // and counters of the case before it.
        mount(disc_test::discs().iso.string());
        // The route is armed by a Setloc to 1000 and then expects 2000 and 2010, two entries, at
        // rate 8. Following both entries adds one to the matches, not one per entry.
        cdrom_register_warm_route(1000, route, 2, 8);
        for (int32_t lba : c.setlocs) setloc_lba(lba);
        const std::string s = stats();
        EXPECT_TRUE(has(s, c.active)) << s;
        EXPECT_TRUE(has(s, c.matches)) << s;
        EXPECT_TRUE(has(s, c.mismatches)) << s;
    }
    mount(disc_test::discs().iso.string());
    cdrom_register_warm_route(1000, route, 2, 8);
    setloc_lba(1000);
    setloc_lba(2000);
    setloc_lba(2010);
    EXPECT_TRUE(has(stats(), "\"next_entry\":2,\"rate\":8")) << stats();
}

TEST_F(CdromDiagnostics, OversizedRoutesAndASeventeenthAreIgnored) {
    // One entry over the limit: the loop below registers the same list with 64 entries and is
    // accepted.
    std::vector<int32_t> lbas(65, 5000);
    cdrom_register_warm_route(100, lbas.data(), 65, 32);
    EXPECT_TRUE(has(stats(), "\"configured\":0,\"enabled\":0,\"armed\":0,\"active\":0,\"routes\":0")) << stats();
    // The arming LBAs run from 100 to 116; the first sixteen stay, and the last is dropped without
    // replacing route 0.
    for (int i = 0; i < 17; ++i) cdrom_register_warm_route(100 + i, lbas.data(), 64, 32);
    EXPECT_TRUE(has(stats(), "\"routes\":16,")) << stats();
    EXPECT_TRUE(has(stats(), "\"arm_lba\":100,\"route_entries\":64")) << "route 0 shown while inactive";
    cdrom_register_warm_route(-1, lbas.data(), 3, 32);
    EXPECT_TRUE(has(stats(), "\"routes\":16,"));
}

// A state loaded in the middle of ReadTOC's 30000000-cycle wait finishes it within the
// boost's cap.
TEST_F(CdromDiagnostics, BoostCutsAReadTocWaitAfterALoad) {
    EXPECT_EQ(command(ReadTOC).irq, 3);
    Bytes state(cdrom_snapshot_bytes());
    cdrom_snapshot_write(state.data());
    // The fresh mount drops the running command, so the wait measured below can only come from the
    // loaded state.
    mount(disc_test::discs().iso.string());
    ASSERT_EQ(cdrom_snapshot_read(state.data(), (uint32_t)state.size()), 1);
    cdrom_accelerate_after_savestate();
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 180);
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 1);
    // The search limit is above the full 30000000 cycles, so a wait that was not cut would still
    // be found and would fail on its length.
    EXPECT_LE(cycles_until_flag(100000000), 4096u);
    EXPECT_EQ(flag(), 2);
    // Twenty calls more than the boost lasts: the counter must stop at zero and not go below it.
    for (int i = 0; i < 200; ++i) cdrom_savestate_boost_vblank();
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 0);
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 0);
}

TEST(CdromDiagnosticsDeathTest, PostLoadProbePrintsTheBoost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first answer is taken so that ReadTOC's long wait is what is pending when the boost cuts
    // it. The pattern also fixes the order of the two lines, the clamp before the arming. No state
    // is loaded here; the boost acts on the drive as it stands.
    EXPECT_EXIT(
        {
            setenv("PSX_POST_LOAD_PROBE", "1", 1);
            mount(disc_test::discs().iso.string());
            issue(ReadTOC);
            take_answer();
            cdrom_accelerate_after_savestate();
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "cdrom: savestate clamped pending cmd=0x1E delay 30000000 -> 4096\n"
        "cdrom: savestate boost armed for 180 vblanks \\(delay cap 4096\\)\n");
}

TEST_F(CdromDiagnostics, TraceKeepsTheNewest65536AndTheFullCount) {
    cdrom_debug_clear_trace();
    for (int i = 0; i < 70000; ++i) {
        select(i & 3);
        cdrom_read(kBase + 3);
    }
    const CdromTraceRecord* t = nullptr;
    const uint64_t n = cdrom_debug_get_trace(&t);
    ASSERT_EQ(n, 140000u) << "a write and a read each time";
    // A record sits at its sequence number modulo the ring size. With 140000 records the newest is
    // 139999 in slot 8927, and the oldest kept is 74464 in slot 8928, the one that would be
    // overwritten next.
    const CdromTraceRecord& newest = t[(n - 1) % CDROM_TRACE_SIZE];
    EXPECT_EQ(newest.seq, n - 1);
    EXPECT_EQ(newest.kind, 'R');
    EXPECT_EQ(newest.a, kBase + 3);
    EXPECT_EQ(newest.index, 69999 & 3);
    EXPECT_EQ(newest.value, 0xE0u) << "index 3: the flag with 0xE0";
    const CdromTraceRecord& oldest = t[(n - CDROM_TRACE_SIZE) % CDROM_TRACE_SIZE];
    EXPECT_EQ(oldest.seq, n - CDROM_TRACE_SIZE);
}

// Timing records: only the newest 4096 can be read back.
TEST_F(CdromDiagnostics, TimingRecordsOlderThanTheRingAreGone) {
    cdrom_set_speed(-1);
    // 00:02:16 is LBA 16, since 2 * 75 + 16 - 150 = 16.
    ASSERT_EQ(command(Setloc, {0x00, 0x02, 0x16}).irq, 3);
    ASSERT_EQ(command(ReadN).irq, 3);
    const uint64_t first = cdrom_timing_total();
    // More sectors than the ring's 4096 records, so the oldest are certainly overwritten.
    for (int i = 0; i < 4200; ++i) {
        ASSERT_NE(cycles_until_flag(10000000), kNoEvent);
        take_answer();
    }
    const uint64_t total = cdrom_timing_total();
    ASSERT_GE(total - first, 4200u);
    CdromTimingRecord r{};
    EXPECT_EQ(cdrom_timing_record(total - 1, &r), 1);
    EXPECT_EQ(r.seq, total - 1);
    EXPECT_TRUE(r.flags & 0x01) << "delivered";
    // The edges of what can be read: total - 4096 is the oldest record left, the one before it is
    // overwritten, and total itself is not yet written.
    EXPECT_EQ(cdrom_timing_record(total - 4096, &r), 1);
    EXPECT_EQ(cdrom_timing_record(total - 4097, &r), 0);
    EXPECT_EQ(cdrom_timing_record(total, &r), 0);
    char json[2048];
    ASSERT_GT(cdrom_timing_stats_json(json, sizeof json), 0);
    EXPECT_TRUE(has(json, "\"records\":4096,")) << json;
    cdrom_set_speed(1);
}

TEST_F(CdromDiagnostics, LastSectorCopyStaysInsideTheSector) {
    ASSERT_EQ(command(Setloc, {0x00, 0x02, 0x16}).irq, 3);
    ASSERT_EQ(command(ReadN).irq, 3);
    ASSERT_NE(cycles_until_flag(10000000), kNoEvent);
    take_answer();
    uint8_t buf[4096];
    CdromLastSectorInfo info{};
    // Only 2048 - 2000 = 48 bytes remain after the offset, whatever length is asked for.
    EXPECT_EQ(cdrom_debug_copy_last_sector(2000, 4096, buf, &info), 48u);
    EXPECT_EQ(info.delivered_length, 2048);
    EXPECT_EQ(info.delivered_lba, 16);
    EXPECT_EQ(cdrom_debug_copy_last_sector(2048, 10, buf, &info), 0u);
    // Offset plus length wraps to 84 in 32 bits, so a bound check on that sum would let this
    // through.
    EXPECT_EQ(cdrom_debug_copy_last_sector(0xFFFFFFF0u, 100, buf, nullptr), 0u);
    // Volume descriptor at LBA 16: type 1, "CD001".
    ASSERT_EQ(cdrom_debug_copy_last_sector(0, 6, buf, nullptr), 6u);
    // The literal is split because C, D, 0 and 1 are hex digits and would be read as part of the
    // \x escape.
    EXPECT_EQ(std::memcmp(buf,
                          "\x01"
                          "CD001",
                          6),
              0);
}

// The reference part of the section.
class CdromReferenceSection : public ::testing::Test {
  protected:
    // The variables belong to the process, so they are removed first and the disc is mounted after
    // that; in the other order the drive would start again with the reference models.
    void TearDown() override {
        for (const char* v : {"PSX_CD_SOURCE_CLOCK_TAPE", "PSX_CD_TOC_SEEK_MODEL", "PSX_CD_EXPLICIT_SEEK_MODEL",
                              "PSX_CD_READ_START_MODEL", "PSX_CD_DRIVE_MODEL", "PSX_CD_DMA_MODEL"})
            unsetenv(v);
        mount(disc_test::discs().iso.string());
    }
    static std::string tape(const char* name, uint32_t seed) {
        // The last four bytes are the count, low byte first: 0x400, or 1024 words. Different seeds
        // therefore give tapes of equal length and different content.
        Bytes b = {'P', 'S', 'X', '-', 'C', 'D', '-', 'R', 'N', 'G', '1', 0, 0, 0, 0, 0, 0, 4, 0, 0};
        uint32_t x = seed;
        for (int i = 0; i < 1024; ++i) {
            x = x * 1103515245u + 12345u;
            for (int k = 0; k < 4; ++k) b.push_back((uint8_t)(x >> (8 * k)));
        }
        const auto p = disc_test::scratch_dir() / name;
        disc_test::write_bytes(p, b);
        return p.string();
    }
    static void start(const std::string& tape_path) {
        setenv("PSX_CD_SOURCE_CLOCK_TAPE", tape_path.c_str(), 1);
        setenv("PSX_CD_TOC_SEEK_MODEL", "octoshock-2.2.2", 1);
        setenv("PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2", 1);
        setenv("PSX_CD_READ_START_MODEL", "octoshock-2.2.2-pipeline", 1);
        setenv("PSX_CD_DRIVE_MODEL", "octoshock-2.7", 1);
        setenv("PSX_CD_DMA_MODEL", "octoshock-2.2.2", 1);
        mount(disc_test::discs().iso.string());
    }
    // The size is asked for each time, as the section grows beyond its default length when the
    // reference models are on.
    static Bytes section() {
        Bytes b(cdrom_snapshot_bytes());
        cdrom_snapshot_write(b.data());
        return b;
    }
};

TEST_F(CdromReferenceSection, RoundTripsAndRefusesOtherTapesAndDefaultSections) {
    // Taken before any variable is set, so it holds the default section, whose length is also the
    // offset of the reference part in the sections saved later.
    const Bytes plain = [] {
        Bytes b(cdrom_snapshot_bytes());
        cdrom_snapshot_write(b.data());
        return b;
    }();
    ASSERT_EQ(plain.size(), 23770u);

    const std::string first = tape("section_a.tape", 1), second = tape("section_b.tape", 2);
    start(first);
    issue(GetStat); // draws from the tape and leaves a command queued
    advance(5000);
    const Bytes saved = section();
    // "SCD2", then the flags word: clock, drive model, jitter-first, DMA, octoshock-2.7 and
    // the three companion models.
    ASSERT_GT(saved.size(), 23770u);
    EXPECT_EQ(Bytes(saved.begin() + 23770, saved.begin() + 23774), Bytes({'S', 'C', 'D', '2'}));
    const uint32_t flags = saved[23774] | saved[23775] << 8 | saved[23776] << 16 | (uint32_t)saved[23777] << 24;
    // The bits add up to 0x257C, and the equality also demands that no other bit is set.
    EXPECT_EQ(flags, (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 8) | (1u << 10) | (1u << 13));

    advance(100000); // the command runs
    // The drive has moved on by 100000 cycles, so the load has something to undo; writing the
    // section again then shows whether every saved field came back.
    ASSERT_EQ(cdrom_snapshot_read(saved.data(), (uint32_t)saved.size()), 1);
    EXPECT_EQ(section(), saved) << "byte for byte";

    EXPECT_EQ(cdrom_snapshot_validate(plain.data(), (uint32_t)plain.size()), 0) << "a default-model section";
    Bytes cut(saved.begin(), saved.end() - 1);
    EXPECT_EQ(cdrom_snapshot_validate(cut.data(), (uint32_t)cut.size()), 0);

    start(second);
    EXPECT_EQ(cdrom_snapshot_validate(saved.data(), (uint32_t)saved.size()), 0)
        << "recorded with another tape of the same length";
    // The same bytes are accepted again under the first tape, which shows that the refusal above
    // was due to the tape and not to the section.
    start(first);
    EXPECT_EQ(cdrom_snapshot_validate(saved.data(), (uint32_t)saved.size()), 1);
}

} // namespace
