// The CD-ROM controller driven through its four byte ports, against the console's
// documented behaviour, with a genisoimage disc (and the cue sheet with audio tracks)
// mounted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "disc_fixtures.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBase = 0x1F801800u;
constexpr uint8_t kInt1 = 1, kInt2 = 2, kInt3 = 3, kInt5 = 5;
// The drive's bit in i_stat, also used as the mask of lines passed to cdrom_cycles_to_irq.
constexpr uint32_t kCdLine = 1u << PSX_IRQ_CDROM;
// Has two roles: as an argument it is a mask with all interrupt lines enabled, as a result it
// means that no event is pending.
constexpr uint32_t kNoEvent = 0xFFFFFFFFu;

// Commands by their documented codes.
enum : uint8_t {
    GetStat = 0x01,
    Setloc = 0x02,
    Play = 0x03,
    Forward = 0x04,
    ReadN = 0x06,
    MotorOn = 0x07,
    Stop = 0x08,
    Pause = 0x09,
    Init = 0x0A,
    SetMode = 0x0E,
    GetParam = 0x0F,
    GetlocL = 0x10,
    GetlocP = 0x11,
    GetTN = 0x13,
    GetTD = 0x14,
    SeekL = 0x15,
    SeekP = 0x16,
    TestCommand = 0x19,
    GetID = 0x1A,
    ReadTOC = 0x1E,
};

void select(uint8_t index) { cdrom_write(kBase, index); }
// The index has to be written first, because it decides which register the ports above the base
// reach.
void put(uint8_t index, uint32_t reg, uint8_t v) {
    select(index);
    cdrom_write(kBase + reg, v);
}
uint8_t get(uint8_t index, uint32_t reg) {
    select(index);
    return (uint8_t)cdrom_read(kBase + reg);
}
// The base port reads the same status whatever the index, so the current index is left alone.
uint8_t status_register() { return (uint8_t)cdrom_read(kBase); }
// The upper three bits of the register read as ones, so INT3 comes back as 0xE3. The mask leaves
// the interrupt number, or 0 when none is waiting.
uint8_t flag() { return get(1, 3) & 0x1F; }
// Writing ones clears the five flag bits, and a command queued behind them then runs.
void acknowledge() { put(1, 3, 0x1F); }

// Moves guest time on and runs the drive's device step.
void advance(uint64_t cycles) {
    while (cycles) {
        // cdrom_advance gets a 32-bit step, so long waits are cut up: 0x50000000 becomes
        // 0x40000000 and then 0x10000000.
        const uint32_t step = cycles > 0x40000000u ? 0x40000000u : (uint32_t)cycles;
        // The clock moves before the device step, so the drive compares its due times with the new
        // time. With cycles at 0 neither happens.
        psx_cycle_count += step;
        cdrom_advance(step);
        cycles -= step;
    }
}

struct Answer {
    uint8_t irq = 0;
    Bytes bytes;
    // Compares the interrupt number and the whole byte sequence, so a response with an extra or
    // missing byte is unequal too.
    bool operator==(const Answer&) const = default;
};
// Lets gtest print an Answer when a comparison fails. The casts to int are needed because a
// uint8_t would be streamed as a character.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
    os << "INT" << (int)a.irq << " [";
    for (uint8_t b : a.bytes) os << ' ' << std::hex << (int)b;
    return os << " ]";
}

// What the response FIFO holds now, read to its end, and the flag; then acknowledged.
Answer take_answer() {
    Answer a;
    // Read before the acknowledgement below, which clears it.
    a.irq = flag();
    while (status_register() & 0x20) a.bytes.push_back(get(1, 1));
    // Comes last because it may start a queued command, whose response would otherwise mix with
    // the one being read.
    acknowledge();
    return a;
}

void issue(uint8_t command, const Bytes& params = {}) {
    // Parameters go in before the command byte, since writing the command takes whatever the
    // parameter FIFO holds at that moment.
    for (uint8_t p : params) put(0, 2, p);
    put(0, 1, command);
}

// No guest time passes here: the first response and its flag can be read as soon as the command is
// written. Tests can therefore measure delays from the command itself.
Answer command(uint8_t cmd, const Bytes& params = {}) {
    issue(cmd, params);
    return take_answer();
}

// Cycles from now to the moment the drive's flag register changes, up to limit.
uint64_t cycles_to_second_response(uint64_t limit) {
    // The distance the drive reports is the one the device service would wait.
    const uint32_t d = cdrom_cycles_to_irq(kNoEvent);
    if (d == kNoEvent || d > limit) return kNoEvent;
    // Stops one cycle short so that the flag can be seen still clear, then takes the last cycle. A
    // result of d thus means the response came exactly there. The flag must be clear on entry, or
    // the call reports kNoEvent.
    advance(d ? d - 1 : 0);
    if (flag() != 0) return kNoEvent; // too early
    advance(1);
    return flag() != 0 ? d : kNoEvent;
}

class Cdrom : public ::testing::Test {
  protected:
    void SetUp() override { mount(disc_test::discs().iso.string()); }
    // Speed divisor 1 and instant rate 32 are the settings the other tests' delays assume.
    void TearDown() override {
        cdrom_set_speed(1);
        cdrom_set_instant_rate(32);
    }
    // Gives a test a fixed starting clock and no pending interrupt lines, then resets the drive
    // with the disc at path. Tests also call it in loops so that their cases do not affect one
    // another.
    static void mount(const std::string& path) {
        psx_cycle_count = 1000;
        i_stat = 0;
        cdrom_init(path.c_str());
    }
};

// First responses of the commands that answer at once, on the data disc.
TEST_F(Cdrom, FirstResponsesOnADataDisc) {
    // data_sectors counts from LBA 0, while disc positions start 150 frames earlier.
    const uint32_t end = disc_test::discs().data_sectors + 150; // GetTD 0: the end of the disc
    // 4500 frames make a minute and 75 a second: an end at 4725 would be minute 1, second 3. GetTD
    // leaves the frames out of its answer.
    const uint8_t end_min = (uint8_t)(end / 4500), end_sec = (uint8_t)(end / 75 % 60);
    const auto bcd = [](uint8_t v) { return (uint8_t)((v / 10) << 4 | (v % 10)); };
    struct Case {
        const char* name;
        uint8_t cmd;
        Bytes params;
        Answer want;
    } cases[] = {
        {"GetStat", GetStat, {}, {kInt3, {0x02}}},
        {"Test 0x20 version", TestCommand, {0x20}, {kInt3, {0x94, 0x09, 0x19, 0xC0}}},
        {"Test 0x05", TestCommand, {0x05}, {kInt3, {0x00, 0x00}}},
        {"Test without sub-function", TestCommand, {}, {kInt3, {0x02}}},
        {"GetTN", GetTN, {}, {kInt3, {0x02, 0x01, 0x01}}},
        {"GetTD 0", GetTD, {0x00}, {kInt3, {0x02, bcd(end_min), bcd(end_sec)}}},
        {"GetTD 0xAA", GetTD, {0xAA}, {kInt3, {0x02, bcd(end_min), bcd(end_sec)}}},
        {"GetTD 1", GetTD, {0x01}, {kInt3, {0x02, 0x00, 0x02}}},
        {"GetTD past the last track", GetTD, {0x02}, {kInt5, {0x03, 0x10}}},
        {"Setloc 00:02:00", Setloc, {0x00, 0x02, 0x00}, {kInt3, {0x02}}},
        {"Setloc frame 0x75", Setloc, {0x00, 0x02, 0x75}, {kInt5, {0x03, 0x10}}},
        {"Setloc minute 0x1A", Setloc, {0x1A, 0x00, 0x00}, {kInt5, {0x03, 0x10}}},
        {"Setloc second 0x60", Setloc, {0x00, 0x60, 0x00}, {kInt5, {0x03, 0x10}}},
        {"Setloc short", Setloc, {0x00, 0x02}, {kInt3, {0x02}}},
        {"GetParam", GetParam, {}, {kInt3, {0x02, 0x00, 0x00, 0x00, 0x00}}},
        {"code 0x00", 0x00, {}, {kInt5, {0x03}}},
        {"code 0x1F", 0x1F, {}, {kInt5, {0x03}}},
        {"Forward", Forward, {}, {kInt5, {0x03}}},
        {"MotorOn while spinning", MotorOn, {}, {kInt5, {0x03, 0x20}}},
        {"GetlocL without a header", GetlocL, {}, {kInt5, {0x03, 0x80}}},
    };
    // A refused command answers INT5 with error bit 0x01 in the status, 0x02 | 0x01 = 0x03, and
    // often a reason byte. The three bad Setlocs get reason 0x10: frame 75 and second 60 are one
    // past their ranges, and 0x1A is not BCD. Unknown codes get the status alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mount(disc_test::discs().iso.string());
        EXPECT_EQ(command(c.cmd, c.params), c.want);
    }
}

TEST_F(Cdrom, SetlocTargetChangesOnlyWithThreeValidParameters) {
    // -1 means that no valid Setloc has been given since the reset.
    EXPECT_EQ(cdrom_get_setloc_lba(), -1);
    const uint64_t generation = cdrom_get_stream_generation();
    // A null path resets the drive but keeps the mounted disc, so the stream generation stands
    // still.
    cdrom_init(nullptr);
    EXPECT_EQ(cdrom_get_stream_generation(), generation) << "the same disc";
    // Naming a path counts as a disc change even when it is the image already mounted.
    cdrom_init(disc_test::discs().iso.c_str());
    EXPECT_EQ(cdrom_get_stream_generation(), generation + 1) << "a disc change";
    const uint64_t mounted = generation + 1;
    // The first of these has too few parameters, though it answers INT3, and the second has frame
    // 75. Neither may move the target or the generation.
    command(Setloc, {0x00, 0x02});
    command(Setloc, {0x00, 0x02, 0x75});
    EXPECT_EQ(cdrom_get_setloc_lba(), -1);
    EXPECT_EQ(cdrom_get_stream_generation(), mounted);
    command(Setloc, {0x01, 0x02, 0x03}); // 60 + 2 seconds, 3 frames
    // 62 * 75 + 3 = 4653 absolute frames, less 150 gives LBA 4503.
    EXPECT_EQ(cdrom_get_setloc_lba(), 62 * 75 + 3 - 150);
    EXPECT_EQ(cdrom_get_stream_generation(), mounted + 1);
}

TEST_F(Cdrom, GetIdAnswersWithTheLicensedDiscRecord) {
    EXPECT_EQ(command(GetID), (Answer{kInt3, {0x02}}));
    // 33868 cycles are about one millisecond of the 33.8688 MHz CPU clock.
    EXPECT_EQ(cycles_to_second_response(1u << 30), 33868u);
    EXPECT_EQ(take_answer(), (Answer{kInt2, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'}}));
}

TEST_F(Cdrom, WithoutADiscTheDriveAnswersErrors) {
    mount((disc_test::scratch_dir() / "no such disc.iso").string());
    EXPECT_EQ(cdrom_has_disc(), 0);
    // Without a disc the status has the shell-open bit 0x10 and the motor bit 0x02 is off.
    EXPECT_EQ(command(GetStat), (Answer{kInt3, {0x10}}));
    EXPECT_EQ(command(ReadN), (Answer{kInt5, {0x11}}));
    // 0x15 is shell open (0x10), seek error (0x04) and error (0x01); ReadN's 0x11 lacks the seek
    // error.
    EXPECT_EQ(command(SeekL), (Answer{kInt5, {0x15}}));
    EXPECT_EQ(command(GetTD, {0x00}), (Answer{kInt5, {0x11, 0x80}}));
    EXPECT_EQ(command(GetTN), (Answer{kInt3, {0x10, 0x01, 0x01}}));
    // GetID fails late: its first response is a normal INT3 and the error follows as the second
    // response, with 0x08 in the status.
    EXPECT_EQ(command(GetID), (Answer{kInt3, {0x10}}));
    ASSERT_NE(cycles_to_second_response(1u << 30), kNoEvent);
    EXPECT_EQ(take_answer(), (Answer{kInt5, {0x18, 0x80}}));
}

TEST_F(Cdrom, GetTnCountsTheTracksOfACueSheet) {
    mount(disc_test::discs().cue.string());
    // The last two bytes are the first and last track number: one data track and two audio tracks.
    EXPECT_EQ(command(GetTN), (Answer{kInt3, {0x02, 0x01, 0x03}}));
}

// On the cue sheet the second track's INDEX 01 lies 150 sectors after the data track.
TEST_F(Cdrom, PlayAnAudioTrackAndReportItsPosition) {
    const auto& d = disc_test::discs();
    mount(d.cue.string());
    // One 150 is track 2's pregap, the other turns an LBA into a disc position.
    const uint32_t start = d.data_sectors + 150 + 150; // as a disc position
    const auto bcd = [](uint32_t v) { return (uint8_t)((v / 10) << 4 | (v % 10)); };
    const uint8_t m = bcd(start / 4500), s = bcd(start / 75 % 60), f = bcd(start % 75);
    EXPECT_EQ(command(GetTD, {0x02}), (Answer{kInt3, {0x02, m, s}}));
    // Refused before anything plays, so the status is 0x03 without the playing bit.
    EXPECT_EQ(command(Play, {0x04}), (Answer{kInt5, {0x03, 0x10}})) << "no track 4";
    EXPECT_EQ(command(Play, {0x02}), (Answer{kInt3, {0x82}}));
    // The bytes are track 2, index 1, position in the track 00:00:00, then the absolute position.
    // No time has passed since Play, so the head is still on the first sector.
    EXPECT_EQ(command(GetlocP), (Answer{kInt3, {0x02, 0x01, 0x00, 0x00, 0x00, m, s, f}}));
    // 0x83 is playing, motor on and error, so the refusal does not stop the playback.
    EXPECT_EQ(command(GetlocL), (Answer{kInt5, {0x83, 0x80}})) << "not while playing";
    EXPECT_EQ(command(Stop), (Answer{kInt3, {0x02}}));
}

TEST_F(Cdrom, SeekThenGetlocLIsNotReadyAndGetlocPGivesTheTarget) {
    const uint64_t generation = cdrom_get_stream_generation();
    command(Setloc, {0x00, 0x02, 0x16});
    EXPECT_EQ(command(SeekL), (Answer{kInt3, {0x02}}));
    // Setloc and SeekL raise the generation by one each.
    EXPECT_EQ(cdrom_get_stream_generation(), generation + 2) << "Setloc and seek";
    ASSERT_NE(cycles_to_second_response(1u << 30), kNoEvent);
    EXPECT_EQ(take_answer(), (Answer{kInt2, {0x02}}));
    // A seek alone reads no sector header, so GetlocL is refused with reason 0x80 even after the
    // seek has completed.
    EXPECT_EQ(command(GetlocL), (Answer{kInt5, {0x03, 0x80}}));
    // GetlocP does know the position: track 1, index 1, 00:00:16 within the track and 00:02:16 on
    // the disc, two seconds apart.
    EXPECT_EQ(command(GetlocP), (Answer{kInt3, {0x01, 0x01, 0x00, 0x00, 0x16, 0x00, 0x02, 0x16}}));
}

// A command written while INT3 waits for its acknowledgement is queued with its own
// parameters and runs once the flag register is clear.
TEST_F(Cdrom, CommandWrittenWhileTheFlagIsBusyWaitsForTheAcknowledgement) {
    // issue is used in place of command so that the INT3 stays unacknowledged.
    issue(GetStat);
    ASSERT_EQ(flag(), kInt3);
    // Busy is clear although the INT3 still waits: the first command itself has run. Only a queued
    // command sets the bit.
    EXPECT_EQ(status_register() & 0x80, 0);
    issue(TestCommand, {0x20});
    EXPECT_EQ(status_register() & 0x80, 0x80) << "busy";
    // Bit 0x08 set means the parameter FIFO is empty.
    EXPECT_EQ(status_register() & 0x08, 0x08) << "parameters moved to the queue";
    EXPECT_EQ(get(1, 1), 0x02) << "the first command's response is still there";
    put(0, 2, 0x05); // a parameter for a later command stays out of the queued one
    acknowledge();
    EXPECT_EQ(status_register() & 0x80, 0);
    // This is the version answer for parameter 0x20 alone. The 0x05 written after the command did
    // not reach it.
    EXPECT_EQ(take_answer(), (Answer{kInt3, {0x94, 0x09, 0x19, 0xC0}}));
    // The 0x05 is gone as well: starting the queued command cleared the FIFO, so a later command
    // cannot pick it up.
    EXPECT_EQ(status_register() & 0x08, 0x08) << "the issue empties the parameter FIFO";
}

TEST_F(Cdrom, FirstResponseReachesTheInterruptControllerAfter5000Cycles) {
    issue(GetStat);
    // The flag register shows the interrupt at once; only the line to the interrupt controller is
    // delayed.
    EXPECT_EQ(flag(), kInt3);
    advance(4999);
    EXPECT_EQ(i_stat & (1u << PSX_IRQ_CDROM), 0u);
    EXPECT_EQ(cdrom_cycles_to_irq(kNoEvent), 1u);
    advance(1);
    EXPECT_NE(i_stat & (1u << PSX_IRQ_CDROM), 0u);
}

// While the guest runs an exception handler a new interrupt waits, for at most 564480
// cycles past its presentation cycle.
int g_in_handler = 0;
int in_handler() { return g_in_handler; }

TEST_F(Cdrom, ExceptionHandlerHoldsANewInterruptBack) {
    // The drive calls this probe to learn whether the guest is inside a handler; a nonzero result
    // holds the interrupt back.
    cdrom_set_exception_probe(in_handler);
    g_in_handler = 1;
    issue(GetStat);
    // The line is due at 5000 and may be held for 564480 more cycles, so this stops one cycle
    // before the limit.
    advance(5000 + 564479);
    EXPECT_EQ(i_stat & (1u << PSX_IRQ_CDROM), 0u);
    EXPECT_EQ(cdrom_cycles_to_irq(kNoEvent), 1u);
    advance(1);
    EXPECT_NE(i_stat & (1u << PSX_IRQ_CDROM), 0u) << "raised at the limit";
    acknowledge();
    // Cleared by hand so that the checks below can only see a new raise.
    i_stat = 0;

    issue(GetStat);
    // Well past the 5000 cycles but far below the limit, so the handler alone keeps the line down.
    advance(10000);
    EXPECT_EQ(i_stat & (1u << PSX_IRQ_CDROM), 0u);
    g_in_handler = 0;
    advance(1);
    EXPECT_NE(i_stat & (1u << PSX_IRQ_CDROM), 0u) << "raised once the handler left";
    // The probe is removed because it would otherwise stay registered for the tests that follow.
    cdrom_set_exception_probe(nullptr);
}

TEST_F(Cdrom, MaskedFlagIsNeverRaisedButReadsBack) {
    // Index 1, port 2 is the interrupt enable register. It reads back at port 3 under index 0 and
    // index 2.
    put(1, 2, 0x00); // interrupt enable 0
    EXPECT_EQ(get(0, 3), 0x00);
    issue(GetStat);
    advance(100000);
    EXPECT_EQ(i_stat & (1u << PSX_IRQ_CDROM), 0u);
    // 0xE3 is INT3 with the three upper bits set: the mask blocks the interrupt line but not the
    // flag, so a guest can still poll. Index 3 shows the same register as index 1.
    EXPECT_EQ(get(1, 3), 0xE3);
    EXPECT_EQ(get(3, 3), 0xE3);
    EXPECT_EQ(get(2, 3), 0x00) << "index 2 shows the enable";
    // Enabling it lets the next step raise it.
    put(1, 2, 0x1F);
    EXPECT_EQ(get(0, 3), 0x1F);
    // No new command is needed; the INT3 that was waiting goes out on the next step.
    advance(1);
    EXPECT_NE(i_stat & (1u << PSX_IRQ_CDROM), 0u);
}

TEST_F(Cdrom, CyclesToIrqIsNoneWhileTheLineIsMasked) {
    // The first response is taken here, leaving Init's second response as the only pending event.
    command(Init);
    EXPECT_EQ(cdrom_cycles_to_irq(kCdLine), 131072u);
    // All lines enabled except the drive's: an event that cannot interrupt the guest is no reason
    // to wake it, so none is reported.
    EXPECT_EQ(cdrom_cycles_to_irq(kNoEvent & ~kCdLine), kNoEvent);
    // The clock is moved without cdrom_advance, so the event is overdue but undelivered. The
    // distance is then 0 and does not wrap around.
    psx_cycle_count += 131072; // due, not yet delivered
    EXPECT_EQ(cdrom_cycles_to_irq(kCdLine), 0u);
    EXPECT_EQ(cdrom_cycles_to_irq(kNoEvent & ~kCdLine), kNoEvent);
}

TEST_F(Cdrom, ResponseFifoReadPastItsEndGivesZero) {
    issue(GetTN);
    // Status bit 0x20 is set while response bytes remain.
    EXPECT_EQ(status_register() & 0x20, 0x20);
    EXPECT_EQ(get(0, 1), 0x02);
    EXPECT_EQ(get(1, 1), 0x01);
    // The bytes come in order although the index changes between reads, since port 1 reads the
    // response FIFO under all four indexes.
    EXPECT_EQ(get(2, 1), 0x01);
    EXPECT_EQ(status_register() & 0x20, 0);
    EXPECT_EQ(get(3, 1), 0x00);
    EXPECT_EQ(get(0, 1), 0x00);
}

TEST_F(Cdrom, ParameterFifoHoldsSixteenAndAcknowledgeBit6EmptiesIt) {
    // Bit 0x08 means empty and bit 0x10 means room is left, so an empty FIFO shows 0x18, a partly
    // filled one 0x10 and a full one 0x00.
    EXPECT_EQ(status_register() & 0x18, 0x18) << "empty, not full";
    for (int i = 0; i < 15; ++i) put(0, 2, 0x00);
    EXPECT_EQ(status_register() & 0x18, 0x10);
    put(0, 2, 0x00);
    EXPECT_EQ(status_register() & 0x18, 0x00) << "full";
    put(0, 2, 0x00); // dropped
    EXPECT_EQ(status_register() & 0x18, 0x00);
    // Only bit 0x40 is written, so this empties the parameters without acknowledging an interrupt.
    put(1, 3, 0x40);
    EXPECT_EQ(status_register() & 0x18, 0x18);
}

TEST_F(Cdrom, SecondResponseDelays) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, Bytes>> before; // run first, each answered
        // A positive speed divides the seek time: 1806336 cycles become 903168 at divisor 2. -1
        // picks the fastest drive and 0 hands the choice to instant_rate. Both -1 and instant rate
        // 4096 end at 500 cycles.
        int32_t speed;
        int32_t instant_rate;
        uint8_t cmd;
        uint64_t cycles;
        Answer second;
    } cases[] = {
        {"Init", {}, 1, 32, Init, 131072, {kInt2, {0x02}}},
        {"ReadTOC", {}, 1, 32, ReadTOC, 30000000, {kInt2, {0x02}}},
        {"SeekL far", {{Setloc, {0x00, 0x02, 0x17}}}, 1, 32, SeekL, 1806336, {kInt2, {0x02}}},
        {"SeekL near",
         {{Setloc, {0x00, 0x02, 0x10}}, {SeekL, {}}, {Setloc, {0x00, 0x02, 0x26}}},
         1,
         32,
         SeekL,
         2048,
         {kInt2, {0x02}}},
        {"SeekP far, divisor 2", {{Setloc, {0x00, 0x02, 0x17}}}, 2, 32, SeekP, 903168, {kInt2, {0x02}}},
        {"SeekL far, fastest", {{Setloc, {0x00, 0x02, 0x17}}}, -1, 32, SeekL, 500, {kInt2, {0x02}}},
        {"SeekL far, instant 4096", {{Setloc, {0x00, 0x02, 0x17}}}, 0, 4096, SeekL, 500, {kInt2, {0x02}}},
        {"SeekL far, instant 2", {{Setloc, {0x00, 0x02, 0x17}}}, 0, 2, SeekL, 282240, {kInt2, {0x02}}},
        {"Stop", {}, 1, 32, Stop, 30000, {kInt2, {0x00}}},
        {"Pause while idle", {}, 1, 32, Pause, 5000, {kInt2, {0x02}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mount(disc_test::discs().iso.string());
        for (const auto& [cmd, params] : c.before) {
            command(cmd, params);
            // Of the preparing commands SeekL has a second response. It is run to its end and
            // taken, so that the head really stands at the first target before the measured seek
            // starts.
            if (cdrom_cycles_to_irq(kNoEvent) != kNoEvent) { // a second response
                advance(cdrom_cycles_to_irq(kNoEvent));
                take_answer();
            }
        }
        // Set after the preparation, which waits for whatever distance the drive reports and so
        // does not depend on the settings.
        cdrom_set_speed(c.speed);
        cdrom_set_instant_rate(c.instant_rate);
        EXPECT_EQ(command(c.cmd).irq, kInt3);
        // The limit of 2147483648 cycles leaves room for the slowest case, ReadTOC at 30000000.
        EXPECT_EQ(cycles_to_second_response(1u << 31), c.cycles);
        EXPECT_EQ(take_answer(), c.second);
    }
}

// A title polling the drive while a seek settles: the commands that only report leave the
// seek's completion where it was; a new seek restarts it. A far SeekL from 00:00:00 to
// 00:02:23 completes 1806336 cycles after the command; each poll below comes 1000 cycles
// after the previous answer.
TEST_F(Cdrom, ReportingCommandsDoNotCancelAPendingSeek) {
    struct Case {
        const char* name;
        uint8_t cmd;
        Bytes params;
        // GetlocL is refused with INT5 as no header has been read yet. Even a refused poll must
        // leave the seek alone.
        uint8_t first_irq;
    } cases[] = {
        {"GetStat", GetStat, {}, kInt3},     {"GetParam", GetParam, {}, kInt3},
        {"GetlocL", GetlocL, {}, kInt5},     {"GetlocP", GetlocP, {}, kInt3},
        {"GetTN", GetTN, {}, kInt3},         {"GetTD", GetTD, {0x01}, kInt3},
        {"Test 20h", TestCommand, {0x20}, kInt3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mount(disc_test::discs().iso.string());
        command(Setloc, {0x00, 0x02, 0x17});
        const uint64_t start = psx_cycle_count;
        ASSERT_EQ(command(SeekL), (Answer{kInt3, {0x02}}));
        int polls = 0;
        // The bound ends the loop when a poll did cancel the seek; the assertion below then fails
        // instead of the test hanging.
        while (!flag() && psx_cycle_count - start < 4000000) {
            advance(1000);
            // Has to come before the next poll, since a command written while the INT2 waits would
            // be queued and its answer confused with the completion.
            if (flag()) break; // the completion came while idle
            EXPECT_EQ(command(c.cmd, c.params).irq, c.first_irq);
            ++polls;
        }
        ASSERT_EQ(flag(), kInt2) << "the seek's completion never came";
        // About 1806 polls fit into the seek. The check guards against a seek that ends too early
        // to prove anything.
        EXPECT_GT(polls, 100);
        // Time moves in steps of 1000, so the completion due at 1806336 is noticed at 1807000,
        // within the one step allowed.
        EXPECT_LE(psx_cycle_count - start, 1806336u + 1000u);
        EXPECT_EQ(take_answer(), (Answer{kInt2, {0x02}}));
        EXPECT_EQ(command(GetStat), (Answer{kInt3, {0x02}})) << "no longer seeking";
    }
}

TEST_F(Cdrom, ANewSeekRestartsThePendingOne) {
    command(Setloc, {0x00, 0x02, 0x17});
    ASSERT_EQ(command(SeekL), (Answer{kInt3, {0x02}}));
    // The first seek needs 1806336 cycles, so it is still pending here.
    advance(1000000);
    command(Setloc, {0x00, 0x02, 0x20}); // near the first target: 2048 cycles
    // Status 0x42 still has the seek bit 0x40 of the first seek; Setloc changed the target without
    // ending it.
    ASSERT_EQ(command(SeekL), (Answer{kInt3, {0x42}}));
    EXPECT_EQ(cycles_to_second_response(1u << 31), 2048u);
    EXPECT_EQ(take_answer(), (Answer{kInt2, {0x02}}));
    EXPECT_EQ(cdrom_cycles_to_irq(kNoEvent), kNoEvent) << "the first seek's completion was dropped";
}

// Pause while reading: the head's way back from the read position.
TEST_F(Cdrom, PauseDuringAReadTakesTheHeadsWayBack) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint64_t cycles;
    } cases[] = {{"single speed", 0x00, 2249168}, {"double speed", 0x80, 1124584}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mount(disc_test::discs().iso.string());
        command(SetMode, {c.mode});
        command(Setloc, {0x00, 0x02, 0x00});
        EXPECT_EQ(command(ReadN).irq, kInt3);
        // Pause's first response already shows neither the reading nor the seeking bit; the delay
        // lies in its INT2. Double speed takes half as long, 1124584 against 2249168 cycles.
        EXPECT_EQ(command(Pause), (Answer{kInt3, {0x02}}));
        EXPECT_EQ(cycles_to_second_response(1u << 31), c.cycles);
        EXPECT_EQ(take_answer(), (Answer{kInt2, {0x02}}));
    }
}

// The first sector of a read comes two sector times plus the seek after the command.
TEST_F(Cdrom, ReadStartCostsTwoSectorsAndTheSeek) {
    struct Case {
        const char* name;
        Bytes setloc;
        // Setloc 00:32:00 lies 30 seconds past 00:02:00, which is 30 * 75 = 2250 sectors. 2250 *
        // 1568 / 15 = 235200, and with 10160640 the seek takes 10395840 cycles.
        uint64_t seek;
    } cases[] = {
        // 2250 sectors with the motor on: 2250 * 1568 / 15 + 10160640.
        {"2250 sectors", {0x00, 0x32, 0x00}, 10395840},
        // 5 sectors while paused at single speed: 20000 + 2475904.
        {"5 sectors from a pause", {0x00, 0x02, 0x05}, 2495904},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mount(disc_test::discs().iso.string());
        command(Setloc, c.setloc);
        EXPECT_EQ(command(ReadN), (Answer{kInt3, {0x02}}));
        EXPECT_EQ(command(GetStat).bytes, Bytes{0x42}) << "seeking";
        // Neither command nor the GetStat between them uses guest time, so the whole wait is still
        // ahead: 903168 + 10395840 = 11299008 cycles in the first case.
        EXPECT_EQ(cdrom_cycles_to_irq(kNoEvent), 2 * 451584 + c.seek);
    }
}

TEST_F(Cdrom, InitAnswersTheStatusAndCompletesAfterItsDelay) {
    command(SetMode, {0x80});
    command(Setloc, {0x00, 0x02, 0x00});
    command(ReadN);
    // Init ends the read just started: its first response shows only the motor bit.
    EXPECT_EQ(command(Init), (Answer{kInt3, {0x02}}));
    ASSERT_EQ(cycles_to_second_response(1u << 31), 131072u);
    EXPECT_EQ(take_answer(), (Answer{kInt2, {0x02}}));
    // The second byte is the mode, still 0x80 as set before Init.
    EXPECT_EQ(command(GetParam).bytes, (Bytes{0x02, 0x80, 0x00, 0x00, 0x00})) << "the mode stays";
}

// A command that changes the drive's settings cancels a pending second response (the
// commands that only report do not: see ReportingCommandsDoNotCancelAPendingSeek).
TEST_F(Cdrom, ACommandCancelsAPendingSecondResponse) {
    command(Init);
    // Even a SetMode that writes the value 0x00 cancels Init's INT2.
    command(SetMode, {0x00});
    EXPECT_EQ(cdrom_cycles_to_irq(kNoEvent), kNoEvent);
    // Runs past the 131072 cycles at which the INT2 would have come.
    advance(200000);
    EXPECT_EQ(flag(), 0);
}

TEST_F(Cdrom, PlayOnADataTrackStillReportsPlaying) {
    EXPECT_EQ(command(Play), (Answer{kInt3, {0x82}}));
    // 0x83 keeps the playing bit: a Play refused for its track number does not end the one already
    // running.
    EXPECT_EQ(command(Play, {0x02}), (Answer{kInt5, {0x83, 0x10}})) << "no track 2";
}

TEST_F(Cdrom, ReadOnAnAllAudioDiscIsRefused) {
    const auto cue = disc_test::scratch_dir() / "audio_only.cue";
    const auto bin = disc_test::scratch_dir() / "audio_only.bin";
    disc_test::write_bytes(bin, disc_test::audio(300, 7));
    disc_test::write_text(cue, "FILE \"audio_only.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    mount(cue.string());
    // Makes sure the image was accepted. Without a disc ReadN would also be refused, but with
    // status 0x11 and no reason byte 0x40.
    ASSERT_EQ(cdrom_has_disc(), 1);
    EXPECT_EQ(command(ReadN), (Answer{kInt5, {0x03, 0x40}}));
}

// Bad model variables end the process with the message and status 2.
TEST(CdromModelsDeathTest, ModelVariablesAreCheckedAtReset) {
    // In this style the child process runs the test binary afresh, so the drive's static state
    // comes from no earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* value;
        // Matched as a regular expression against the child's stderr, hence the escaped brackets.
        const char* message;
    } cases[] = {
        {"PSX_CD_TOC_SEEK_MODEL", "bogus", "\\[CDROM\\] Unsupported PSX_CD_TOC_SEEK_MODEL=bogus\n"},
        {"PSX_CD_FIRMWARE_MODEL", "octoshock", "\\[CDROM\\] Unsupported PSX_CD_FIRMWARE_MODEL=octoshock\n"},
        {"PSX_CD_DRIVE_MODEL", "octoshock-9", "\\[CDROM\\] Unsupported PSX_CD_DRIVE_MODEL=octoshock-9\n"},
        {"PSX_CD_DRIVE_MODEL", "octoshock-2.7", "\\[CDROM\\] PSX_CD_DRIVE_MODEL needs the source clock tape\n"},
        {"PSX_CD_INIT_DRAW_ORDER", "floor-first", "\\[CDROM\\] PSX_CD_INIT_DRAW_ORDER needs PSX_CD_DRIVE_MODEL\n"},
        {"PSX_CD_CDDA_MODEL", "octoshock-2.3", "\\[CDROM\\] Invalid source CDDA model or missing clock\n"},
        {"PSX_CD_SOURCE_CLOCK_TAPE", "/nonexistent/tape",
         "\\[CDROM\\] Source clock needs a valid tape, source seek models and source pipeline\n"},
        {"PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION", "/nonexistent/tape",
         "\\[CDROM\\] Source clock extension must preserve the entire original tape prefix\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment is changed in the child only, so the variables do not leak into other
        // cases. Reaching exit(0) means the drive accepted the value, which fails the test.
        EXPECT_EXIT(
            {
                setenv(c.name, c.value, 1);
                cdrom_init(nullptr);
                std::exit(0);
            },
            testing::ExitedWithCode(2), c.message);
    }
}

TEST(CdromModelsDeathTest, EmptyAndDefaultValuesRunTheDefaultDrive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* value : {"", "default"}) {
        SCOPED_TRACE(value);
        // The child reports by exit code: 3 when the default drive's version answer came back, 4
        // when it was something else. Status 2 is what a rejected variable gives, so 3 cannot be
        // mistaken for it.
        EXPECT_EXIT(
            {
                for (const char* name : {"PSX_CD_FIRMWARE_MODEL", "PSX_CD_XA_EOF_MODEL", "PSX_CD_COLD_STATUS_MODEL",
                                         "PSX_CD_TOC_SEEK_MODEL", "PSX_CD_EXPLICIT_SEEK_MODEL"})
                    setenv(name, value, 1);
                setenv("PSX_CD_READ_START_MODEL", "octoshock-2.2.2", 1); // not the pipeline: default
                setenv("PSX_CD_DMA_MODEL", "other", 1);
                setenv("PSX_CD_DRIVE_MODEL", "", 1);
                cdrom_init(disc_test::discs().iso.c_str());
                issue(TestCommand, {0x20});
                std::exit(take_answer() == Answer{kInt3, {0x94, 0x09, 0x19, 0xC0}} ? 3 : 4);
            },
            testing::ExitedWithCode(3), "");
    }
}

} // namespace
