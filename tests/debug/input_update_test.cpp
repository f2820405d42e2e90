// The accepted-update replay and the input instruction histogram on a preloaded route: the
// clock's refusals, a pad-polling guest program whose port-1 polls the replay answers and
// logs until the watchdog ends the run, and the histogram's files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include <cstdlib>
#include <string>
#include <vector>

#include "debug/input/input_overrides.h"
#include "debug/input/input_update.h"
#include "devices/memcard/memcard.h"
#include "devices/seams/debug.h"
#include "devices/sio/sio.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"
#include "savestate/routes/route_observer.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace {

namespace fs = std::filesystem;

// Low byte first, as the route layout requires. The unnamed namespace keeps this helper apart from
// one of the same name in another test file.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> v1_route(const std::vector<uint16_t>& words) {
    // The explicit 0 completes the eight-byte magic. The four words after it bring the header to
    // 24 bytes, and the frame count always matches the records here.
    std::vector<uint8_t> b{'P', 'S', 'X', 'R', 'T', 'I', '1', 0};
    put32(b, 1);
    put32(b, 8);
    put32(b, static_cast<uint32_t>(words.size()));
    put32(b, 0);
    uint32_t seq = 0;
    for (uint16_t w : words) {
        put32(b, ++seq);
        b.push_back(static_cast<uint8_t>(w));
        b.push_back(static_cast<uint8_t>(w >> 8));
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

// TearDown unsets exactly these. A test that sets a further variable must add it here, or the
// setting stays in the process for later tests.
const char* const kSwitches[] = {"PSX_INPUT_UPDATE_CLOCK",     "PSX_INPUT_ROUTE_CAPTURE_DIR", "PSX_INPUT_HISTOGRAM_RANGE",
                                 "PSX_INPUT_HISTOGRAM_SITES",  "PSX_INPUT_UPDATE_DECISIONS",  "PSX_INPUT_UPDATE_PREDICTOR",
                                 "PSX_INPUT_UPDATE_CONTEXTS"};
// U4 (the gate) at 0x1000, U8 = 3, U9 = 2.
constexpr const char* kClock = "0,0,0,0x1000,0,0,0,3,2,0,0,0";

// Route, replay, histogram and frame counter are process-wide, so they are cleared on both sides
// of each test. The capture folder lies inside the test's own temporary folder.
class InputUpdate : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }
    void TearDown() override {
        fresh();
        for (const char* v : kSwitches) unsetenv(v);
    }
    // Clears state only and leaves the environment as it is. Frame 0 and no loaded route are what
    // the next preload needs.
    static void fresh() {
        psx::debug::input_overrides_reset();
        psx::debug::input_update_reset();
        psx::savestate::route::observer_reset_for_tests();
        s_frame_count = 0;
    }
    // Both streams are joined into one string, because the tests here only ask whether anything at
    // all was printed.
    int preload(const std::vector<uint8_t>& bytes, std::string* printed = nullptr) {
        const auto path = dir_ / "route.bin";
        vdz_test::write_bytes(path, bytes);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int r = debug_server_preload_input_route(path.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        if (printed) *printed = out + err;
        return r;
    }
    // Without capturing the output: a death test's child may not capture it again.
    int preload_quietly(const std::vector<uint8_t>& bytes) {
        const auto path = dir_ / "route.bin";
        vdz_test::write_bytes(path, bytes);
        return debug_server_preload_input_route(path.c_str());
    }
    // One pad sample as pad-sampling code takes it: the forced word goes to the pad.
    static void sample() {
        // 0xFFFFFFFF means that nothing is forced, and the pad then keeps its state. Any other
        // value is narrowed to the 16-bit button word. Sampling also drives the replay's watchdog
        // and the opening and closing of the histogram, so tests call it once per frame.
        const uint32_t w = debug_server_get_input_override();
        if (w != 0xFFFFFFFFu) sio_set_pad_state(static_cast<uint16_t>(w));
    }
    // Creates the folder as well as naming it in the environment. Calling it again is harmless to
    // the folder, but files from an earlier preload stay there.
    fs::path capture() {
        const fs::path c = dir_ / "capture";
        fs::create_directories(c);
        setenv("PSX_INPUT_ROUTE_CAPTURE_DIR", c.c_str(), 1);
        return c;
    }
    vdz_test::TempDir dir_;
};

TEST_F(InputUpdate, FaultyClocksAndRoutesAreRefusedWithoutAMessage) {
    const std::vector<uint16_t> idle(6, 0xFFFF);
    std::vector<uint16_t> pressed = idle;
    // A cleared bit is a pressed button; 0xFFBF clears one.
    pressed[0] = 0xFFBF;
    const struct {
        const char* clock;
        const std::vector<uint16_t>* route;
    } cases[] = {
        {"0,0,0,0x1000,0,0,0,3,2,0,0", &idle},        // eleven numbers
        {"0,0,0,0x1000,0,0,0,3,2,0,0,0,0", &idle},    // thirteen
        {"0, 0,0,0x1000,0,0,0,3,2,0,0,0", &idle},     // a blank before a number
        {"0,0,0,0x1000,0,0,0,0,0,0,0,0", &idle},      // U8 = 0
        {"0,0,0,0x1000,0,0,0,60001,2,0,0,0", &idle},  // U8 = 60,001
        {"0,0,0,0x1000,0,0,0,3,4,0,0,0", &idle},      // U9 above U8
        {"1,0,0,0x1000,0,0,0,3,2,0,0,0", &idle},      // U1 odd
        {"0,0,0,0x1002,0,0,0,3,2,0,0,0", &idle},      // U4 not a multiple of 4
        {"0,0,0,0x1000,0,0,0,3,2,32,0,0", &idle},     // U10 above 31
        {"0,0,0,0x1000,0,0,0,3,2,0,0,0x100000000", &idle}, // over 32 bits
        {kClock, &pressed},                            // the first frame presses a button
    };
    // Update mode ends the process when no capture folder is set. With one present, each row can
    // be refused and return 0 as expected.
    capture();
    for (const auto& c : cases) {
        fresh();
        setenv("PSX_INPUT_UPDATE_CLOCK", c.clock, 1);
        std::string printed;
        EXPECT_EQ(preload(v1_route(*c.route), &printed), 0) << c.clock;
        // Nothing is printed, in contrast to the "input route rejected" line that a faulty route
        // file gets.
        EXPECT_EQ(printed, "") << c.clock;
        EXPECT_FALSE(psx::debug::input_route().preloaded);
        EXPECT_FALSE(psx::debug::update_mode_on());
    }
}

TEST_F(InputUpdate, DecisionFilesAreCheckedWholeBeforeTheRunStarts) {
    capture();
    setenv("PSX_INPUT_UPDATE_CLOCK", kClock, 1);
    std::string too_many = "PSX-UPDATE-DECISIONS1\n";
    for (int i = 0; i < 257; ++i) too_many += std::to_string(i) + " 0\n";
    // The valid row has strictly rising frames, both within U8 = 3, and decisions of 0 or 1. In
    // the row with 140 zeros the number is still 0; the line is 142 characters long.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"PSX-UPDATE-DECISIONS1\n1 0\n2 1\n", true},
        {"PSX-UPDATE-DECISIONS1\n2 0\n2 1\n", false},          // frames not increasing
        {"PSX-UPDATE-DECISIONS1\n1 2\n", false},               // 2 is for version 2
        {"PSX-UPDATE-DECISIONS2\n1 2\n2 3\n", false},          // 2 and 3 need the refresh guard
        {"PSX-UPDATE-DECISIONS1\n4 0\n", false},               // beyond U8
        {"PSX-UPDATE-DECISIONS1\n1 0 7\n", false},             // three numbers
        {"PSX-UPDATE-DECISIONS1\n1 " + std::string(140, '0') + "\n", false}, // over 128 bytes
        {"PSX-UPDATE-DECISIONS3\n", false},
        {too_many, false},
    };
    for (const auto& c : cases) {
        fresh();
        const fs::path file = dir_ / "decisions.txt";
        vdz_test::write_file(file, c.text);
        // The same path is rewritten for each row, and the preload reads it afresh.
        setenv("PSX_INPUT_UPDATE_DECISIONS", file.c_str(), 1);
        // A new capture folder each time: the observer creates its files exclusively.
        const fs::path c_dir = dir_ / ("capture" + std::to_string(&c - cases));
        fs::create_directories(c_dir);
        setenv("PSX_INPUT_ROUTE_CAPTURE_DIR", c_dir.c_str(), 1);
        // The route is idle and the clock is valid in every row, so the result depends on the
        // decision file alone. The label is cut to 60 characters to keep the long texts out of the
        // failure output.
        EXPECT_EQ(preload(v1_route(std::vector<uint16_t>(4, 0xFFFF))), c.ok ? 1 : 0) << c.text.substr(0, 60);
    }
}

TEST_F(InputUpdate, EveryPortOnePollIsAnsweredAndLoggedUntilTheWatchdogEndsTheRun) {
    const fs::path out = capture();
    setenv("PSX_INPUT_UPDATE_CLOCK", kClock, 1);
    // The block runs in a child process, whose files remain for the parent to read while its
    // memory does not. Each setup failure has its own exit code, so only the replay's own end
    // gives 4. The guest polls in frame 0; the loop samples frames 1 and 2 and leaves the counter
    // at 3, and the next sample exceeds U9 = 2 with nothing accepted.
    EXPECT_EXIT(
        {
            CPUState ctx;
            vdz_test::reset_machine(&ctx);
            memcard_init(dir_.path().c_str());
            sio_init();
            sio_set_pad_connected(0, 1);
            sio_set_pad_state(0xB7E3); // the player's own buttons, which the replay replaces
            if (preload_quietly(v1_route({0xFFFF, 0xFFFF, 0xFFBF, 0xFFFF})) != 1) std::_Exit(10);
            sample();
            vdz_test::LoadedExe exe;
            if (!vdz_test::load_psx_exe(VDZ_GUEST_DIR "/sio_pad_card.exe", &exe).empty()) std::_Exit(12);
            vdz_test::run_guest(&ctx, exe.entry);
            // 41 5A, then the replay's 0xFFFF in place of the pad's 0xB7E3.
            if (psx_read_word(GUEST_OUT_ADDR) != 0xFFFF5A41u) std::_Exit(13);
            for (s_frame_count = 1; s_frame_count <= 2; ++s_frame_count) sample();
            sample(); // frame 3: beyond U9
            std::_Exit(14);
        },
        ::testing::ExitedWithCode(4), "accepted-update replay failed: accepted-update watchdog\n");
    const std::vector<std::string> log = vdz_test::read_lines(out / "update-clock.jsonl");
    // One poll and one failure. The samples taken by the test itself leave no line, because only
    // polls are logged.
    ASSERT_EQ(log.size(), 2u);
    // 65535 is 0xFFFF, the word given to the guest, and not the 0xB7E3 that was set on the pad.
    EXPECT_EQ(log[0], "{\"kind\":\"poll\",\"frame\":0,\"accepted\":0,\"gate\":0,\"word\":65535}");
    EXPECT_EQ(log[1], "{\"kind\":\"failure\",\"frame\":3,\"accepted\":0,\"reason\":\"accepted-update watchdog\"}");
    EXPECT_TRUE(fs::exists(out / "update-failure-access.jsonl"));
}

TEST_F(InputUpdate, ANonDigitalPollAndAMissingCaptureFolderEndTheRun) {
    const fs::path out = capture();
    setenv("PSX_INPUT_UPDATE_CLOCK", kClock, 1);
    // In update mode a poll of port 1 still returns the caller's word. The same third argument of
    // 1 on port 0 ends the process inside the call, so code 12 would show that the call had
    // returned.
    EXPECT_EXIT(
        {
            if (preload_quietly(v1_route({0xFFFF, 0xFFFF})) != 1) std::_Exit(10);
            if (debug_server_update_poll(1, 0x1234, 1) != 0x1234) std::_Exit(11); // another port: untouched
            debug_server_update_poll(0, 0xFFFF, 1);
            std::_Exit(12);
        },
        ::testing::ExitedWithCode(4), "accepted-update replay failed: non-digital P1 poll\n");
    // The single line also shows that the poll of the other port was not logged.
    EXPECT_EQ(vdz_test::read_lines(out / "update-clock.jsonl"),
              std::vector<std::string>{
                  "{\"kind\":\"failure\",\"frame\":0,\"accepted\":0,\"reason\":\"non-digital P1 poll\"}"});
    // Update mode writes into the capture folder: without one the run ends with status 3.
    unsetenv("PSX_INPUT_ROUTE_CAPTURE_DIR");
    // This child starts without a route, since the earlier preload happened in another process.
    // The preload ends it directly; code 12 would mean that it had returned.
    EXPECT_EXIT(
        {
            preload_quietly(v1_route({0xFFFF, 0xFFFF}));
            std::_Exit(12);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(InputUpdate, APreloadRefusedAfterTheClockLeavesThePollsToThePad) {
    capture();
    setenv("PSX_INPUT_UPDATE_CLOCK", kClock, 1);
    // The clock is valid, but a window of eleven frames is refused, so the preload fails after the
    // clock has been accepted. The checks below make sure that the accepted clock does not stay
    // behind on its own.
    setenv("PSX_INPUT_HISTOGRAM_RANGE", "10,20", 1);
    EXPECT_EQ(preload(v1_route({0xFFFF, 0xFFFF})), 0);
    EXPECT_FALSE(psx::debug::update_mode_on());
    // The word comes back unchanged although the clock variable is still set: the polls follow the
    // state of the loaded route and not the environment.
    EXPECT_EQ(debug_server_update_poll(0, 0x1234, 0), 0x1234);
}

TEST_F(InputUpdate, HistogramRangesAndSitesAreChecked) {
    // The accepted range of 5 to 12 reaches past the two-frame route, so the route's length sets
    // no limit. It spans eight frames, whereas 10 to 20 spans eleven. Sites need a range beside
    // them; they are eight hex digits in either case, separated by commas, multiples of 4 and
    // without repeats.
    const struct {
        const char* range;
        const char* sites;
        int ok;
    } cases[] = {
        {"10,20", nullptr, 0}, {"5,4", nullptr, 0},       {"59999,60001", nullptr, 0}, {"5,5x", nullptr, 0},
        {" 5,5", nullptr, 0},  {nullptr, "80010000", 0},  {"5,5", "8001000", 0},      {"5,5", "80010002", 0},
        {"5,5", "80010000,80010000", 0}, {"5,5", "80010000;80010004", 0}, {"5,12", "8001000C,80010abc", 1},
    };
    for (const auto& c : cases) {
        fresh();
        c.range ? setenv("PSX_INPUT_HISTOGRAM_RANGE", c.range, 1) : unsetenv("PSX_INPUT_HISTOGRAM_RANGE");
        c.sites ? setenv("PSX_INPUT_HISTOGRAM_SITES", c.sites, 1) : unsetenv("PSX_INPUT_HISTOGRAM_SITES");
        std::string printed;
        // No capture folder is set, and the accepted row still returns 1. Its window starts at
        // frame 5, which this test never reaches.
        EXPECT_EQ(preload(v1_route({0xFFFF, 0xFFFF}), &printed), c.ok) << (c.range ? c.range : "-");
        if (!c.ok) {
            EXPECT_EQ(printed, "");
        }
    }
}

TEST_F(InputUpdate, OneFrameOfFetchesIsWrittenAsItsFiles) {
    const fs::path out = capture();
    // Both ends belong to the window, so "5,5" covers one whole frame.
    setenv("PSX_INPUT_HISTOGRAM_RANGE", "5,5", 1);
    setenv("PSX_INPUT_HISTOGRAM_SITES", "80010008", 1);
    sio_init();
    sio_set_pad_connected(0, 1);
    ASSERT_EQ(preload(v1_route(std::vector<uint16_t>(10, 0xFFFF))), 1);
    // Samples frames 0 to 4 and leaves the counter at 5 with that frame not yet sampled. The
    // window must still be closed at this point.
    for (; s_frame_count < 5; ++s_frame_count) sample();
    EXPECT_FALSE(psx::debug::histogram_active());
    sample(); // frame 5 opens the histogram
    ASSERT_TRUE(psx::debug::histogram_active());
    // Code that fetches instructions sees the window through this pointer and the flag below. The
    // pointer must be set before the loop calls through it.
    ASSERT_NE(g_input_instruction_histogram_callback, nullptr);
    EXPECT_EQ(g_input_instruction_histogram_active, 1);
    // Numbered from 0, the fetches are 80010000 at 0 and 3, 80010004 at 1, and 80010008 at 2 and
    // 4. The counts and sequences expected below follow from this order.
    for (uint32_t pc : {0x80010000u, 0x80010004u, 0x80010008u, 0x80010000u, 0x80010008u})
        g_input_instruction_histogram_callback(pc);
    ++s_frame_count;
    // The files are written when the first sample after the window closes it, so they cannot be
    // read before this call.
    sample(); // frame 6 closes it
    EXPECT_FALSE(psx::debug::histogram_active());
    EXPECT_EQ(g_input_instruction_histogram_active, 0);

    const std::vector<std::string> rows = vdz_test::read_lines(out / "instructions-000005.tsv");
    // Two heading lines and one row for each of the three addresses.
    ASSERT_EQ(rows.size(), 5u);
    // rfind with position 0 tests only the start of the line, so the cycle number after it may
    // vary.
    EXPECT_EQ(rows[0].rfind("# retained=5 dropped=0 start_cycle=", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1], "pc\tcount");
    std::vector<std::string> counted(rows.begin() + 2, rows.end());
    // The rows are sorted before the comparison, so the test does not depend on the order in which
    // the file lists the addresses.
    std::sort(counted.begin(), counted.end());
    EXPECT_EQ(counted, (std::vector<std::string>{"80010000\t2", "80010004\t1", "80010008\t2"}));
    const std::vector<std::string> first = vdz_test::read_lines(out / "instruction-first-000005.tsv");
    // One row per address again, however often it was fetched.
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[1], "pc\tfirst_sequence\tfirst_cycle\teffective_cycle\tcache_tag\tcache_active");
    const std::vector<std::string> sites = vdz_test::read_lines(out / "instruction-sites-000005.tsv");
    // The site file has a row for each fetch of a selected address and not one per address: two
    // headings and two rows.
    ASSERT_EQ(sites.size(), 4u) << "two fetches of the selected counter";
    EXPECT_EQ(sites[0].rfind("# selected cache-fetch sites; retained=2 dropped=0;", 0), 0u) << sites[0];
    EXPECT_EQ(sites[2].rfind("80010008\t2\t", 0), 0u) << "its sequence is the fetches counted before it";
    EXPECT_EQ(sites[3].rfind("80010008\t4\t", 0), 0u);
    EXPECT_EQ(vdz_test::read_lines(out / "instruction-context-000005.tsv").size(), 4u);
    EXPECT_TRUE(fs::exists(out / "dma-at-000005.json"));
    // No guest program ran in this test, and the SIO list is written as an empty array rather than
    // left out.
    EXPECT_EQ(vdz_test::read_file(out / "sio-at-000005.json"), "[]");
    EXPECT_FALSE(fs::exists(out / "instructions-000006.tsv")) << "the window is one frame";
}

TEST_F(InputUpdate, TheMillionAndFirstFetchIsDropped) {
    capture();
    setenv("PSX_INPUT_HISTOGRAM_RANGE", "0,0", 1);
    ASSERT_EQ(preload(v1_route({0xFFFF, 0xFFFF})), 1);
    ASSERT_TRUE(psx::debug::histogram_active()) << "a window from frame 0 opens at the preload";
    // The mask walks through 1,024 addresses, 0x80010000 to 0x80010FFC in steps of 4. Many fetches
    // thus share few counters, and the limit is reached by fetches and not by distinct addresses.
    for (uint32_t i = 0; i < 1000000; ++i) input_instruction_histogram_record(0x80010000u + 4 * (i & 1023));
    EXPECT_EQ(psx::debug::histogram_observations(), 1000000u);
    EXPECT_EQ(psx::debug::histogram_dropped(), 0u);
    // This address already has a counter, yet the fetch is dropped all the same. It raises the
    // dropped count and leaves the observations at the limit.
    input_instruction_histogram_record(0x80010000u);
    EXPECT_EQ(psx::debug::histogram_dropped(), 1u);
    EXPECT_EQ(psx::debug::histogram_observations(), 1000000u);
}

TEST_F(InputUpdate, AHistogramOpenAtExitIsWrittenAsPartial) {
    const fs::path out = capture();
    // The child never samples beyond frame 3, so nothing closes the window in the usual way.
    setenv("PSX_INPUT_HISTOGRAM_RANGE", "0,3", 1);
    // The child leaves through std::exit, which runs the registered exit handlers; std::_Exit,
    // used for the failure code, skips them and would leave no files from such a handler.
    EXPECT_EXIT(
        {
            if (preload_quietly(v1_route({0xFFFF, 0xFFFF})) != 1) std::_Exit(10);
            input_instruction_histogram_record(0x80010000u);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The prefix keeps an unfinished window apart from a complete one; the number is the window's
    // first frame.
    const std::vector<std::string> rows = vdz_test::read_lines(out / "partial-instructions-000000.tsv");
    // Two heading lines and the single address recorded.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], "80010000\t1");
    EXPECT_TRUE(fs::exists(out / "partial-sio-at-000000.json"));
}

} // namespace
