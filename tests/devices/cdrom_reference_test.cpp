// The reference models: the clock tape and its refusals, the firmware and cold-status
// replies, command timing under the reference clock (hand-worked from the tape words the
// test writes), distance-based seeks, and a scripted command run that must repeat exactly
// with the same tape and differ with another.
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
#include "machine/interrupts/interrupt_controller.h"

namespace {

using namespace cd_test;

constexpr uint8_t SeekL = 0x15, TestCommand = 0x19, ReadTOC = 0x1E;

void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

Bytes tape_bytes(uint32_t count, const std::vector<uint32_t>& words) {
    Bytes b = {'P', 'S', 'X', '-', 'C', 'D', '-', 'R', 'N', 'G', '1', 0, 0, 0, 0, 0};
    put32(b, count);
    for (uint32_t w : words) put32(b, w);
    return b;
}

std::string write_tape(const std::string& name, const Bytes& bytes) {
    const auto p = disc_test::scratch_dir() / name;
    disc_test::write_bytes(p, bytes);
    return p.string();
}

// Words from a small generator: most pass every draw's bound, some are skipped.
std::vector<uint32_t> generated_words(uint32_t seed, size_t n) {
    std::vector<uint32_t> w(n);
    uint32_t x = seed;
    for (auto& v : w) {
        x = x * 1664525u + 1013904223u;
        v = x;
    }
    return w;
}

const char* const kModelVariables[] = {"PSX_CD_FIRMWARE_MODEL",      "PSX_CD_XA_EOF_MODEL",
                                       "PSX_CD_COLD_STATUS_MODEL",   "PSX_CD_TOC_SEEK_MODEL",
                                       "PSX_CD_EXPLICIT_SEEK_MODEL", "PSX_CD_READ_START_MODEL",
                                       "PSX_CD_SOURCE_CLOCK_TAPE",   "PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION",
                                       "PSX_CD_DRIVE_MODEL",         "PSX_CD_INIT_DRAW_ORDER",
                                       "PSX_CD_CDDA_MODEL",          "PSX_CD_DMA_MODEL",
                                       "PSX_CD_TRAY_MODEL"};

void clear_models() {
    for (const char* v : kModelVariables) unsetenv(v);
}

// The tape and the companion models the reference clock demands.
void reference_clock(const std::string& tape) {
    setenv("PSX_CD_SOURCE_CLOCK_TAPE", tape.c_str(), 1);
    setenv("PSX_CD_TOC_SEEK_MODEL", "octoshock-2.2.2", 1);
    setenv("PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2", 1);
    setenv("PSX_CD_READ_START_MODEL", "octoshock-2.2.2-pipeline", 1);
}

class CdromReference : public ::testing::Test {
  protected:
    void SetUp() override { clear_models(); }
    void TearDown() override {
        clear_models();
        mount(disc_test::discs().iso.string());
    }
};

// Each refusal ends the process with status 2 and its line.
TEST(CdromReferenceDeathTest, UnqualifiedSetupsEndWithStatusTwo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string good = write_tape("good.tape", tape_bytes(4, {1, 2, 3, 4}));
    Bytes trailing = tape_bytes(4, {1, 2, 3, 4});
    trailing.push_back(0);
    const std::string with_trailing = write_tape("trailing.tape", trailing);
    const std::string empty = write_tape("empty.tape", tape_bytes(0, {}));
    const std::string other_prefix = write_tape("other.tape", tape_bytes(6, {1, 2, 9, 4, 5, 6}));
    const char* needs = "\\[CDROM\\] Source clock needs a valid tape, source seek models and source pipeline\n";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        bool with_companions;
        const char* message;
    } cases[] = {
        {"tape of zero words", {{"PSX_CD_SOURCE_CLOCK_TAPE", empty}}, true, needs},
        {"a byte after the last word", {{"PSX_CD_SOURCE_CLOCK_TAPE", with_trailing}}, true, needs},
        {"tape without the seek models", {{"PSX_CD_SOURCE_CLOCK_TAPE", good}}, false, needs},
        {"extension with another prefix",
         {{"PSX_CD_SOURCE_CLOCK_TAPE", good}, {"PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION", other_prefix}},
         true,
         "\\[CDROM\\] Source clock extension must preserve the entire original tape prefix\n"},
        {"drive model without a tape",
         {{"PSX_CD_DRIVE_MODEL", "nymashock-1.32.1"}},
         false,
         "\\[CDROM\\] PSX_CD_DRIVE_MODEL needs the source clock tape\n"},
        {"draw order without a drive model",
         {{"PSX_CD_SOURCE_CLOCK_TAPE", good}, {"PSX_CD_INIT_DRAW_ORDER", "jitter-first"}},
         true,
         "\\[CDROM\\] PSX_CD_INIT_DRAW_ORDER needs PSX_CD_DRIVE_MODEL\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                clear_models();
                if (c.with_companions) reference_clock(good);
                for (const auto& [k, v] : c.env) setenv(k.c_str(), v.c_str(), 1);
                cdrom_init(nullptr);
                std::exit(0);
            },
            testing::ExitedWithCode(2), c.message);
    }
}

TEST(CdromReferenceDeathTest, ReferenceClockRefusesWhatItDoesNotModel) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Every word fails the command draw's bound (low 12 bits above 3000): the first
    // command finds the tape exhausted after reading all three.
    const std::string spent = write_tape("spent.tape", tape_bytes(3, {0xFFF, 0xBB9, 0x1FFF}));
    const std::string good = write_tape("refusals.tape", tape_bytes(64, generated_words(5, 64)));
    struct Case {
        const char* name;
        const std::string* tape;
        void (*run)();
        const char* message;
    } cases[] = {
        {"exhausted tape", &spent, [] { issue(GetStat); },
         "\\[CDROM\\] Source clock random tape exhausted at word 3\n"},
        {"Play without the CD audio model", &good, [] { issue(Play); },
         "\\[CDROM\\] Source clock CDDA Play seek is not qualified\n"},
        {"parameter after the command", &good,
         [] {
             issue(GetStat);
             put(0, 2, 0x01);
         },
         "\\[CDROM\\] Source argument after command write is unqualified\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                clear_models();
                reference_clock(*c.tape);
                mount(disc_test::discs().iso.string());
                c.run();
                std::exit(0);
            },
            testing::ExitedWithCode(2), c.message);
    }
}

TEST_F(CdromReference, FirmwareAndColdStatusModels) {
    setenv("PSX_CD_FIRMWARE_MODEL", "octoshock-2.2.2", 1);
    mount(disc_test::discs().iso.string());
    EXPECT_EQ(command(TestCommand, {0x20}), (Answer{3, {0x97, 0x01, 0x10, 0xC2}}));
    clear_models();

    setenv("PSX_CD_COLD_STATUS_MODEL", "octoshock-2.2.2", 1);
    mount(disc_test::discs().iso.string());
    cdrom_debug_snapshot(nullptr);
    CdromDebugSnapshot s{};
    cdrom_debug_snapshot(&s);
    EXPECT_EQ(s.status, 0x12) << "reset leaves the shell-open bit beside the motor";
    EXPECT_EQ(command(GetStat), (Answer{3, {0x12}})) << "shown once";
    EXPECT_EQ(command(GetStat), (Answer{3, {0x02}}));
    EXPECT_EQ(command(TestCommand, {0x20}), (Answer{3, {0x94, 0x09, 0x19, 0xC0}})) << "default firmware";
}

// Under the reference clock every command waits 12315 cycles plus the command draw, 1815
// per parameter and 8500 more; INT3 is raised at once when it runs.
TEST_F(CdromReference, CommandsStartAfterTheTapedDelay) {
    // Word 0 fails the command bound (0xFFF > 3000); word 1's low 12 bits are 0x234 = 564.
    // Word 2: 0x0BB8 = 3000, the bound itself.
    reference_clock(write_tape("timing.tape", tape_bytes(3, {0x0FFF, 0xABC01234, 0x0BB8})));
    mount(disc_test::discs().iso.string());
    issue(GetStat);
    EXPECT_EQ(status_register() & 0x80, 0x80) << "busy while queued";
    EXPECT_EQ(cycles_until_flag(100000), 12315u + 564 + 8500);
    EXPECT_EQ(status_register() & 0x80, 0);
    CdromDebugSnapshot s{};
    cdrom_debug_snapshot(&s);
    EXPECT_EQ(s.presentation_delay, 0) << "raised at once under the reference clock";
    acknowledge();

    issue(Setloc, {0x00, 0x02, 0x16});
    EXPECT_EQ(cycles_until_flag(100000), 12315u + 3000 + 3 * 1815 + 8500);
    EXPECT_EQ(take_answer().irq, 3);

    const CdromCommandRecord* h = nullptr;
    const uint64_t n = cdrom_debug_get_command_history(&h);
    ASSERT_EQ(n, 4u) << "queued and issued, twice";
    EXPECT_EQ(h[0].kind, 'Q');
    EXPECT_EQ(h[1].kind, 'C');
    EXPECT_EQ(h[1].tape_cursor, 2) << "the skipped word counts";
    EXPECT_EQ(h[1].draw_count, 1);
    EXPECT_EQ(h[3].command, Setloc);
    EXPECT_EQ(h[3].param_count, 3);
    EXPECT_EQ(h[3].params[2], 0x16);
}

// The explicit seek model, hand-worked: motor on, paused after the reset, from 00:00:00
// (LBA -150) to LBA 16: 166 sectors cost max(20000, 166 * 1568 / 15 = 17352) = 20000,
// plus 2475904 for leaving the pause, plus one sector time for SeekL.
TEST_F(CdromReference, ExplicitSeekCostsByDistance) {
    setenv("PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2", 1);
    mount(disc_test::discs().iso.string());
    ASSERT_EQ(command(Setloc, {0x00, 0x02, 0x16}).irq, 3);
    const uint64_t start = psx_cycle_count;
    EXPECT_EQ(command(SeekL).irq, 3);
    ASSERT_NE(cycles_until_flag(5000000), kNoEvent);
    EXPECT_EQ(flag(), 2);
    EXPECT_EQ(psx_cycle_count - start, 20000u + 2475904 + 451584);
}

// What a scripted run leaves behind: the command history, the timing records and where
// the tape stands.
struct RunTrace {
    std::vector<CdromCommandRecord> commands;
    std::vector<CdromTimingRecord> timing;
    uint32_t cursor = 0;
    bool operator==(const RunTrace& o) const {
        return commands.size() == o.commands.size() && timing.size() == o.timing.size() &&
               std::memcmp(commands.data(), o.commands.data(), commands.size() * sizeof(CdromCommandRecord)) == 0 &&
               std::memcmp(timing.data(), o.timing.data(), timing.size() * sizeof(CdromTimingRecord)) == 0 &&
               cursor == o.cursor;
    }
};

// Answers one command and waits for its second response when it has one.
void run_command(uint8_t cmd, const Bytes& params = {}, bool second = false) {
    issue(cmd, params);
    ASSERT_NE(cycles_until_flag(200000000), kNoEvent) << std::hex << (int)cmd;
    take_answer();
    if (!second) return;
    ASSERT_NE(cycles_until_flag(200000000), kNoEvent) << std::hex << (int)cmd << " second";
    take_answer();
}

RunTrace scripted_run(const std::string& tape, const char* drive) {
    clear_models();
    reference_clock(tape);
    setenv("PSX_CD_DRIVE_MODEL", drive, 1);
    setenv("PSX_CD_CDDA_MODEL", "octoshock-2.3", 1);
    i_stat = 0; // the machine's own register: each run starts from the same one
    mount(disc_test::discs().cue.string());
    const uint64_t first_record = cdrom_timing_total();
    run_command(Init, {}, true);
    run_command(Setloc, {0x00, 0x02, 0x16});
    run_command(SeekL, {}, true);
    run_command(Setloc, {0x00, 0x02, 0x20});
    run_command(ReadN);
    for (int i = 0; i < 20; ++i) {
        EXPECT_NE(cycles_until_flag(50000000), kNoEvent) << "sector " << i;
        read_data(16);
        take_answer();
    }
    run_command(Pause, {}, true);
    run_command(Play, {0x02});
    advance(3000000); // the audio seek and its first sectors

    RunTrace t;
    const CdromCommandRecord* h = nullptr;
    const uint64_t n = cdrom_debug_get_command_history(&h);
    t.commands.assign(h, h + n);
    for (uint64_t s = first_record; s < cdrom_timing_total(); ++s) {
        CdromTimingRecord r{};
        if (!cdrom_timing_record(s, &r)) continue;
        r.seq -= first_record; // the records of earlier runs stay in the ring
        t.timing.push_back(r);
    }
    CdromDebugSnapshot snap{};
    cdrom_debug_snapshot(&snap);
    t.cursor = t.commands.empty() ? 0 : (uint32_t)t.commands.back().tape_cursor;
    return t;
}

TEST_F(CdromReference, ScriptedRunRepeatsWithTheSameTape) {
    const std::string tape = write_tape("run.tape", tape_bytes(4096, generated_words(11, 4096)));
    const std::string other = write_tape("run_other.tape", tape_bytes(4096, generated_words(12, 4096)));
    for (const char* drive :
         {"octoshock-2.7", "octoshock-2.4.2", "octoshock-2.6.2", "nymashock-1.29.0", "nymashock-1.32.1"}) {
        SCOPED_TRACE(drive);
        const RunTrace a = scripted_run(tape, drive);
        const RunTrace b = scripted_run(tape, drive);
        const RunTrace c = scripted_run(other, drive);
        ASSERT_GE(a.timing.size(), 20u);
        EXPECT_TRUE(a == b) << "the same tape gives the same run";
        EXPECT_FALSE(a == c) << "another tape gives another run";
        EXPECT_GT(a.cursor, 0u);
        const CdromCommandRecord& play = a.commands.back();
        EXPECT_EQ(play.command, Play);
        EXPECT_EQ(play.play.valid, 1) << "the Play record rides with the issued Play";
        EXPECT_EQ(play.play.target_lba, (int32_t)iso_cdda_track_start_lba(cdrom_route_media_handle(), 2));
    }
}

} // namespace

namespace {

// Queued under the reference clock: the answer comes once the command has run.
Answer queued_command(uint8_t cmd, const Bytes& params = {}) {
    issue(cmd, params);
    if (cycles_until_flag(100000) == kNoEvent) return {};
    return take_answer();
}

// "octoshock-2.4.2" closes its lid with the motor off and refuses most commands until it
// has spun up for a second.
TEST_F(CdromReference, DriveModelRefusesCommandsUntilItSpinsUp) {
    reference_clock(write_tape("spin.tape", tape_bytes(256, generated_words(3, 256))));
    setenv("PSX_CD_DRIVE_MODEL", "octoshock-2.4.2", 1);
    mount(disc_test::discs().iso.string());
    ASSERT_EQ(cdrom_route_tray_open(), 1);
    const Answer lid = take_answer();
    EXPECT_EQ(lid.irq, 5);
    EXPECT_EQ(lid.bytes, (Bytes{0x16, 0x08})) << "motor bit kept, shell open";
    advance(10000);
    ASSERT_EQ(cdrom_route_tray_close(), 1);
    const uint64_t closed = psx_cycle_count;
    EXPECT_EQ(queued_command(ReadN), (Answer{5, {0x11, 0x80}})) << "not ready, motor off";
    EXPECT_EQ(queued_command(Setloc, {0x00, 0x02, 0x16}).irq, 3) << "allowed while spinning up";
    EXPECT_EQ(queued_command(0x17), (Answer{5, {0x11}})) << "SetClock: invalid command";
    advance(closed + 33868800 - psx_cycle_count);
    const Answer stat = queued_command(GetStat);
    EXPECT_EQ(stat.irq, 3);
    EXPECT_EQ(stat.bytes[0] & 0x02, 0x02) << "spun up";
    EXPECT_EQ(queued_command(ReadN).irq, 3);
}

// The reference DMA model: the data port serves the last stored sector from its own FIFO.
TEST_F(CdromReference, SourceFifoServesTheStoredSector) {
    setenv("PSX_CD_DMA_MODEL", "octoshock-2.2.2", 1);
    mount(disc_test::discs().iso.string());
    ASSERT_EQ(command(Setloc, {0x00, 0x02, 0x16}).irq, 3);
    ASSERT_EQ(command(ReadN).irq, 3);
    ASSERT_NE(cycles_until_flag(10000000), kNoEvent);
    take_answer();
    EXPECT_EQ(status_register() & 0x40, 0) << "empty until requested";
    put(0, 3, 0x80);
    EXPECT_EQ(status_register() & 0x40, 0x40);
    const Bytes head = {get(0, 2), get(0, 2), get(0, 2), get(0, 2), get(0, 2), get(0, 2)};
    EXPECT_EQ(head, (Bytes{0x01, 'C', 'D', '0', '0', '1'})) << "the volume descriptor at LBA 16";
    put(0, 3, 0x40); // one word on: bytes 6 to 9 are skipped
    const Bytes iso = disc_test::read_bytes(disc_test::discs().iso);
    EXPECT_EQ(get(0, 2), iso[16 * 2048 + 10]);
    put(0, 3, 0x00);
    EXPECT_EQ(status_register() & 0x40, 0) << "emptied";
}

} // namespace

namespace {

// The pipeline read start and the reference pause, hand-worked. From 00:00:00 to LBA 16
// with the motor on and the drive paused: max(20000, 16 * 1568 / 15) + 2475904 = 2495904,
// plus three sector times (1354752). Paused one sector later at LBA 17:
// (17 * 42596 / 4500 + 1124584) * 2 = (160 + 1124584) * 2 = 2249488 at single speed.
TEST_F(CdromReference, PipelineReadStartAndReferencePause) {
    setenv("PSX_CD_READ_START_MODEL", "octoshock-2.2.2-pipeline", 1);
    mount(disc_test::discs().iso.string());
    ASSERT_EQ(command(Setloc, {0x00, 0x02, 0x16}).irq, 3);
    EXPECT_EQ(command(ReadN).irq, 3);
    EXPECT_EQ(cycles_until_flag(10000000), 1354752u + 2495904);
    EXPECT_EQ(flag(), 1);
    take_answer();
    const Answer paused = command(Pause);
    EXPECT_EQ(paused.irq, 3);
    EXPECT_EQ(cycles_until_flag(10000000), 2249488u);
    EXPECT_EQ(flag(), 2);
    take_answer();
    // Idle, nothing read or played: the short answer.
    EXPECT_EQ(command(Pause).irq, 3);
    EXPECT_EQ(cycles_until_flag(10000000), 5000u);
}

} // namespace
