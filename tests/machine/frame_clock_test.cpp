/*
 * Checks when VBlank edges, SPU sample events and raster state appear on the guest clock, and what
 * their saved records accept. A recording audio pump notes the guest cycle and raster state of
 * each call, and tests compare those cycles with expected frame lengths. The clock is restarted
 * through start_clock() after the environment or video standard is changed, because the comparison
 * profiles are picked up there. Further tests hold edges with a memory-card exchange, and run
 * switches and fatal profile errors in child processes. The last ones save, damage and reload the
 * raster and interrupt timing records.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "devices/sio_harness.h"
#include "support/temp_dir.h"
#include "devices/spu/spu.h"
#include "gpu/gpu.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/clock/guest_clock.h"

namespace {

constexpr uint32_t kSpuCtrl = 0x1F801DAAu;
// These variables choose the comparison profiles. Tests change them before calling start_clock(),
// whose initialization reads them.
constexpr const char* kProfileVars[] = {"PSX_INPUT_ROUTE_FIELD_MODEL", "PSX_INPUT_ROUTE_FILE", "PSX_GPU_STATUS_MODEL"};

std::vector<uint64_t> g_pumps; // guest cycle of every pump call
std::vector<PsxRasterState> g_raster_at_pump;
// Installed as the mid-frame audio pump. It records both lists together, so entry i of
// g_raster_at_pump belongs to the cycle in g_pumps[i]; tests clear the lists when they start a new
// clock.
void record_pump() {
    g_pumps.push_back(psx_cycle_count);
    PsxRasterState r;
    interrupts_raster_state_get(&r);
    g_raster_at_pump.push_back(r);
}

void clear_profiles() {
    for (const char* v : kProfileVars) unsetenv(v);
}

// Puts the guest clock back to cycle 0 and sets the frame clock up from the current environment
// and video standard. Edges are then expected at multiples of the frame length, counted from 0.
void start_clock() {
    psx_irq_set_cause_ptr(nullptr); // earlier suites may leave it on a CPU context that is gone
    psx_cycles_reset_for_boot();
    psx::frame_clock_test_reset();
    interrupts_init();
    interrupts_frame_clock_init();
}

// Guest cycles per NTSC frame: 33,868,800 cycles per second over 60. The PAL length used below is
// the same rate over 50, 677,376.
constexpr uint64_t kNtscFrame = 564480;

// Card files for the card-exchange tests, unbound again at the end.
struct HeldEdgeCards {
    vdz_test::TempDir dir;
    // Uses dir, so it has to be declared after it. memcard_init returns 0 on success, and tests
    // assert this flag before they rely on a card.
    bool ready = memcard_init(dir.path().c_str()) == 0;
    // The destructor body runs before dir is destroyed, so the ports let go of the card files
    // while the directory still exists.
    ~HeldEdgeCards() {
        memcard_rebind_path(0, nullptr);
        memcard_rebind_path(1, nullptr);
    }
};

// Starts each test on an NTSC clock at cycle 0 with no profile, the SPU stopped and the recording
// pump installed, and puts the same neutral state back afterwards.
class FrameClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before start_clock(), because a variable left by an earlier test would select a
        // profile there.
        clear_profiles();
        psx_video_timing_set_pal(0);
        gpu_write_gp1(0x00000000);
        spu_write(kSpuCtrl, 0);
        start_clock();
        g_pumps.clear();
        g_raster_at_pump.clear();
        // Installed after the lists are cleared and the clock is restarted, so setup leaves no
        // entries in them.
        psx_set_midframe_audio_pump(record_pump);
    }
    void TearDown() override {
        psx_set_midframe_audio_pump(nullptr);
        // Profiles go first, so that the restart below brings the plain clock back for later
        // suites.
        clear_profiles();
        start_clock();
        psx_video_timing_set_pal(0);
        gpu_write_gp1(0x00000000);
        spu_write(kSpuCtrl, 0);
    }

    // Runs the guest clock through the device service, in charges of at most 16 K cycles.
    static void run_cycles(uint64_t n) {
        while (n) {
            const uint32_t k = n > 16384 ? 16384u : (uint32_t)n;
            psx_advance_cycles(k);
            n -= k;
        }
    }

    // A fresh clock and port, on the reference path when each_cycle, with a card exchange
    // under way past the first edge, which it holds.
    static void hold_first_edge(bool each_cycle) {
        sio_test::power_on_port();
        if (each_cycle) setenv("PSX_HELD_VBLANK_EACH_CYCLE", "1", 1);
        // Switches keep the value of their first use, so the changed variable counts only after
        // this reset.
        psx::env::reset_all();
        start_clock();
        g_pumps.clear();
        sio_test::select(0);
        sio_test::transcript({0x81});
        // Ends 5,000 cycles after the first edge was due. Callers check that g_pumps is still
        // empty, which shows that the exchange holds it.
        run_cycles(kNtscFrame + 5000);
    }

    // Distances between successive pump calls; the first is measured from cycle 0.
    static std::vector<uint64_t> periods() {
        std::vector<uint64_t> out;
        uint64_t last = 0;
        for (uint64_t c : g_pumps) {
            out.push_back(c - last);
            last = c;
        }
        return out;
    }
};

// One cycle short of a frame nothing may be raised. The next frame + 1 cycles end exactly at 2 x
// frame, where the second edge must already have fired, so 0 cycles have passed since VBlank and a
// whole frame remains.
TEST_F(FrameClockTest, EdgesArriveAtTheFrameLengthOfTheVideoStandard) {
    struct Case {
        int pal;
        uint64_t frame;
    } cases[] = {{0, 564480}, {1, 677376}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pal ? "PAL" : "NTSC");
        psx_video_timing_set_pal(c.pal);
        start_clock();
        g_pumps.clear();
        const uint64_t raised = g_vblank_raise_count;
        run_cycles(c.frame - 1);
        EXPECT_EQ(g_vblank_raise_count, raised);
        EXPECT_EQ(i_stat & 1u, 0u);
        run_cycles(c.frame + 1);
        EXPECT_EQ(g_vblank_raise_count, raised + 2);
        EXPECT_EQ(g_pumps, (std::vector<uint64_t>{c.frame, 2 * c.frame}));
        EXPECT_EQ(i_stat & 1u, 1u);
        EXPECT_EQ(interrupts_cycles_since_vblank(), 0u);
        EXPECT_EQ(interrupts_cycles_to_vblank(), (uint32_t)c.frame);
    }
}

// Going from PAL to NTSC past the NTSC frame's length: the edge is due at once, not at
// the deadline the PAL frame gave.
TEST_F(FrameClockTest, ShorterFrameOfANewStandardFiresTheDueEdgeAtTheNextCharge) {
    psx_video_timing_set_pal(1);
    start_clock();
    g_pumps.clear();
    // 600,000 lies between the two frame lengths, 564,480 and 677,376: under PAL no edge is due
    // yet, under NTSC it is overdue.
    run_cycles(600000);
    psx_devices_mmio_sync(); // as the GP1 write starts
    const uint64_t write = psx_cycle_count;
    psx_video_timing_set_pal(0);
    psx_advance_cycles(1);
    ASSERT_EQ(g_pumps.size(), 1u);
    // The edge belongs to the cycle of the switch, although the single charge after it has already
    // been asked for.
    EXPECT_EQ(g_pumps.front(), write);
}

// While a memory-card transfer runs, VBlank waits until ten frames pass without SIO
// activity; then every held edge fires.
TEST_F(FrameClockTest, CardTransferHoldsVBlankUntilTheSerialPortIsQuiet) {
    HeldEdgeCards cards;
    ASSERT_TRUE(cards.ready);
    sio_test::power_on_port();
    start_clock();
    const uint64_t frame = kNtscFrame;
    const uint64_t raised = g_vblank_raise_count;
    sio_test::select(0);
    sio_test::transcript({0x81}); // the card is addressed: a transfer is under way
    ASSERT_EQ(sio_card_protocol_active(), 1);
    run_cycles(frame); // the clock sees the serial port's activity at its first service
    const uint64_t change = interrupts_sio_change_cycle();
    EXPECT_LE(change, frame);
    EXPECT_EQ(g_vblank_raise_count, raised);
    // Stops three frames after the port's last activity, well inside the ten-frame hold, so the
    // new byte has to restart the count from there.
    run_cycles(change + 3 * frame - psx_cycle_count);
    psx_devices_mmio_sync(); // as a register access starts
    sio_test::transcript({'S'}); // more activity: the hold starts again
    run_cycles(frame);
    const uint64_t again = interrupts_sio_change_cycle();
    EXPECT_GE(again, change + 3 * frame);
    // One cycle before ten quiet frames have passed since the later activity.
    run_cycles(again + 10 * frame - 1 - psx_cycle_count);
    EXPECT_EQ(g_vblank_raise_count, raised) << "still within ten frames of the last activity";
    run_cycles(frame); // ten quiet frames: every held edge fires
    // No held edge is lost: the count equals the number of whole frames since cycle 0. At least 3
    // + 10 frames have passed since the first activity, hence 13 or more.
    EXPECT_EQ(g_vblank_raise_count - raised, psx_cycle_count / frame);
    EXPECT_GE(g_vblank_raise_count - raised, 13u);

    // Without a card transfer the serial port holds nothing.
    sio_test::deselect();
    ASSERT_EQ(sio_card_protocol_active(), 0);
    const uint64_t before = g_vblank_raise_count;
    run_cycles(2 * frame);
    EXPECT_EQ(g_vblank_raise_count, before + 2);
}

// Undoes hold_first_edge(true). The variable is removed before the reset so that the next use
// reads it as unset.
void leave_reference_path() {
    unsetenv("PSX_HELD_VBLANK_EACH_CYCLE");
    psx::env::reset_all();
}

const char* held_path_name(bool each_cycle) {
    return each_cycle ? "the edge's distance read as 0 while held" : "the hold's end as its distance";
}

// A held edge fires at the cycle its hold ends, however long the service's steps are:
// at the tenth quiet frame, or at the register write that ends the exchange, even when
// only a plain charge follows the write.
TEST_F(FrameClockTest, HeldEdgeFiresAtTheCycleItsHoldEnds) {
    HeldEdgeCards cards;
    ASSERT_TRUE(cards.ready);
    const uint64_t frame = kNtscFrame;
    for (const bool each_cycle : {false, true}) {
        SCOPED_TRACE(held_path_name(each_cycle));
        hold_first_edge(each_cycle);
        const uint64_t change = interrupts_sio_change_cycle();
        ASSERT_TRUE(g_pumps.empty()) << "the exchange holds the first edge";
        run_cycles(change + 10 * frame + 3 - psx_cycle_count);
        ASSERT_FALSE(g_pumps.empty());
        EXPECT_EQ(g_pumps.front(), change + 10 * frame) << "ten quiet frames after the last activity";

        sio_test::deselect();
        sio_test::select(0);
        sio_test::transcript({0x81}); // a new exchange holds the next edge
        // Edges fired so far number g_pumps.size(), so the next is due at (size + 1) x frame;
        // running 7,000 cycles beyond leaves it overdue and held.
        run_cycles((g_pumps.size() + 1) * frame + 7000 - psx_cycle_count);
        const size_t fired = g_pumps.size();
        psx_devices_mmio_sync(); // as a register access starts
        const uint64_t write = psx_cycle_count;
        sio_test::deselect();
        psx_advance_cycles(4);
        ASSERT_EQ(g_pumps.size(), fired + 1) << "the write that ends the exchange releases the edge";
        // Four cycles are charged after the write, but the edge carries the cycle of the write.
        EXPECT_EQ(g_pumps.back(), write);
        leave_reference_path();
    }
}

// Idle skip may not run past a held edge's release: while held, the next event a waiting
// loop can observe is the hold's end by time, or the port's next event, which may end the
// exchange. The reference path reads the edge as due and skips nothing.
TEST_F(FrameClockTest, HeldEdgeBoundsIdleSkipByItsReleaseAndThePortsNextEvent) {
    HeldEdgeCards cards;
    ASSERT_TRUE(cards.ready);
    for (const bool each_cycle : {false, true}) {
        SCOPED_TRACE(held_path_name(each_cycle));
        hold_first_edge(each_cycle);
        ASSERT_TRUE(g_pumps.empty()) << "the exchange holds the edge";
        const uint64_t release = interrupts_sio_change_cycle() + 10 * kNtscFrame;
        // On the normal path the whole wait until the hold ends may be skipped. On the reference
        // path the distance is 1, so an idle loop goes forward cycle by cycle.
        EXPECT_EQ(devices_cycles_to_next_idle_event(), each_cycle ? 1u : release - psx_cycle_count);

        psx_devices_mmio_sync(); // as a register access starts
        sio_write(sio_test::kData, 0x52);
        // Sending a byte gives the port an event of its own, nearer than the ten-frame release,
        // and the smaller distance wins.
        EXPECT_EQ(devices_cycles_to_next_idle_event(), each_cycle ? 1u : sio_test::kByteCycles)
            << "the byte's exchange comes first";
        sio_test::deselect();
        leave_reference_path();
    }
}

// One call that covers 2 x 564,480 + 7 cycles must raise both edges and carry the 7 left over into
// the new frame.
TEST_F(FrameClockTest, TwoFramesInOneAdvanceFireTwoEdgesInOneCall) {
    const uint64_t raised = g_vblank_raise_count;
    interrupts_advance_cycles(2 * 564480 + 7);
    EXPECT_EQ(g_vblank_raise_count, raised + 2);
    EXPECT_EQ(interrupts_cycles_since_vblank(), 7u);
    uint32_t obs[3];
    interrupts_observer_field_state(obs);
    EXPECT_EQ(obs[0], 7u);
    EXPECT_EQ(obs[1], 564480u);
    // All ones without the raster profile; with that profile this word reads 0, as
    // OneRisePerFieldAtTheEndOfTheDisplayRange checks.
    EXPECT_EQ(obs[2], 0xFFFFFFFFu);
}

// Field lengths differ by a cycle from one to the next, so a single rounded length would drift
// from the expected edges. With interlace, GP1(08h) bit 5, short fields of about 563,968 cycles
// alternate with long ones; the difference of some 2,153 cycles is about one scanline.
TEST_F(FrameClockTest, FieldProfileGivesEachFieldItsOwnLength) {
    struct Case {
        const char* name;
        uint32_t gp1_08;
        std::vector<uint64_t> want;
    } cases[] = {
        {"progressive", 0x08000000, {566122, 566121, 566121, 566122, 566121, 566121, 566121, 566122}},
        {"interlaced", 0x08000020, {566122, 563968, 566122, 563969, 566121}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-fields", 1);
        setenv("PSX_INPUT_ROUTE_FILE", "/dev/null", 1);
        gpu_write_gp1(c.gp1_08);
        // The clock reports its profile on stderr at startup; finding the first deadline there
        // shows that the profile was really selected.
        testing::internal::CaptureStderr();
        start_clock();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("first=566122"), std::string::npos);
        g_pumps.clear();
        uint64_t total = 0;
        for (uint64_t p : c.want) total += p;
        // Runs exactly to the last expected edge, so a field even one cycle too long would leave
        // the list an entry short.
        run_cycles(total);
        EXPECT_EQ(periods(), c.want);
    }
}

// Sample events sit on multiples of 768 counted from cycle 0, not from the moment the SPU is
// switched on. Enabled at cycle 2000, the first comes after 768 - 464 = 304 cycles, at 2304,
// followed by 3072 and 3840.
TEST_F(FrameClockTest, SpuSampleEventsPumpAtEvery768CycleBoundaryWhileTheSpuRuns) {
    run_cycles(2000);
    EXPECT_TRUE(g_pumps.empty()) << "control bit 6 clear: no sample events";
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 0xFFFFFFFFu);

    spu_write(kSpuCtrl, 0x40);
    // Lets the clock take notice of the changed control register; without it the distance would be
    // read with no sync after the write.
    psx_devices_mmio_sync(); // what the bus does around the register write
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 768u - 2000u % 768u);
    run_cycles(768 * 3);
    EXPECT_EQ(g_pumps, (std::vector<uint64_t>{2304, 3072, 3840}));

    psx_set_midframe_audio_pump(nullptr);
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 0xFFFFFFFFu) << "no pump, no events";
}

// The switch is read once per process, so each value runs in a freshly started child.
TEST(FrameClockSwitchDeathTest, SpuSampleEventSwitch) {
    // The threadsafe style starts the test program again for the child, so a value read earlier in
    // the parent does not carry over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* value; // null: unset
        // Only the exact text "0" switches the events off: "00" and an unset variable leave them
        // on.
        bool on;
    } cases[] = {{"0", false}, {"00", true}, {"1", true}, {nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EXIT(
            {
                if (c.value)
                    setenv("PSX_SPU_SAMPLE_EVENTS", c.value, 1);
                else
                    unsetenv("PSX_SPU_SAMPLE_EVENTS");
                psx_set_midframe_audio_pump(record_pump);
                spu_write(kSpuCtrl, 0x40);
                psx_cycle_count = 100;
                std::exit(psx_spu_sample_event_cycles_to_next() == 668u ? 1 : 2);
            },
            testing::ExitedWithCode(c.on ? 1 : 2), "");
    }
}

// Startup has to stop on an unknown field model, a field model without an input route, a status
// model without the raster clock, and an unknown status model. Falling back to the plain clock
// would make a comparison run meaningless.
TEST(FrameClockSwitchDeathTest, InvalidComparisonProfilesStopWithStatus4) {
    struct Case {
        const char* field_model;
        const char* route;
        const char* status_model;
        const char* message;
    } cases[] = {
        {"octoshock-2.2.2-ntsc-frames", "/dev/null", nullptr,
         "\\[input-field-clock\\] invalid model or missing input route"},
        {"octoshock-2.2.2-ntsc-fields", nullptr, nullptr,
         "\\[input-field-clock\\] invalid model or missing input route"},
        {"octoshock-2.2.2-ntsc-fields", "/dev/null", "octoshock-2.2.2-raster",
         "\\[input-raster-status\\] invalid model or missing NTSC raster clock"},
        {"octoshock-2.2.2-ntsc-raster", "/dev/null", "octoshock-2.2.2",
         "\\[input-raster-status\\] invalid model or missing NTSC raster clock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(
            {
                clear_profiles();
                setenv("PSX_INPUT_ROUTE_FIELD_MODEL", c.field_model, 1);
                if (c.route) setenv("PSX_INPUT_ROUTE_FILE", c.route, 1);
                if (c.status_model) setenv("PSX_GPU_STATUS_MODEL", c.status_model, 1);
                interrupts_frame_clock_init();
                std::exit(0);
            },
            testing::ExitedWithCode(4), c.message);
    }
}

// Here the profile itself is valid and startup succeeds; the later action must stop the process.
// The variables are set inside the child, so the parent's environment stays as it was.
TEST(FrameClockSwitchDeathTest, ProfileMisuseStopsWithStatus4) {
    struct Case {
        const char* model;
        void (*act)();
        const char* message;
    } cases[] = {
        {"octoshock-2.2.2-ntsc-raster", [] { gpu_write_gp1(0x08000008); },
         "\\[input-raster-clock\\] unsynchronized GP1 or unsupported PAL mode"},
        {"octoshock-2.2.2-ntsc-raster",
         [] {
             psx_cycle_count = 5; // the raster clock has not been stepped there
             interrupts_raster_gp1(0x07000000);
         },
         "\\[input-raster-clock\\] unsynchronized GP1 or unsupported PAL mode"},
        {"octoshock-2.2.2-ntsc-fields", [] { interrupts_set_cycles_since_vblank(10); },
         "\\[input-field-clock\\] refuse: comparison profile restore without BS_SEC_RASTER"},
        {"octoshock-2.2.2-ntsc-fields",
         [] {
             psx_video_timing_set_pal(1);
             gpu_write_gp1(0x08000008);
             // Longer than a field of 566,122 cycles, so the clock has to deal with an edge while
             // PAL is selected.
             interrupts_advance_cycles(600000);
         },
         "\\[input-field-clock\\] NTSC comparison profile cannot run PAL display mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(
            {
                setenv("PSX_INPUT_ROUTE_FIELD_MODEL", c.model, 1);
                setenv("PSX_INPUT_ROUTE_FILE", "/dev/null", 1);
                psx_cycles_reset_for_boot();
                interrupts_frame_clock_init();
                c.act();
                std::exit(0);
            },
            testing::ExitedWithCode(4), c.message);
    }
}

// The base SetUp has to run first because it clears the profile variables; called later, it would
// remove the ones set here. The second start_clock() then picks the raster profile up, and its
// startup text is kept for a test to check.
class RasterClockTest : public FrameClockTest {
  protected:
    void SetUp() override {
        FrameClockTest::SetUp();
        setenv("PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster", 1);
        setenv("PSX_INPUT_ROUTE_FILE", "/dev/null", 1);
        testing::internal::CaptureStderr();
        start_clock();
        banner_ = testing::internal::GetCapturedStderr();
    }
    std::string banner_;
};

TEST_F(RasterClockTest, OneRisePerFieldAtTheEndOfTheDisplayRange) {
    EXPECT_NE(banner_.find("[input-raster-clock] experimental NTSC raster VBlank deadlines; first="),
              std::string::npos);
    gpu_write_gp1(0x07000000u | 16u | (256u << 10));
    run_cycles(4 * 566200);
    ASSERT_EQ(g_pumps.size(), 4u);
    for (size_t i = 0; i < g_raster_at_pump.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_raster_at_pump[i].line, 256u);
        EXPECT_EQ(g_raster_at_pump[i].rises, i + 1);
        EXPECT_EQ(g_raster_at_pump[i].in_vblank, 1u);
    }
    const std::vector<uint64_t> p = periods();
    // Starts at 1 because the first period runs from cycle 0 and is not a whole field. For the
    // rest, 263 x 3,412.5 = 897,487.5 GPU clocks, divided by about 1.5853, gives some 566,121.3
    // cycles, so a period is one of the two whole numbers around it.
    for (size_t i = 1; i < p.size(); ++i) {
        // 263 lines of 3,412.5 GPU clocks at 103,896/65,536 GPU clocks per cycle
        EXPECT_GE(p[i], 566121u);
        EXPECT_LE(p[i], 566122u);
    }
    uint32_t obs[3];
    interrupts_observer_field_state(obs);
    EXPECT_EQ(obs[2], 0u);
}

TEST_F(RasterClockTest, GpuStatusComesFromTheRasterOnlyWithItsProfile) {
    uint32_t status = 0;
    EXPECT_EQ(interrupts_raster_gpu_status(&status), 0);
    setenv("PSX_GPU_STATUS_MODEL", "octoshock-2.2.2-raster", 1);
    testing::internal::CaptureStderr();
    // The status model is picked up at initialization, so setting the variable alone changes
    // nothing until the clock restarts.
    start_clock();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(interrupts_raster_gpu_status(&status), 1);
    EXPECT_EQ(status, 0x2000u) << "field 0 reads as bit 13 set";
    // The mask takes bits 31 and 13, the two checked against the raster here.
    EXPECT_EQ(gpu_read_gpustat() & 0x80002000u, 0x2000u) << "GPUSTAT takes the raster's bits";
}

TEST_F(RasterClockTest, WireRecordsAreCheckedBeforeTheyLand) {
    run_cycles(12345);
    uint8_t good[80];
    interrupts_raster_wire_write(good);
    ASSERT_EQ(interrupts_raster_wire_read(good, sizeof good), 1);
    EXPECT_EQ(interrupts_raster_wire_read(good, 79), 0);

    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"fraction off the cycle", 16, 1}, {"line counter 0", 20, 0},  {"phase 2", 24, 2},
        {"alternation 2", 28, 2},          {"lines 261", 36, 261},     {"display end 1024", 52, 1024},
        {"display mode bit 3", 44, 0x08},  {"VRAM line 512", 72, 512},
    };
    // Kept for comparison after each refusal: fields must be checked before the first is stored,
    // or a bad record would leave the clock half changed.
    PsxRasterState before;
    interrupts_raster_state_get(&before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t bad[80];
        std::memcpy(bad, good, sizeof bad);
        std::memcpy(bad + c.offset, &c.value, 4);
        testing::internal::CaptureStderr();
        EXPECT_EQ(interrupts_raster_wire_read(bad, sizeof bad), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.offset == 16) {
            EXPECT_NE(err.find("[raster-wire] refusing raster state: fraction 1 inconsistent with cycle 12345"),
                      std::string::npos);
        }
        PsxRasterState after;
        interrupts_raster_state_get(&after);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "a refused record must not touch the clock";
    }
}

// Each control alters one value of the live clock. A changed fraction or cycle no longer fits the
// other, so the record it produces is refused; a changed rise count contradicts nothing inside the
// record and loads. Finding that one takes a comparison with the expected state.
TEST_F(RasterClockTest, NegativeControlsBreakTheRecordTheyTouch) {
    run_cycles(777);
    struct Case {
        const char* name;
        const char* message;
        bool refused; // by the record checks alone
    } cases[] = {
        {"raster_fraction", "[tas-stateio] negative control: raster.fraction -> ", true},
        {"raster_cycle", "[tas-stateio] negative control: raster.cycle -> 778", true},
        {"raster_rises", "[tas-stateio] negative control: raster.rises -> 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t good[80], bad[80];
        interrupts_raster_wire_write(good);
        testing::internal::CaptureStderr();
        EXPECT_EQ(interrupts_raster_perturb(c.name), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
        interrupts_raster_wire_write(bad);
        EXPECT_NE(std::memcmp(good, bad, sizeof good), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(interrupts_raster_wire_read(bad, sizeof bad), c.refused ? 0 : 1);
        testing::internal::GetCapturedStderr();
        // Puts the unaltered state back, since the control changed the running clock and the next
        // case must start from cycle 777 again.
        ASSERT_EQ(interrupts_raster_wire_read(good, sizeof good), 1);
    }
    // A name that is not a known control returns 0.
    EXPECT_EQ(interrupts_raster_perturb("raster_line"), 0);
}

TEST_F(RasterClockTest, SnapshotSectionRoundTripsAndRefusesForeignOnes) {
    run_cycles(1000);
    // The 80-byte raster record plus 12 bytes in front, which begin with the tag ISR1.
    ASSERT_EQ(interrupts_source_snapshot_bytes(), 92u);
    uint8_t snap[92];
    interrupts_source_snapshot_write(snap);
    EXPECT_EQ(std::memcmp(snap, "ISR1", 4), 0);
    run_cycles(5000);
    ASSERT_EQ(interrupts_source_snapshot_read(snap, sizeof snap, 1), 1);
    PsxRasterState r;
    interrupts_raster_state_get(&r);
    EXPECT_EQ(r.cycle, 1000u);
    // A deadline worked out at cycle 6000 would be wrong after going back to 1000; 0 makes the
    // next service due at once.
    EXPECT_EQ(psx_next_service_cycle, 0u);

    uint8_t bad[92];
    std::memcpy(bad, snap, sizeof bad);
    // Flipping one bit of the tag is enough for a refusal.
    bad[0] ^= 1;
    EXPECT_EQ(interrupts_source_snapshot_read(bad, sizeof bad, 0), 0) << "magic";
    std::memcpy(bad, snap, sizeof bad);
    bad[4] = 3;
    EXPECT_EQ(interrupts_source_snapshot_read(bad, sizeof bad, 0), 0) << "GPU-status profile is off";
    // An empty section is refused while the raster profile is on; without the profile it is the
    // expected form, as the next test checks.
    EXPECT_EQ(interrupts_source_snapshot_read(snap, 0, 0), 0);
}

TEST_F(FrameClockTest, TimingWireRecordRoundTripsTheClockAndControllerState) {
    EXPECT_EQ(interrupts_source_snapshot_bytes(), 0u);
    EXPECT_EQ(interrupts_source_snapshot_read(nullptr, 0, 1), 1) << "no raster section without the profile";

    // Every field gets its own nonzero value, so mixed-up fields would show. 0xC0000000 sets Cause
    // bits BD and BT, which go with a delay-slot address.
    PsxIrqTimingState irq{123456789ull, 0x80010004, 0x80020000, 0xC0000000u, 0x100, 0x200, 1};
    interrupts_timing_state_set(&irq);
    ASSERT_EQ(interrupts_timing_wire_bytes(), 64u);
    uint8_t wire[64];
    interrupts_timing_wire_write(wire);
    PsxIrqTimingState cleared{};
    // Cleared before reading, so the values checked below can only have come from the record.
    interrupts_timing_state_set(&cleared);
    // A length of 63 is refused, one byte short of the record.
    EXPECT_EQ(interrupts_timing_wire_read(wire, 63), 0);
    ASSERT_EQ(interrupts_timing_wire_read(wire, 64), 1);
    PsxIrqTimingState back;
    interrupts_timing_state_get(&back);
    EXPECT_EQ(back.cooldown_deadline, irq.cooldown_deadline);
    EXPECT_EQ(back.slot_pc, irq.slot_pc);
    EXPECT_EQ(back.defer_target_tcb, irq.defer_target_tcb);
    EXPECT_EQ(back.defer_pending, 1u);
    uint8_t again[64];
    interrupts_timing_wire_write(again);
    EXPECT_EQ(std::memcmp(wire, again, 64), 0);
    interrupts_timing_state_set(&cleared);
}

// Every word of the record's slot and deferred switch steers where the next delivery
// resumes or is read as a guest address: a record naming anything but aligned code in RAM
// or ROM (or the slot's Cause bits outside BD, BT and CE) is refused whole, and what the
// controller held stays.
TEST_F(FrameClockTest, TimingWireRecordRefusesSlotsAndThreadsOutsideTheCode) {
    struct Case {
        const char* name;
        PsxIrqTimingState irq;
        bool accepted;
    } cases[] = {
        {"idle", {0, 0, 0, 0, 0, 0, 0}, true},
        {"live_slot_in_ram", {0, 0x80010004, 0x80020000, 0x80000000u, 0, 0, 0}, true},
        {"live_slot_in_rom", {0, 0xBFC00104, 0xBFC00200, 0xF0000000u, 0, 0, 0}, true},
        {"threads_in_ram", {0, 0, 0, 0, 0x800A0000, 0x800A00C0, 1}, true},
        {"slot_pc_in_io_space", {0, 0x1F801000, 0x80020000, 0x80000000u, 0, 0, 0}, false},
        {"slot_pc_nowhere", {0, 0xDEADBEE0, 0x80020000, 0x80000000u, 0, 0, 0}, false},
        {"slot_pc_unaligned", {0, 0x80010006, 0x80020000, 0x80000000u, 0, 0, 0}, false},
        {"slot_target_past_ram", {0, 0x80010004, 0x80200000, 0x80000000u, 0, 0, 0}, false},
        {"slot_target_in_kseg2", {0, 0x80010004, 0xC0000000, 0x80000000u, 0, 0, 0}, false},
        {"cause_bits_outside_mask", {0, 0x80010004, 0x80020000, 0x8000BEEFu, 0, 0, 0}, false},
        {"cause_bits_without_bd", {0, 0x80010004, 0x80020000, 0x40000000u, 0, 0, 0}, false},
        {"delivered_slot", {0, 0, 0x80020000, 0xC0000000u, 0, 0, 0}, true}, // a delivery clears the PC only
        {"slot_without_bits", {0, 0x80010004, 0x80020000, 0, 0, 0, 0}, false},
        {"slot_without_target", {0, 0x80010004, 0, 0x80000000u, 0, 0, 0}, false},
        {"thread_in_rom", {0, 0, 0, 0, 0xBFC00000, 0, 1}, false},
        {"thread_in_io_space", {0, 0, 0, 0, 0, 0x1F801070, 1}, false},
        {"pending_not_a_flag", {0, 0, 0, 0, 0, 0, 2}, false},
    };
    // Valid values that differ from the ones in the table, so a refused record that changed the
    // slot would be noticed.
    const PsxIrqTimingState held{77, 0x80010010, 0x80010040, 0x80000000u, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        interrupts_timing_state_set(&c.irq);
        uint8_t wire[64];
        interrupts_timing_wire_write(wire);
        // defer_pending is written as 0 or 1; put the raw word back for the flag case.
        wire[60] = uint8_t(c.irq.defer_pending);
        // Replaces the case's state after it has been written to the record; from here on an
        // accepted case can appear only by being read.
        interrupts_timing_state_set(&held);
        // Validation and reading must give the same answer, so a caller may check a record first
        // and load it later.
        EXPECT_EQ(interrupts_timing_wire_validate(wire, 64), c.accepted ? 1 : 0);
        EXPECT_EQ(interrupts_timing_wire_read(wire, 64), c.accepted ? 1 : 0);
        PsxIrqTimingState now{};
        interrupts_timing_state_get(&now);
        // A refused record must leave the held slot in place as a whole, and an accepted one must
        // replace it as a whole.
        const PsxIrqTimingState& want = c.accepted ? c.irq : held;
        EXPECT_EQ(now.slot_pc, want.slot_pc);
        EXPECT_EQ(now.slot_branch_target, want.slot_branch_target);
        EXPECT_EQ(now.slot_cause_bits, want.slot_cause_bits);
        EXPECT_EQ(now.defer_target_tcb, want.defer_target_tcb);
    }
    const PsxIrqTimingState cleared{};
    interrupts_timing_state_set(&cleared);
}

} // namespace
