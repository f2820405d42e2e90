// The input route session in this process: what admission refuses and installs, what the
// serial port receives during and after playback, identity verification's lines, the
// markers against checkpoints, console events on the drive with their receipts, and the
// session's save-state checkpoints.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "devices/cdrom/cdrom.h"
#include "devices/sio/sio.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/checksums.h"
#include "machine/memory/bus.h"
#include "python_hashlib.h"
#include "route_file_writer.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/routes/route_observer.h"
#include "savestate/routes/route_session_state.h"
#include "savestate/slots/savestate_setup.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace route_test;

// All 16 bits set is the idle word, because a button reads 0 while pressed; 0xFFFF with 0x4000
// taken out gives 0xBFFF.
constexpr uint16_t kCross = 0xBFFF; // active-low: bit 14 clear

// The payload opens with the device count and three zero bytes, then holds one device byte per
// port. For {1, 1} that is 02 00 00 00 01 01, wrapped as entry 0x201.
Bytes port_layout(std::initializer_list<uint8_t> devices) {
    Bytes p{uint8_t(devices.size()), 0, 0, 0};
    p.insert(p.end(), devices.begin(), devices.end());
    return entry(0x201, p);
}

// Each record takes 12 bytes: a 32-bit sequence number, the 16-bit button word, four stick bytes,
// the Analog press byte and a zero. This is the 12 that callers pass as the record size, so the
// two must change together.
Bytes dualshock_records(const std::vector<std::pair<uint16_t, std::array<uint8_t, 5>>>& recs) {
    Bytes b;
    uint32_t seq = 0;
    for (const auto& [buttons, s] : recs) {
        // The increment comes first, so the records are numbered from 1 and not from 0.
        put32(b, ++seq);
        put16(b, buttons);
        for (int i = 0; i < 4; ++i) b.push_back(s[i]);
        b.push_back(s[4]);
        b.push_back(0);
    }
    return b;
}

// After a 32-bit count, each event takes 8 bytes: the frame in 32 bits, kind and disc in one byte
// each, and 16 zero bits. The kind and disc arrive as 32-bit values and are cut to their low byte.
Bytes console_events(const std::vector<std::array<uint32_t, 3>>& events) { // frame, kind, disc
    Bytes p;
    put32(p, uint32_t(events.size()));
    for (const auto& e : events) {
        put32(p, e[0]);
        p.push_back(uint8_t(e[1]));
        p.push_back(uint8_t(e[2]));
        put16(p, 0);
    }
    return entry(0x202, p);
}

// After a 32-bit count, each disc takes 36 bytes: the kind padded to four, then the 32 digest
// bytes. The text must hold at least 64 hex digits; on a shorter one substr or stoi throws, which
// ends the test.
Bytes disc_set(const std::vector<std::pair<uint8_t, std::string>>& discs) { // kind, hex digest
    Bytes p;
    put32(p, uint32_t(discs.size()));
    for (const auto& [kind, hex] : discs) {
        p.insert(p.end(), {kind, 0, 0, 0});
        // Two hex digits make one byte, so 64 digits in steps of 2 give 32 bytes.
        for (size_t i = 0; i < 64; i += 2) p.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return entry(0x203, p);
}

// The payload has a fixed size: 16 bytes of frame, zero and cycle, 32 digest bytes and 512 page
// hashes of 8 bytes, 4144 in all. The 512 pages of 4 KiB cover the 2 MiB of RAM that the digest is
// taken over.
Bytes checkpoint(uint32_t frame, uint64_t cycle, const std::string& sha_hex, uint64_t page_hash) {
    Bytes p;
    put32(p, frame);
    put32(p, 0);
    // The 64-bit cycle goes out as two 32-bit words, low word first; the page hashes below follow
    // the same order.
    put32(p, uint32_t(cycle));
    put32(p, uint32_t(cycle >> 32));
    for (size_t i = 0; i < 64; i += 2) p.push_back(uint8_t(std::stoi(sha_hex.substr(i, 2), nullptr, 16)));
    // One hash fills all 512 slots, so a real page agrees with its slot only if its content hashes
    // to the same value as the page the caller chose.
    for (int i = 0; i < 512; ++i) {
        put32(p, uint32_t(page_hash));
        put32(p, uint32_t(page_hash >> 32));
    }
    return entry(0x80000111u, p);
}

// The route session is state of the whole process, so it is reset both before and after each test.
// Without that, a route left armed by one test would make the next admission fail as already
// armed.
class RouteSession : public ::testing::Test {
  protected:
    vdz_test::TempDir dir;
    app_test::ScopedEnv env;
    void SetUp() override {
        psx::savestate::route::reset_session();
        // These variables steer admission, playback or the markers, so values inherited from the
        // shell that runs the tests would change the expected lines.
        for (const char* n : {"PSX_INPUT_ROUTE_CAPTURE_DIR", "PSX_INPUT_ROUTE_MODE_MODEL", "PSX_INPUT_ROUTE_AXIS_MODEL",
                              "PSX_INPUT_ROUTE_EXIT_AFTER_MARKERS", "PSX_INPUT_ROUTE_FULL_AUDIT",
                              "PSX_INPUT_ROUTE_TRACE", "PSX_INPUT_ROUTE_WATCH_U16"})
            env.unset(n);
        sio_init();
    }
    // The observer has a reset of its own beside the session's. A test that started a capture
    // needs both, or its capture could reach into the next test.
    void TearDown() override {
        psx::savestate::route::reset_session();
        psx::savestate::route::observer_reset_for_tests();
    }

    // Returns the full path as text, because the refusal lines quote the path and are compared
    // whole.
    std::string write(const std::string& name, const Bytes& bytes) {
        const fs::path p = dir / name;
        vdz_test::write_bytes(p, bytes);
        return p.string();
    }
    // Admits the route; the refusal or progress lines it printed.
    struct Admission {
        int ok;
        std::string out, err;
    };
    // Both streams are captured around this one call, so the texts hold what admission printed and
    // nothing from earlier steps. The braces evaluate their items left to right, and each capture
    // is ended here even when the route is refused.
    static Admission admit(const std::string& path) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int ok = input_route_session_admit(path.c_str());
        Admission a{ok, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
        return a;
    }
    // Builds the complete line with its line feed. Tests compare for equality, so extra output on
    // the error stream fails them too.
    static std::string refusal(const std::string& reason, const std::string& path) {
        return "input route rejected: " + reason + " (" + path + ")\n";
    }
};

TEST_F(RouteSession, AdmissionRefusesWithItsReasonAndLeavesNothingArmed) {
    // Written before the bad routes but admitted only after them, to show that the refusals leave
    // nothing behind that blocks a good one.
    const std::string one_step = write("ok.route", v1_v2("PSXRTI1", 1, 8, 1, digital_records(1, [](uint32_t) {
                                                              return uint16_t(0xFFFF);
                                                          })));
    // Each route breaks one step of admission. The v1_bad route is given a step count of 2 with a
    // single record behind it, hence the short record. The first event route has neither executor
    // nor roster and is refused for the executor, so that check comes before the roster's.
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"empty.route", {}, "short header"},
        {"four.route", Bytes{'P', 'S', 'X', 'R'}, "short header"},
        {"v4.route", v1_v2("PSXRTI4", 4, 8, 1, digital_records(1, [](uint32_t) { return uint16_t(0xFFFF); })),
         "unsupported route format"},
        {"v1_bad.route", v1_v2("PSXRTI1", 1, 8, 2, digital_records(1, [](uint32_t) { return uint16_t(0xFFFF); })),
         "short record"},
        {"events_without_executor.route",
         v3(8, 5, cat({console_events({{1, 2, 0}}), disc_set({{2, std::string(64, '0')}})}),
            digital_records(5, [](uint32_t) { return uint16_t(0xFFFF); })),
         "console event executor not configured"},
        {"disc_set_without_roster.route",
         v3(8, 5, disc_set({{2, std::string(64, '0')}}), digital_records(5, [](uint32_t) { return uint16_t(0xFFFF); })),
         "console event disc roster count"},
    };
    // Beyond the reason, each refusal must leave the session unarmed. The override then answers
    // -1, which tells the caller that no route supplies a button word; 0 could not serve, since it
    // is a valid word with every button down.
    for (const auto& c : cases) {
        const std::string path = write(c.name, c.bytes);
        const Admission a = admit(path);
        EXPECT_EQ(a.ok, 0) << c.name;
        EXPECT_EQ(a.err, refusal(c.reason, path)) << c.name;
        EXPECT_EQ(input_route_session_armed(), 0) << c.name;
        EXPECT_EQ(input_route_session_release_override(), -1) << c.name;
    }
    const Admission missing = admit((dir / "missing.route").string());
    EXPECT_EQ(missing.err, refusal("cannot open", (dir / "missing.route").string()));
    // After every refusal a good route is still admitted, and a second one is refused.
    EXPECT_EQ(admit(one_step).ok, 1);
    // The same file was accepted a moment ago, so the only thing that can refuse it now is the
    // route already armed.
    const Admission again = admit(one_step);
    EXPECT_EQ(again.err, refusal("a route is already armed", one_step));
}

// The second record sets the press byte to 1, and that single press is enough to refuse the whole
// route at admission, before a frame has played.
TEST_F(RouteSession, APhysicalAnalogPressNeedsAQualifiedModeModel) {
    const Bytes pressed = v1_v2("PSXRTI2", 2, 12, 2,
                                dualshock_records({{0xFFFF, {0x80, 0x80, 0x80, 0x80, 0}}, {0xFFFF, {0x80, 0x80, 0x80, 0x80, 1}}}));
    // One file serves both admissions, so the mode model variable is the only difference between
    // the refusal and the success.
    const std::string path = write("analog.route", pressed);
    env.set("PSX_INPUT_ROUTE_MODE_MODEL", "octoshock-2.2.2");
    Admission a = admit(path);
    EXPECT_EQ(a.ok, 0);
    EXPECT_EQ(a.err, refusal("physical Analog press is not qualified", path));
    env.set("PSX_INPUT_ROUTE_MODE_MODEL", "nymashock-1.29.0");
    a = admit(path);
    EXPECT_EQ(a.ok, 1) << a.err;
    EXPECT_EQ(a.out, "input_route_preloaded: start_frame=0 frames=2 steps=2 format=PSXRTI2 product=release\n");
}

TEST_F(RouteSession, ACaptureDirectoryStartsTheObserverOrRefusesTheRoute) {
    const std::string path = write("ds.route", v1_v2("PSXRTI2", 2, 12, 1, dualshock_records({{0xFFFF, {0x80, 0x80, 0x80, 0x80, 0}}})));
    env.set("PSX_INPUT_ROUTE_CAPTURE_DIR", dir.path().string());
    // An interval of 10001 is refused, while 5 is accepted further down. The directory itself is
    // valid, so this refusal comes from the interval.
    env.set("PSX_INPUT_ROUTE_CAPTURE_EVERY", "10001");
    Admission a = admit(path);
    EXPECT_EQ(a.err, refusal("the capture directory or interval is not valid", path));
    // The first two are refused when set at all, the others unless set to "0". The interval
    // stays out of range, so a switch let through reaches the interval's refusal instead.
    const struct {
        const char* variable;
        const char* value;
        bool refused;
    } diagnostics[] = {
        {"PSX_INPUT_ROUTE_TRACE", "1", true},       {"PSX_INPUT_ROUTE_CPU_STATE", "1", true},
        {"PSX_INPUT_ROUTE_WATCH_U16", "0", true},   {"PSX_INPUT_ROUTE_CARD1_SHA256", "", true},
        {"PSX_INPUT_ROUTE_NEUTRAL_TAIL", "", true}, {"PSX_INPUT_ROUTE_VIDEO_STATE", "00", true},
        {"PSX_INPUT_ROUTE_TRACE", "0", false},      {"PSX_INPUT_ROUTE_NEUTRAL_TAIL", "0", false},
    };
    // One variable is set at a time and removed at the end of its turn, so a refusal can be tied
    // to the variable it names. A value of "00" is still refused: the exception is for the exact
    // text "0", not for a number equal to zero.
    for (const auto& d : diagnostics) {
        env.set(d.variable, d.value);
        a = admit(path);
        if (d.refused)
            EXPECT_EQ(a.err, std::string("input route rejected: ") + d.variable +
                                 " needs the diagnostic product; a release product honours PSX_INPUT_ROUTE_CAPTURE_DIR "
                                 "and PSX_INPUT_ROUTE_CAPTURE_EVERY only (" +
                                 path + ")\n");
        else
            EXPECT_EQ(a.err, refusal("the capture directory or interval is not valid", path)) << d.variable << "=0";
        env.unset(d.variable);
    }
    // The bad interval is taken away before the good one is set; the directory stays set through
    // the rest of the test.
    env.unset("PSX_INPUT_ROUTE_CAPTURE_EVERY");
    EXPECT_EQ(input_route_session_armed(), 0);

    env.set("PSX_INPUT_ROUTE_CAPTURE_EVERY", "5");
    a = admit(path);
    EXPECT_EQ(a.ok, 1) << a.err;
    // The capture line comes before the preload line, and both are compared as one text, so their
    // order is part of what is checked.
    EXPECT_EQ(a.out, "input_route_capture: product=release frames=1\n"
                     "input_route_preloaded: start_frame=0 frames=1 steps=1 format=PSXRTI2 product=release\n");
    // With no card in either slot the digest is written as null and the byte count as 0, instead
    // of leaving the keys out.
    EXPECT_EQ(vdz_test::read_file(dir / "initial-cards.json"),
              "{\"card1_present\":false,\"card2_present\":false,\"card1_sha256\":null,\"bytes\":0}\n")
        << "a DualShock capture observes both card slots";
    // The route admitted above is still armed. Without the session reset the next admission would
    // be refused for that and would not get as far as the finished capture.
    psx::savestate::route::reset_session();
    psx::savestate::route::observer_reset_for_tests();

    // The presence of this file marks the capture as finished; an empty object is enough, so its
    // content does not have to describe a capture.
    vdz_test::write_file(dir / "complete.json", "{}");
    a = admit(path);
    EXPECT_EQ(a.err, refusal("the capture directory already holds a finished capture", path));
    EXPECT_EQ(input_route_session_armed(), 0);
}

// Two steps are played and then three frames beyond the end. Each frame first releases the button
// word with the override call and then hands that word to the DualShock call, which puts buttons
// and sticks on the port.
TEST_F(RouteSession, DualShockPlaybackScalesSticksAndEndsNeutral) {
    const std::string path = write("ds.route", v3(12, 2, port_layout({2}),
                                                  dualshock_records({{kCross, {255, 0, 128, 1, 0}},
                                                                     {0xFFFF, {255, 255, 255, 255, 0}}})));
    ASSERT_EQ(admit(path).ok, 1);
    EXPECT_EQ(sio_get_pad_config_capable(0), 1) << "a DualShock route answers configuration commands";
    // A route with one DualShock does not own the ports, unlike the two-pad and marker routes
    // below.
    EXPECT_EQ(input_route_session_owns_ports(), 0);
    uint8_t sticks[4];
    // File order s0..s3 reaches the port as s1, s0, s3, s2; v becomes (v*65280+32767)/65535.
    ASSERT_EQ(input_route_session_release_override(), kCross);
    ASSERT_EQ(input_route_session_release_dualshock(kCross), 1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), kCross);
    sio_get_pad_sticks(0, sticks);
    // From the file's 255, 0, 128, 1: 255 gives 16679167/65535, cut to 254; 128 gives
    // 8388607/65535, cut to 128; 1 stays 1 and 0 stays 0. Swapped within each pair this reads 0,
    // 254, 1, 128.
    EXPECT_EQ(std::vector<int>(sticks, sticks + 4), (std::vector<int>{0, 254, 1, 128}));
    // The variable is set after admission and still takes effect, so it must not be assumed fixed
    // once the route is armed. Under this model 255 reaches the port as 255, where the default
    // scaling gives 254.
    env.set("PSX_INPUT_ROUTE_AXIS_MODEL", "octoshock-byte");
    ASSERT_EQ(input_route_session_release_override(), 0xFFFF);
    input_route_session_release_dualshock(0xFFFF);
    sio_get_pad_sticks(0, sticks);
    EXPECT_EQ(std::vector<int>(sticks, sticks + 4), (std::vector<int>{255, 255, 255, 255}));
    env.unset("PSX_INPUT_ROUTE_AXIS_MODEL");
    // After the last step: no button, centred sticks, no Analog press.
    for (int frame = 0; frame < 3; ++frame) {
        // Past the last step the override still answers 0xFFFF and not -1, so the route goes on
        // supplying idle input after its end. Three frames show that this is a lasting state and
        // not one closing frame.
        ASSERT_EQ(input_route_session_release_override(), 0xFFFF);
        input_route_session_release_dualshock(0xFFFF);
        EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
        sio_get_pad_sticks(0, sticks);
        EXPECT_EQ(std::vector<int>(sticks, sticks + 4), (std::vector<int>{128, 128, 128, 128}));
        EXPECT_EQ(sio_get_pad_mode_button(0), 0);
    }
}

// Each 12-byte record holds the sequence number, then a button word and 16 zero bits for each of
// the two ports. The layout {1, 1} gives two pads, in contrast to the single device 2 of the
// DualShock route.
TEST_F(RouteSession, TwoPadRoutesOwnBothPorts) {
    Bytes recs;
    for (uint32_t i = 1; i <= 2; ++i) {
        put32(recs, i);
        put16(recs, i == 1 ? kCross : 0xFFFF);
        put16(recs, 0);
        // Port 2 presses bit 0 while port 1 presses bit 14, so an exchange of the two ports would
        // show in the results.
        put16(recs, i == 1 ? 0xFFFE : 0xFFFF);
        put16(recs, 0);
    }
    const std::string path = write("two.route", v3(12, 2, port_layout({1, 1}), recs));
    const Admission a = admit(path);
    ASSERT_EQ(a.ok, 1) << a.err;
    EXPECT_EQ(a.out, "input_route_preloaded: start_frame=0 frames=2 steps=2 format=PSXRTI3 product=release\n"
                     "input_route_extension: identity=absent markers=0 checkpoints=0\n");
    EXPECT_EQ(input_route_session_owns_ports(), 1);
    EXPECT_EQ(input_route_session_port_count(), 2);
    uint16_t port2 = 0;
    EXPECT_EQ(input_route_session_release_override(), kCross);
    // The answer 0 means that there are no sticks to deliver: this route carries button words
    // only.
    EXPECT_EQ(input_route_session_release_dualshock(kCross), 0);
    // Port 2 is read after the override call of the same frame, which is the call that moves to
    // the next step. The word returned belongs to the step just released for port 1.
    ASSERT_EQ(input_route_session_release_port2(&port2), 1);
    EXPECT_EQ(port2, 0xFFFE);
    EXPECT_EQ(input_route_session_release_override(), 0xFFFF);
    input_route_session_release_port2(&port2);
    EXPECT_EQ(port2, 0xFFFF);
}

// Admission accepts the route and prints that it has an identity; comparing it with the running
// product is a separate call. A caller that skips that call would play a route recorded on another
// product.
TEST_F(RouteSession, ARouteWithIdentityIsRefusedWithThePinAndTheDifferingLines) {
    const fs::path disc = dir / "disc.iso";
    vdz_test::write_file(disc, std::string(4096, 'd'));
    // The product is set before admission. Its disc is a plain file image, which is what the
    // refusal sets against the cue image named by the route.
    input_route_session_set_product("SLUS-01234", disc.c_str(), "/bios/scph1001.bin");
    const std::string pin(40, 'a');
    const std::string path =
        write("id.route", v3(8, 1, identity(pin), digital_records(1, [](uint32_t) { return uint16_t(0xFFFF); })));
    Admission a = admit(path);
    ASSERT_EQ(a.ok, 1) << a.err;
    EXPECT_NE(a.out.find("input_route_extension: identity=present markers=0 checkpoints=0\n"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(input_route_session_verify_identity(1, 0), 0);
    // The whole text is compared, so a line for a field that agrees would fail the test as surely
    // as a missing one.
    const std::string out = testing::internal::GetCapturedStdout();
    // Serial and BIOS (case aside) and boot mode agree; the recorded digest is a cue's.
    EXPECT_EQ(out, "vavadadiz: input route refused: it was recorded on a different product\n"
                   "  pin        route=" + pin + "  product=(none: built outside a psxostrel git checkout)\n"
                   "  disc hash  route=cue image  product=file image\n");
}

// With no recorded identity there is nothing to compare, so verification answers 1 although this
// test sets no product.
TEST_F(RouteSession, ARouteWithoutIdentityIsAccepted) {
    const std::string path = write("plain.route", v1_v2("PSXRTI1", 1, 8, 1, digital_records(1, [](uint32_t) {
                                                             return uint16_t(0xFFFF);
                                                         })));
    ASSERT_EQ(admit(path).ok, 1);
    EXPECT_EQ(input_route_session_verify_identity(0, 0), 1);
    EXPECT_EQ(input_route_session_owns_ports(), 0) << "PSXRTI1 words take the ordinary input path";
}

// The marker compares RAM's first 2 MiB and the cycle count with the checkpoint.
class RouteMarkers : public RouteSession {
  protected:
    std::string ram_sha;
    std::string page0_fnv;
    void SetUp() override {
        RouteSession::SetUp();
        const uint8_t* ram = memory_get_ram_ptr();
        // The buffer starts as 2 MiB of zeros and stays so if there is no RAM pointer; the digests
        // are then those of zeroed memory.
        std::string bytes(2u * 1024 * 1024, '\0');
        if (ram) std::memcpy(bytes.data(), ram, bytes.size());
        const fs::path image = dir / "ram.bin";
        vdz_test::write_file(image, bytes);
        ram_sha = hashlib_file_sha256(image.string());
        // FNV-1a 64 of each page; the test RAM is uniform per page only when zero, so use page 0.
        page0_fnv = python("import sys\n"
                           "d=open(sys.argv[1],'rb').read()[:4096]\n"
                           "h=0xcbf29ce484222325\n"
                           "for b in d: h=((h^b)*0x100000001b3)&0xffffffffffffffff\n"
                           "print(h)",
                           {image.string()});
    }
    // Markers stand at frames 0 and 3, but only frame 3 has a checkpoint, so the first marker has
    // nothing to be compared with. The cycle is a parameter so that a test can make it agree or
    // differ while the RAM digest stays right.
    std::string route(uint64_t cycle) {
        // Python prints the page hash in decimal, which is what stoull reads by default; the full
        // 64-bit range fits.
        return write("markers.route",
                     v3(8, 5, cat({marker(0, 1), marker(3, 2), checkpoint(3, cycle, ram_sha, std::stoull(page0_fnv))}),
                        digital_records(5, [](uint32_t) { return uint16_t(0xFFFF); })));
    }
    // One call passes one frame boundary, the first being frame 0. The result goes out by
    // reference because the return value carries the printed text.
    static std::string boundary_out(int& result) {
        testing::internal::CaptureStdout();
        result = input_route_session_boundary();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(RouteMarkers, AMatchingCheckpointCompletesWithMatchAndExitsZero) {
    // No guest code runs in these tests, so the counter keeps this value and each boundary reports
    // the same cycle.
    psx_cycle_count = 123456;
    env.set("PSX_INPUT_ROUTE_EXIT_AFTER_MARKERS", "1");
    ASSERT_EQ(admit(route(123456)).ok, 1);
    EXPECT_EQ(input_route_session_owns_ports(), 1);
    int r = 0;
    EXPECT_EQ(boundary_out(r), "input_route_marker: frame=0 kind=menu cycle=123456 ram_sha256=" + ram_sha +
                                   " checkpoint=unrecorded\n");
    // A result of -1 lets the run go on; 0 or more is the exit status to end with. That is why the
    // last marker's 0 below is a successful exit and not "nothing to do".
    EXPECT_EQ(r, -1);
    // Frames 1 and 2 have no marker and must print nothing.
    for (int f = 1; f < 3; ++f) {
        EXPECT_EQ(boundary_out(r), "");
        EXPECT_EQ(r, -1);
    }
    EXPECT_EQ(boundary_out(r), "input_route_marker: frame=3 kind=gameplay cycle=123456 ram_sha256=" + ram_sha +
                                   " checkpoint=match\ninput_route_markers_complete: markers=2 result=match\n");
    EXPECT_EQ(r, 0);
}

// The RAM digest in the checkpoint is the right one, so the single cycle between 1000 and 1001 is
// enough for a mismatch. Status 3 sets this end apart from 0 for a match and 2 for a failed
// console event.
TEST_F(RouteMarkers, ACycleOneOffIsAMismatchThatExitsThree) {
    psx_cycle_count = 1000;
    env.set("PSX_INPUT_ROUTE_EXIT_AFTER_MARKERS", "1");
    ASSERT_EQ(admit(route(1001)).ok, 1);
    int r = 0;
    // These calls pass frames 0 to 2, which leaves frame 3 with the checkpoint for the captured
    // call after the loop.
    for (int f = 0; f < 3; ++f) boundary_out(r);
    const std::string out = boundary_out(r);
    EXPECT_NE(out.find("checkpoint=mismatch\n"), std::string::npos) << out;
    // Page 0's hash matches; the other 511 pages differ unless RAM repeats page 0.
    EXPECT_NE(out.find("input_route_marker_expected: frame=3 cycle=1001 ram_sha256=" + ram_sha + " differing_pages="),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("input_route_markers_complete: markers=2 result=mismatch\n"), std::string::npos) << out;
    EXPECT_EQ(r, 3);
}

// Uses the same differing cycle as the test above, but without the exit variable. Six boundaries
// go through the mismatch at frame 3 and past the last of the five frames, and each still answers
// -1.
TEST_F(RouteMarkers, WithoutExitAfterMarkersTheRunGoesOn) {
    psx_cycle_count = 1000;
    ASSERT_EQ(admit(route(1001)).ok, 1);
    int r = 0;
    for (int f = 0; f < 6; ++f) {
        boundary_out(r);
        EXPECT_EQ(r, -1);
    }
}

// Console events on the drive: the demo disc and a copy of it as a two-disc roster.
class RouteEvents : public RouteSession {
  protected:
    fs::path disc1, disc2;
    std::string digest1, digest2;
    void SetUp() override {
        RouteSession::SetUp();
        const fs::path demo = fs::path(VDZ_DEMO_DISC_DIR);
        fs::create_directories(dir / "one");
        fs::create_directories(dir / "two");
        fs::copy_file(demo / "demo.cue", dir / "one/demo.cue");
        fs::copy_file(demo / "demo.bin", dir / "one/demo.bin");
        fs::copy_file(demo / "demo.cue", dir / "two/demo.cue");
        fs::copy_file(demo / "demo.bin", dir / "two/demo.bin");
        disc1 = dir / "one/demo.cue";
        disc2 = dir / "two/demo.cue";
        digest1 = hashlib_cue_digest(disc1.string(), {(dir / "one/demo.bin").string()});
        digest2 = hashlib_cue_digest(disc2.string(), {(dir / "two/demo.bin").string()});
        // The drive starts with the first disc, so selecting disc 2 later is a real change.
        cdrom_init(disc1.c_str());
        // Roster positions count from 1 in the events: disc 2 is the second path here, and
        // tray-open events carry 0 because they name no disc.
        const char* roster[] = {disc1.c_str(), disc2.c_str()};
        ASSERT_EQ(input_route_session_set_disc_roster(roster, 2), 1);
        input_route_session_set_event_executor(input_route_apply_event);
        // With the full audit on, an event whose receipt cannot be written fails. Tests that run
        // events without a capture directory unset it, except the one about this very failure.
        env.set("PSX_INPUT_ROUTE_FULL_AUDIT", "1");
    }
    // The disc set lists the digests in the order of the roster paths, since position is what ties
    // a recorded disc to a file.
    std::string route(const std::vector<std::array<uint32_t, 3>>& events) {
        return write("events.route", v3(8, 8, cat({console_events(events), disc_set({{1, digest1}, {1, digest2}})}),
                                        digital_records(8, [](uint32_t) { return uint16_t(0xFFFF); })));
    }
    // Stops early at the first result of 0 or more, so the result is the status that ended the
    // run, or -1 if all n boundaries passed. With n of 0 the result keeps the caller's value.
    static std::string run_boundaries(int n, int& result) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < n && (result = input_route_session_boundary()) < 0; ++i) {
        }
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(RouteEvents, TrayOpenSelectAndCloseRunAtTheirFramesWithOneReceiptEach) {
    // Frame 1 opens the tray, and frame 3 selects disc 2 and then closes the tray. The two events
    // of frame 3 run in the order of the file, so the disc is chosen while the tray is still open.
    ASSERT_EQ(admit(route({{1, 2, 0}, {3, 4, 2}, {3, 3, 2}})).ok, 1);
    // Receipts go to the capture directory, named after admission so that no capture runs.
    env.set("PSX_INPUT_ROUTE_CAPTURE_DIR", dir.path().string());
    int r = -1;
    EXPECT_EQ(run_boundaries(6, r), "");
    EXPECT_EQ(r, -1);
    // Looks at the drive itself and not only at the receipts: after the close the lid is shut and
    // the disc is ready.
    CdromRouteObservation o{};
    cdrom_route_observe(&o);
    EXPECT_EQ(o.lid_open, 0u);
    EXPECT_EQ(o.media_ready, 1u);
    const std::vector<std::string> lines = vdz_test::read_lines(dir / "disc-events.jsonl");
    ASSERT_EQ(lines.size(), 3u);
    const std::string bin2 = (dir / "two/demo.bin").string();
    const char* keys[] = {"source_input_frame", "route_boundary", "runtime_frame", "phase", "ordinal", "event",
                           "disc_index", "cycle", "result", "tray_open_before", "tray_open_after",
                           "media_ready_after", "actual_sectors", "actual_tracks", "actual_source_available",
                           "actual_bin_path", "reason"};
    for (const std::string& line : lines) {
        size_t at = 0;
        for (const char* k : keys) {
            // Each search starts where the previous key was found, so a key that is present but
            // out of order fails as well.
            const size_t found = line.find("\"" + std::string(k) + "\":", at);
            ASSERT_NE(found, std::string::npos) << k << " in order in " << line;
            at = found;
        }
    }
    // The event was set for frame 1, which is its route boundary, while the source input frame is
    // one higher, 2.
    EXPECT_NE(lines[0].find("\"source_input_frame\":2,\"route_boundary\":1,"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"ordinal\":0,\"event\":2,\"disc_index\":0,"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"result\":1,\"tray_open_before\":0,\"tray_open_after\":1,\"media_ready_after\":0,"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("\"ordinal\":1,\"event\":4,\"disc_index\":2,"), std::string::npos) << lines[1];
    // The path of the second copy proves that the select took the disc from the roster; the
    // content could not, as both images are alike.
    EXPECT_NE(lines[1].find("\"actual_bin_path\":\"" + bin2 + "\",\"reason\":\"\"}"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"ordinal\":2,\"event\":3,\"disc_index\":2,"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("\"tray_open_before\":1,\"tray_open_after\":0,\"media_ready_after\":1,"), std::string::npos)
        << lines[2];
}

// Opening the tray at frame 1 succeeds and the select at frame 2 fails, so the image is checked
// again when the event runs and not only at admission. The loop ends at its third call although it
// was allowed five.
TEST_F(RouteEvents, AnImageChangedAfterAdmissionFailsTheEventWithStatusTwo) {
    env.unset("PSX_INPUT_ROUTE_FULL_AUDIT");
    ASSERT_EQ(admit(route({{1, 2, 0}, {2, 4, 2}})).ok, 1);
    // The image must change after admission, which compares it with the recorded digest, and
    // before the boundary that selects it.
    vdz_test::write_file(dir / "two/demo.bin", "changed");
    int r = -1;
    EXPECT_EQ(run_boundaries(5, r), "input route event failed: frame=2 kind=4 disc=2 reason=disc changed after admission\n");
    EXPECT_EQ(r, 2);
    EXPECT_EQ(input_route_session_armed(), 0);
    EXPECT_EQ(input_route_session_boundary(), -1) << "the route is disarmed";
}

// The fixture leaves the audit on and no capture directory is set, so there is nowhere to put the
// receipt. Even a plain tray-open then ends the run with status 2.
TEST_F(RouteEvents, WithAFullAuditButNoReceiptFileTheEventFails) {
    ASSERT_EQ(admit(route({{1, 2, 0}})).ok, 1);
    int r = -1;
    EXPECT_EQ(run_boundaries(3, r),
              "input route event failed: frame=1 kind=2 disc=0 reason=committed disc-event receipt write failed\n");
    EXPECT_EQ(r, 2);
}

// Calls the executor directly, without a route. Disc 3 lies past the two-disc roster, a select of
// disc 0 lies before its first entry, and kind 1 is refused whatever the roster holds.
TEST_F(RouteEvents, TheExecutorRefusesDiscsOutsideTheRosterAndResets) {
    env.unset("PSX_INPUT_ROUTE_FULL_AUDIT");
    char reason[160];
    for (const auto& [kind, disc] : std::vector<std::pair<uint8_t, uint8_t>>{{4, 3}, {1, 0}, {4, 0}}) {
        // Spoils the message of the previous round, so that a refusal which wrote no reason could
        // not pass on old text.
        reason[0] = 'x';
        EXPECT_EQ(input_route_apply_event(kind, disc, disc2.c_str(), reason, sizeof reason), 0);
        EXPECT_STREQ(reason, "unsupported event or disc index");
    }
}

// Save-state checkpoints of the session. This product admits a route only with playback on,
// and a playing route refuses them; to check a record against a route's counts, a case turns
// playback off after admitting a route of 8 frames, 2 markers and 3 console events.
class RouteCheckpoints : public RouteEvents {
  protected:
    using Record = InputRouteSessionCheckpoint;
    fs::path receipts() const { return dir / "disc-events.jsonl"; }
    // Admitted and then paused; the session's own values are armed 1, pads owned 1, route
    // loaded 1, exit after markers 0.
    void admit_paused() {
        // Starting from a reset lets a test call this again in a loop, where the route of the
        // previous round would otherwise still be armed. A failed ASSERT in here leaves only this
        // helper, and the calling test goes on.
        reset_route();
        ASSERT_EQ(admit(write("checkpoints.route",
                              v3(8, 8,
                                 cat({marker(0, 1), marker(3, 2), console_events({{1, 2, 0}, {3, 4, 2}, {3, 3, 2}}),
                                      disc_set({{1, digest1}, {1, digest2}})}),
                                 digital_records(8, [](uint32_t) { return uint16_t(0xFFFF); }))))
                      .ok,
                  1);
        // Turns playback off in the session's state directly, while the route's counts stay loaded
        // for the record checks.
        psx::savestate::route::session().release_active = false;
    }
    // A route with console events needs an executor and one with a disc set needs a roster, so
    // both are given again after the reset and before the admission that follows.
    void reset_route() {
        psx::savestate::route::reset_session();
        const char* roster[] = {disc1.c_str(), disc2.c_str()};
        ASSERT_EQ(input_route_session_set_disc_roster(roster, 2), 1);
        input_route_session_set_event_executor(input_route_apply_event);
    }
    // Expects the session to give a checkpoint, so it suits a session with no route or a paused
    // one; with a playing route the check in here fails.
    static Record current() {
        Record r{};
        EXPECT_EQ(input_route_session_checkpoint_get(&r), 1);
        return r;
    }
    // armed, pads, loaded, boundaries, marker, events, matched, exit
    static constexpr Record kBase{1, 1, 1, 0, 0, 0, 1, 0};
};

TEST_F(RouteCheckpoints, WithNoRouteGetGivesTheEmptySessionAndValidateBoundsByZeroCounts) {
    const Record none = current();
    // A fresh session counts its markers as all matched: the flag starts at 1 and a mismatch takes
    // it away.
    EXPECT_EQ((std::array<uint32_t, 8>{none.extension_armed, none.pads_owned, none.route_loaded,
                                       none.boundaries_passed, none.next_marker, none.events_done,
                                       none.all_markers_matched, none.exit_after_markers}),
              (std::array<uint32_t, 8>{0, 0, 0, 0, 0, 0, 1, 0}));
    // With zero frames, markers and events, the highest boundary count is 0 + 1, so 1 passes and 2
    // does not, and a marker or event count of 1 is already too high. The armed and matched flags
    // may differ from the session's, but pads, loaded and exit may not.
    const struct {
        Record record;
        int valid;
    } rows[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 1}, {{1, 0, 0, 1, 0, 0, 1, 0}, 1}, // one boundary past 0 frames
        {{0, 0, 0, 2, 0, 0, 0, 0}, 0}, {{0, 0, 0, 0, 1, 0, 0, 0}, 0}, {{0, 0, 0, 0, 0, 1, 0, 0}, 0},
        {{0, 1, 0, 0, 0, 0, 0, 0}, 0}, {{0, 0, 1, 0, 0, 0, 0, 0}, 0}, {{0, 0, 0, 0, 0, 0, 0, 1}, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(input_route_session_checkpoint_validate(&r.record), r.valid)
            << r.record.boundaries_passed << " " << r.record.next_marker << " " << r.record.events_done;
    }
    EXPECT_EQ(input_route_session_checkpoint_validate(nullptr), 0);
    EXPECT_EQ(input_route_session_checkpoint_get(nullptr), 0);
}

// The armed and matched flags may be 0 or 1 whatever the session holds. Pads, loaded and exit must
// equal the session's own values, and the three positions are bounded by the route's counts.
TEST_F(RouteCheckpoints, ValidateTakesEachFieldAsItsRuleSays) {
    admit_paused();
    const Record now = current();
    EXPECT_EQ(now.route_loaded, 1u);
    EXPECT_EQ(now.pads_owned, 1u);
    EXPECT_EQ(now.extension_armed, 1u);
    EXPECT_EQ(now.exit_after_markers, 0u);
    // Each row changes one field of the base record through a member pointer, so a wrong answer
    // points to one rule. The row with 0xFFFFFFFF guards the bound of 9: adding 1 to that value
    // would wrap to 0 and seem to fit.
    const struct {
        const char* what;
        uint32_t Record::*field;
        uint32_t value;
        int valid;
    } rows[] = {
        {"the base record", &Record::boundaries_passed, 0, 1},
        {"armed off", &Record::extension_armed, 0, 1},
        {"armed 2", &Record::extension_armed, 2, 0},
        {"pads not owned", &Record::pads_owned, 0, 0},
        {"pads 2", &Record::pads_owned, 2, 0},
        {"route not loaded", &Record::route_loaded, 0, 0},
        {"route loaded 2", &Record::route_loaded, 2, 0},
        {"exit after markers", &Record::exit_after_markers, 1, 0},
        {"exit after markers 2", &Record::exit_after_markers, 2, 0},
        {"not all matched", &Record::all_markers_matched, 0, 1},
        {"all matched 2", &Record::all_markers_matched, 2, 0},
        {"boundaries 8 + 1", &Record::boundaries_passed, 9, 1},
        {"boundaries 10", &Record::boundaries_passed, 10, 0},
        {"boundaries at the top", &Record::boundaries_passed, 0xFFFFFFFFu, 0},
        {"marker 2 of 2", &Record::next_marker, 2, 1},
        {"marker 3 of 2", &Record::next_marker, 3, 0},
        {"events 3 of 3", &Record::events_done, 3, 1},
        {"events 4 of 3", &Record::events_done, 4, 0},
    };
    for (const auto& r : rows) {
        // A new copy for each row keeps the change of one row out of the next.
        Record record = kBase;
        record.*r.field = r.value;
        EXPECT_EQ(input_route_session_checkpoint_validate(&record), r.valid) << r.what;
    }
}

// A playing route refuses all three calls, and the refused restore must also leave no receipt file
// behind.
TEST_F(RouteCheckpoints, APlayingRouteRefusesGetValidateAndRestore) {
    ASSERT_EQ(admit(route({{1, 2, 0}})).ok, 1);
    // Set after admission so that no capture starts, but before the restore, so a missing folder
    // cannot be the reason for the refusal.
    env.set("PSX_INPUT_ROUTE_CAPTURE_DIR", dir.path().string());
    Record r = kBase;
    EXPECT_EQ(input_route_session_checkpoint_get(&r), 0);
    EXPECT_EQ(input_route_session_checkpoint_validate(&kBase), 0);
    EXPECT_EQ(input_route_session_checkpoint_restore(&kBase, nullptr, 0), 0);
    Record one = kBase;
    // One event with one complete line would fit together, which leaves the playing route as the
    // reason for the refusal.
    one.events_done = 1;
    EXPECT_EQ(input_route_session_checkpoint_restore(&one, "x\n", 2), 0);
    EXPECT_FALSE(fs::exists(receipts()));
    EXPECT_EQ(input_route_session_checkpoint_flush(), 1) << "no receipt file is open";
}

TEST_F(RouteCheckpoints, RestoreWithReceiptsWritesThemToANewFileAndTakesThePosition) {
    admit_paused();
    env.set("PSX_INPUT_ROUTE_CAPTURE_DIR", dir.path().string());
    EXPECT_EQ(input_route_session_checkpoint_flush(), 1) << "no receipt file is open";
    // Five boundaries, one marker and two events lie within the route's 8, 2 and 3. The matched
    // flag is 0 where a fresh session has 1, so reading it back shows that it was really taken
    // over.
    const Record record{1, 1, 1, 5, 1, 2, 0, 0};
    const std::string text = "{\"ordinal\":0}\n{\"ordinal\":1}\n";
    ASSERT_EQ(input_route_session_checkpoint_restore(&record, text.data(), text.size()), 1);
    EXPECT_EQ(vdz_test::read_file(receipts()), text);
    const Record now = current();
    EXPECT_EQ((std::array<uint32_t, 5>{now.extension_armed, now.boundaries_passed, now.next_marker, now.events_done,
                                       now.all_markers_matched}),
              (std::array<uint32_t, 5>{1, 5, 1, 2, 0}));
    // This time a receipt file is open, unlike the flush at the start of the test.
    EXPECT_EQ(input_route_session_checkpoint_flush(), 1);
    // One receipt file a session: a second restore is refused and the file keeps its text.
    EXPECT_EQ(input_route_session_checkpoint_restore(&record, text.data(), text.size()), 0);
    // A record with no events and no receipts is fine in a fresh session; here the earlier restore
    // with its open file is enough to refuse it.
    EXPECT_EQ(input_route_session_checkpoint_restore(&kBase, nullptr, 0), 0);
    EXPECT_EQ(vdz_test::read_file(receipts()), text);
}

// The text must hold exactly one line feed per event done and must end with one, and its file must
// be new. A refusal changes neither the session's position nor a file that was there before.
TEST_F(RouteCheckpoints, RestoreRefusesReceiptsThatDoNotFitTheRecord) {
    // The row "a\nb\nc" holds two line feeds for two events, so the count alone would accept it;
    // the missing last line feed is what refuses it. With no events, an absent text restores
    // without creating a file.
    const struct {
        const char* what;
        uint32_t events_done;
        const char* text; // null: none given
        size_t length;
        bool existing_file, capture_dir;
        int restored;
    } rows[] = {
        {"two lines for two events", 2, "a\nb\n", 4, false, true, 1},
        {"one line for two events", 2, "a\n", 2, false, true, 0},
        {"three lines for two events", 2, "a\nb\nc\n", 6, false, true, 0},
        {"no line feed at the end", 2, "a\nb\nc", 5, false, true, 0},
        {"a length without text", 2, nullptr, 4, false, true, 0},
        {"an existing receipt file", 2, "a\nb\n", 4, true, true, 0},
        {"no capture folder", 2, "a\nb\n", 4, false, false, 0},
        {"no text for no events", 0, nullptr, 0, false, true, 1},
        {"no text for one event", 1, nullptr, 0, false, true, 0},
        {"a line feed for no events", 0, "\n", 1, false, true, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row needs a fresh session, because a successful restore blocks the next one.
        admit_paused();
        std::error_code ec;
        // A file left by the previous row would be refused as existing. The error code overload
        // keeps a missing file from throwing.
        fs::remove(receipts(), ec);
        if (r.existing_file) vdz_test::write_file(receipts(), "older\n");
        if (r.capture_dir)
            env.set("PSX_INPUT_ROUTE_CAPTURE_DIR", dir.path().string());
        else
            env.unset("PSX_INPUT_ROUTE_CAPTURE_DIR");
        Record record = kBase;
        record.events_done = r.events_done;
        // Four differs from the 0 that a newly admitted route has, so the check below can tell a
        // restored position from an untouched one.
        record.boundaries_passed = 4;
        EXPECT_EQ(input_route_session_checkpoint_restore(&record, r.text, r.length), r.restored);
        EXPECT_EQ(current().boundaries_passed, r.restored ? 4u : 0u) << "a refusal leaves the position";
        if (r.existing_file)
            EXPECT_EQ(vdz_test::read_file(receipts()), "older\n");
        else if (r.restored && r.text)
            EXPECT_EQ(vdz_test::read_file(receipts()), std::string(r.text, r.length));
        else
            EXPECT_FALSE(fs::exists(receipts()));
        // The next row admits a route again, and with the directory still set that admission would
        // start a capture.
        env.unset("PSX_INPUT_ROUTE_CAPTURE_DIR");
    }
}

// Creation must fail on an existing file and leave its text alone, which the receipt file relies
// on. A missing parent folder also gives null, as the function does not create folders.
TEST(RouteFiles, CreateNewNeverOpensAnExistingFile) {
    vdz_test::TempDir dir;
    const auto p = dir / "new.txt";
    FILE* f = psx_file_create_new(p.c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("first", f);
    std::fclose(f);
    // The first handle is closed by now, so the refusal comes from the file's existence and not
    // from its being open.
    EXPECT_EQ(psx_file_create_new(p.c_str()), nullptr);
    EXPECT_EQ(vdz_test::read_file(p), "first");
    EXPECT_EQ(psx_file_create_new((dir / "no/such/dir.txt").c_str()), nullptr);
}

} // namespace
