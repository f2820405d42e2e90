// The debug override store and the routes as pad-sampling code outside the runtime meets
// them through the exported getters: overrides with hold counts, route files preloaded at
// power-on (built here byte by byte from the documented layouts), their refusals, the
// DualShock sample and the seek.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "debug/input/input_overrides.h"
#include "debug/input/input_update.h"
#include "devices/sio/sio.h"
#include "machine/seams/frontend.h"
#include "savestate/routes/route_observer.h"
#include "support/temp_dir.h"

namespace {

// Low byte first, whatever the host's own byte order: 0x00000102 is appended as 02 01 00 00.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Always 24 bytes: the magic at 0, then version at 8, record size at 12, frame count at 16 and a
// zero word at 20. The tests below patch bytes by these offsets. Eight bytes are copied from
// magic, so a seven-letter literal supplies its terminating zero as the eighth; a shorter one
// would be read past its end.
std::vector<uint8_t> header(const char* magic, uint32_t version, uint32_t record, uint32_t frames) {
    std::vector<uint8_t> b(magic, magic + 8);
    put32(b, version);
    put32(b, record);
    put32(b, frames);
    put32(b, 0);
    return b;
}

// A PSXRTI1 file: one 8-byte record (sequence, word, two zero bytes) per word.
std::vector<uint8_t> v1_route(const std::vector<uint16_t>& words, uint32_t frames_field) {
    // The frame count comes from the caller and not from words, so a header can disagree with the
    // records that follow it.
    std::vector<uint8_t> b = header("PSXRTI1", 1, 8, frames_field);
    uint32_t seq = 0;
    for (uint16_t w : words) {
        // Sequence numbers start at 1, since seq is raised before it is written.
        put32(b, ++seq);
        b.push_back(static_cast<uint8_t>(w));
        b.push_back(static_cast<uint8_t>(w >> 8));
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}
std::vector<uint8_t> v1_route(const std::vector<uint16_t>& words) {
    return v1_route(words, static_cast<uint32_t>(words.size()));
}

// In the file a record takes 12 bytes: sequence at 0, word at 4, the four sticks at 6 to 9, analog
// at 10 and a zero at 11. The struct is written out field by field, so its padding in memory does
// not matter.
struct DsRecord {
    uint16_t word;
    uint8_t sticks[4];
    uint8_t analog;
};
std::vector<uint8_t> v2_route(const std::vector<DsRecord>& records) {
    std::vector<uint8_t> b = header("PSXRTI2", 2, 12, static_cast<uint32_t>(records.size()));
    uint32_t seq = 0;
    for (const DsRecord& r : records) {
        put32(b, ++seq);
        b.push_back(static_cast<uint8_t>(r.word));
        b.push_back(static_cast<uint8_t>(r.word >> 8));
        for (uint8_t s : r.sticks) b.push_back(s);
        b.push_back(r.analog);
        b.push_back(0);
    }
    return b;
}

// The overrides, the route, the update state and the frame counter are shared by the whole
// process, so the fixture clears them both before and after each test.
class DebugInput : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }
    void TearDown() override {
        fresh();
        // The environment outlives a test too. A variable left set here would change how a later
        // preload judges its route.
        for (const char* v : {"PSX_INPUT_ROUTE_PAD_ACK_MODEL", "PSX_INPUT_ROUTE_MODE_MODEL", "PSX_INPUT_UPDATE_CLOCK"})
            unsetenv(v);
    }
    // Needed before every further preload within one test, because a preload is refused while a
    // route is loaded or the frame counter is not 0. The environment is not touched, so loops over
    // cases must set or unset their own variables.
    static void fresh() {
        psx::debug::input_overrides_reset();
        psx::debug::input_update_reset();
        psx::savestate::route::observer_reset_for_tests();
        s_frame_count = 0;
    }
    // Preloads bytes; the result, with what went to standard output and error.
    int preload(const std::vector<uint8_t>& bytes, std::string* out = nullptr, std::string* err = nullptr) {
        const auto path = dir_ / "route.bin";
        vdz_test::write_bytes(path, bytes);
        // Googletest allows one capture per stream at a time, so a caller must not have its own
        // open. Both captures are fetched below even when out and err are null, which closes them
        // for the next call.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int r = debug_server_preload_input_route(path.c_str());
        const std::string o = testing::internal::GetCapturedStdout(), e = testing::internal::GetCapturedStderr();
        if (out) *out = o;
        if (err) *err = e;
        return r;
    }
    vdz_test::TempDir dir_;
};

TEST_F(DebugInput, ADigitalRouteRunsLengthEncodedAndThenReleasesEverything) {
    std::string out;
    // Equal neighbouring words fold into one step: 0xFFFF twice, then 0xFFBF once, so three frames
    // make two steps.
    ASSERT_EQ(preload(v1_route({0xFFFF, 0xFFFF, 0xFFBF}), &out), 1);
    EXPECT_EQ(out, "input_route_preloaded: start_frame=0 frames=3 steps=2\n");
    ASSERT_EQ(psx::debug::input_route().steps, 2u);
    EXPECT_EQ(psx::debug::input_route_steps()[0].count, 2u);
    EXPECT_EQ(psx::debug::input_route_steps()[1].count, 1u);
    // The last two samples lie beyond the three frames. They read 0xFFFF, every button released,
    // which still forces the pad; 0xFFFFFFFF would mean that nothing is forced.
    for (uint32_t expected : {0xFFFFu, 0xFFFFu, 0xFFBFu, 0xFFFFu, 0xFFFFu}) {
        EXPECT_EQ(debug_server_get_input_override(), expected);
        ++s_frame_count;
    }
    // The two samples taken after the end are counted as well, hence 5 and not 3.
    EXPECT_EQ(debug_server_input_route_consumed(), 5u);
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xFFFFFFFFu) << "a one-pad route leaves port 2 alone";
    uint16_t p2 = 0;
    EXPECT_EQ(debug_server_route_port2(&p2), 0);
}

TEST_F(DebugInput, BadRouteFilesAreRefusedByNameAndLeaveNoRoute) {
    // Two records make 24 + 2 x 8 = 40 bytes; the added one is the 41st.
    std::vector<uint8_t> trailing = v1_route({0xFFFF, 0xFFFE});
    trailing.push_back(0);
    std::vector<uint8_t> bad_seq = v1_route({0xFFFF, 0xFFFE});
    // The low byte of the second record's sequence number: 24 bytes of header plus one 8-byte
    // record. It reads 7 where 2 is due.
    bad_seq[24 + 8] = 7;
    std::vector<uint8_t> short_rec = v1_route({0xFFFF, 0xFFFE});
    // 37 bytes remain, so the second record has only 5 of its 8.
    short_rec.resize(short_rec.size() - 3);
    std::vector<uint8_t> identity = v1_route({0xFFFF});
    // Byte 12 is the low byte of the record size. A PSXRTI1 header with 12-byte records
    // contradicts itself, although 12 is the right size for PSXRTI2.
    identity[12] = 12;
    std::vector<uint8_t> short_header = v1_route({0xFFFF});
    short_header.resize(20);
    // The row with 1,000,001 frames holds a single record, yet its reason is the count and not a
    // short record: the header field is judged before the records are read.
    const struct {
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {trailing, "trailing bytes/read error"},
        {v1_route({}, 0), "frame count"},
        {v1_route({0xFFFF}, 1000001), "frame count"},
        {bad_seq, "record sequence/reserved"},
        {short_rec, "short record"},
        {identity, "header identity"},
        {short_header, "short header"},
    };
    for (const auto& c : cases) {
        fresh();
        std::string out, err;
        EXPECT_EQ(preload(c.bytes, &out, &err), 0) << c.reason;
        EXPECT_EQ(err, std::string("input route rejected: ") + c.reason + "\n");
        EXPECT_EQ(out, "");
        EXPECT_FALSE(psx::debug::input_route().preloaded);
        EXPECT_EQ(psx::debug::input_route().steps, 0u);
        // A refused file must not force anything, not even released buttons, so the getter answers
        // "no override".
        EXPECT_EQ(debug_server_get_input_override(), 0xFFFFFFFFu);
    }
}

TEST_F(DebugInput, PSXRTI3RoutesGoThroughTheRouteSessionsReaders) {
    // Without an admitted PSXRTI3 route the session's readers refuse; the record size
    // picks the digital or the DualShock path, which the ACK profile shows.
    const struct {
        uint32_t record;
        const char* ack;
        const char* reason;
    } cases[] = {
        {8, "nymashock-2.8-gamepad", "PSXRTI3 route was not admitted"},
        {12, nullptr, "PSXRTI3 route was not admitted"},
        {12, "nymashock-2.8-gamepad", "2.8 plain-gamepad ACK profile cannot qualify a DualShock route"},
    };
    for (const auto& c : cases) {
        fresh();
        c.ack ? setenv("PSX_INPUT_ROUTE_PAD_ACK_MODEL", c.ack, 1) : unsetenv("PSX_INPUT_ROUTE_PAD_ACK_MODEL");
        // The header promises one record but only four zero bytes follow it. The expected reasons
        // speak of admission or the ACK profile, so neither check waits for a complete record.
        std::vector<uint8_t> b = header("PSXRTI3", 3, c.record, 1);
        put32(b, 0);
        std::string err;
        EXPECT_EQ(preload(b, nullptr, &err), 0);
        EXPECT_EQ(err, std::string("input route rejected: ") + c.reason + "\n") << c.record;
    }
}

TEST_F(DebugInput, APreloadOnlyHappensAtPowerOn) {
    // Any frame but 0 is too late. This refusal returns 0 without a message, unlike that of a
    // faulty file.
    s_frame_count = 1;
    std::string out, err;
    EXPECT_EQ(preload(v1_route({0xFFFE}), &out, &err), 0);
    EXPECT_EQ(out + err, "");
    EXPECT_FALSE(psx::debug::input_route().preloaded);
    s_frame_count = 0;
    ASSERT_EQ(preload(v1_route({0xFFFE})), 1);
    // The second file is sound, but it may not replace the first: the sample below still reads
    // 0xFFFE and not 0xFFFD.
    EXPECT_EQ(preload(v1_route({0xFFFD})), 0) << "a route is already loaded";
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFEu);
}

TEST_F(DebugInput, AHeldOverrideLapsesAfterItsSamples) {
    // The store is written directly here; the getters called below use up the hold count, so each
    // call matters and an extra one would shift the results.
    psx::debug::InputOverrides& o = psx::debug::input_overrides_mut();
    o.buttons = 0xFFEF;
    // Two samples see the word, and the third finds the count used up and reports no override.
    o.hold = 2;
    EXPECT_EQ(debug_server_get_input_override(), 0xFFEFu);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFEFu);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFFFFFFu);
    o.buttons_p2 = 0x1FFEF; // port 2 keeps the low 16 bits
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xFFEFu);
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xFFEFu) << "no hold count: held until changed";
    EXPECT_EQ(debug_server_get_pad_connected_override(0), -1);
    // Only 0 and 1 are ports. An index beyond them gives the same -1 as a port without an
    // override.
    EXPECT_EQ(debug_server_get_pad_connected_override(2), -1);
    // 0 is an override in its own right, a pad forced to be absent, and must stay distinct from
    // the -1 of an unset port.
    o.connected[1] = 0;
    EXPECT_EQ(debug_server_get_pad_connected_override(1), 0);
    EXPECT_EQ(debug_server_get_pad_connected_override(2), -1);
    uint32_t axes = 0;
    EXPECT_EQ(debug_server_get_axis_override(&axes), 0);
    // The cold boot with argument 1 puts all four axis bytes at 0x80 and the pad type at 1. Before
    // it, the axis getter returned 0.
    psx::debug::input_overrides_cold_boot(1);
    ASSERT_EQ(debug_server_get_axis_override(&axes), 1);
    EXPECT_EQ(axes, 0x80808080u);
    EXPECT_EQ(debug_server_get_pad_type_override(), 1);
    int lt = 7, rt = 7;
    EXPECT_EQ(debug_server_get_trigger_override(&lt, &rt), 0);
    EXPECT_EQ(lt, 7) << "nothing written without the override";
    EXPECT_EQ(debug_server_get_host_pad(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(DebugInput, SeekingLandsInsideTheStepThatHoldsTheFrame) {
    // Four frames of 0xFFFF and six of 0xFFFE give step 0 for frames 0 to 3 and step 1 for frames
    // 4 to 9.
    std::vector<uint16_t> words(4, 0xFFFF);
    words.insert(words.end(), 6, 0xFFFE);
    ASSERT_EQ(preload(v1_route(words)), 1);
    // Frame 5 is the second frame of step 1, so one of its six is already spent and five remain.
    // The consumed count moves to 5 as if the frames had been sampled.
    ASSERT_EQ(debug_server_seek_input_route(5), 1);
    EXPECT_EQ(psx::debug::input_route().index, 1u);
    EXPECT_EQ(psx::debug::input_route().remaining, 5u);
    EXPECT_EQ(debug_server_input_route_consumed(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(debug_server_get_input_override(), 0xFFFEu) << i;
    // The sixth sample after the seek passes frame 9 and gets the released word. That also ends
    // the route, which is why the next seek is refused.
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFFu);
    EXPECT_EQ(debug_server_seek_input_route(3), 0) << "the route has run out";
    fresh();
    ASSERT_EQ(preload(v1_route(words)), 1);
    // Frame 10 is 4 + 6, just past the end. The seek itself succeeds, but index then equals the
    // number of steps and no step is active.
    ASSERT_EQ(debug_server_seek_input_route(10), 1);
    EXPECT_FALSE(psx::debug::input_route().active) << "past the last step";
    EXPECT_EQ(psx::debug::input_route().index, 2u);
}

TEST_F(DebugInput, DualShockAxisBytesAreWidenedToTheSixteenBitScale) {
    // (v x 65,280 + 32,767) / 65,535, worked by hand.
    const struct {
        uint8_t in, out;
    } cases[] = {{0, 0}, {1, 1}, {127, 127}, {128, 128}, {200, 199}, {254, 253}, {255, 254}};
    for (const auto& c : cases) {
        EXPECT_EQ(psx::debug::dualshock_axis_byte(c.in, false), c.out) << int(c.in);
        // With the second argument true the byte passes through unchanged.
        EXPECT_EQ(psx::debug::dualshock_axis_byte(c.in, true), c.in);
    }
}

TEST_F(DebugInput, ADualShockRouteDrivesPortOneWithItsSticks) {
    // The SIO must be set up before the preload, because the pad state read back below is checked
    // after it.
    sio_init();
    std::string out;
    EXPECT_EQ(debug_server_apply_dualshock_input(0xFFFF), 0) << "no DualShock route yet";
    // The two records differ, so each becomes its own step.
    ASSERT_EQ(preload(v2_route({{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0}, {0xBFFF, {0, 128, 255, 128}, 0}}), &out), 1);
    EXPECT_EQ(out, "input_route_preloaded: start_frame=0 frames=2 steps=2 format=PSXRTI2 physical_analog=neutral_only\n");
    EXPECT_EQ(sio_get_pad_connected(0), 1);
    EXPECT_EQ(sio_get_pad_config_capable(0), 1);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFFu);
    EXPECT_EQ(debug_server_get_input_override(), 0xBFFFu);
    // The buttons come from the argument, but the sticks come from the route. Both samples above
    // must be taken first, so that the second record is the current one when its sticks are
    // applied.
    ASSERT_EQ(debug_server_apply_dualshock_input(0xBFFF), 1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xBFFF);
    uint8_t sticks[4];
    sio_get_pad_sticks(0, sticks);
    // File bytes s0..s3 = 0, 128, 255, 128 widen to 0, 128, 254, 128 and reach the pad as
    // (s1, s0, s3, s2).
    EXPECT_EQ(sticks[0], 128);
    EXPECT_EQ(sticks[1], 0);
    EXPECT_EQ(sticks[2], 128);
    EXPECT_EQ(sticks[3], 254);
}

TEST_F(DebugInput, DualShockRoutesAreRefusedInTheirOrder) {
    const std::vector<uint8_t> good = v2_route({{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0}});
    std::vector<uint8_t> broken = good;
    // Byte 10 of the first record, after the 24-byte header.
    broken[24 + 10] = 2; // Analog byte above 1
    const std::vector<uint8_t> analog = v2_route({{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 1}});
    const std::string plain = "2.8 plain-gamepad ACK profile cannot qualify a DualShock route";
    // Rows with two causes fix the order of the checks: the ACK profile comes before the clock and
    // the records, and the clock before the records. The bytes are held by pointer, so the three
    // routes above must outlive the table.
    const struct {
        const std::vector<uint8_t>* bytes;
        const char* ack;
        const char* mode;
        const char* clock;
        std::string reason;
    } cases[] = {
        {&good, "nymashock-2.8-gamepad", nullptr, nullptr, plain},
        {&broken, "nymashock-2.8-gamepad", nullptr, nullptr, plain},
        {&good, "nymashock-2.8-gamepad", nullptr, "1,2", plain},
        {&good, "octoshock-2.2.2-digital", nullptr, nullptr,
         "digital Octoshock ACK profile cannot qualify a Nymashock DualShock"},
        {&broken, nullptr, nullptr, nullptr, "record sequence/button/reserved"},
        {&broken, nullptr, nullptr, "1,2", "DualShock does not admit input retiming"},
        {&analog, nullptr, nullptr, nullptr, "physical Analog press is not qualified"},
        {&analog, nullptr, "octoshock-1.0", nullptr, "physical Analog press is not qualified"},
    };
    for (const auto& c : cases) {
        fresh();
        // A null value removes the variable, so that no row inherits a setting from the one
        // before.
        const auto set = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
        set("PSX_INPUT_ROUTE_PAD_ACK_MODEL", c.ack);
        set("PSX_INPUT_ROUTE_MODE_MODEL", c.mode);
        set("PSX_INPUT_UPDATE_CLOCK", c.clock);
        std::string err;
        EXPECT_EQ(preload(*c.bytes, nullptr, &err), 0) << c.reason;
        EXPECT_EQ(err, "input route rejected: " + c.reason + "\n");
        EXPECT_FALSE(psx::debug::input_route().preloaded);
    }
    fresh();
    // The same analog bytes were refused in the loop without a mode model and with
    // "octoshock-1.0"; this model's name alone makes the difference.
    setenv("PSX_INPUT_ROUTE_MODE_MODEL", "nymashock-1.29.0", 1);
    unsetenv("PSX_INPUT_ROUTE_PAD_ACK_MODEL");
    unsetenv("PSX_INPUT_UPDATE_CLOCK");
    EXPECT_EQ(preload(analog), 1) << "a qualified mode model admits the Analog press";
}

} // namespace
