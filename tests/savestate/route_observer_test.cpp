// The route capture observer driven as the route session drives it: its settings, the
// checkpoint schedule, the records and their digests against Python's hashlib, the stored
// PNG byte for byte, and the inconsistencies that end the process with status 3 (in child
// processes).
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>
#include <zlib.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "debug/rings/event_ring.h"
#include "devices/sio/sio.h"
#include "devices/cdrom_port_harness.h"
#include "devices/sio_harness.h"
#include "gpu/display_state.h"
#include "gpu/gpu_ports.h"
#include "machine/memory/bus.h"
#include "python_hashlib.h"
#include "savestate/routes/route_observer.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using psx::savestate::route::observer_reset_for_tests;

// Button bits are active low: 0xFFFF is a pad with nothing pressed, and this word clears bit 14
// alone.
constexpr uint16_t kCross = 0xBFFF;

// Gives each test a fresh capture directory, a connected pad in port 1 and an observer that hasn't
// started. The observer keeps its state for the whole process and refuses a second start, so a
// test that skipped the reset would depend on the one before it.
class RouteObserver : public ::testing::Test {
  protected:
    vdz_test::TempDir dir;
    app_test::ScopedEnv env;
    void SetUp() override {
        observer_reset_for_tests();
        // Settings left in the shell that runs the tests would otherwise change the schedule or
        // add outputs. A setting that a new test uses belongs in this list too.
        for (const char* n : {"PSX_INPUT_ROUTE_CAPTURE_EVERY", "PSX_INPUT_ROUTE_NEUTRAL_TAIL",
                              "PSX_SOURCE_TERMINAL_RETURN", "PSX_INPUT_ROUTE_WATCH_U16", "PSX_INPUT_ROUTE_CARD1_SHA256",
                              "PSX_INPUT_ROUTE_CARD2_SHA256", "PSX_INPUT_ROUTE_CPU_STATE", "PSX_INPUT_ROUTE_VIDEO_STATE",
                              "PSX_INPUT_ROUTE_TRACE", "PSX_INPUT_ROUTE_FULL_AUDIT", "PSX_INPUT_ROUTE_PORT2"})
            env.unset(n);
        env.set("PSX_INPUT_ROUTE_CAPTURE_DIR", dir.path().string());
        sio_init();
        sio_set_pad_connected(0, 1);
        gpu_init();
    }
    void TearDown() override { observer_reset_for_tests(); }

    // One frame as the session plays it: the boundary, then the word into the port.
    static void frame(uint32_t f, uint16_t word) {
        input_route_observer_boundary(f, 1000 + f);
        input_route_observer_input(word);
        sio_set_pad_state_slot(0, word);
        // The applied values are read back from the port, not taken from word, so the observer
        // compares what the pad would really deliver with what the route supplied. The call has to
        // come after the port is set and before the next boundary.
        input_route_observer_applied(sio_get_pad_buttons_slot(0), sio_get_pad_connected(0), sio_get_pad_analog(0));
    }
    // Takes the frame numbers in file order, so a comparison with its result checks order and
    // repeats as well as presence. The pattern is anchored at the line start, which keeps it from
    // matching the later runtime_frame or input_frames keys.
    std::vector<uint32_t> checkpoint_frames() const {
        std::vector<uint32_t> out;
        std::istringstream lines(vdz_test::read_file(dir / "checkpoints.jsonl"));
        std::string line;
        static const std::regex frame_key("^\\{\"frame\":([0-9]+),");
        std::smatch m;
        while (std::getline(lines, line))
            if (std::regex_search(line, m, frame_key)) out.push_back(uint32_t(std::stoul(m[1])));
        return out;
    }
};

// The bounds are tried from both sides: 10000 starts and 10001 doesn't. In the watch list
// 0x100,256 names one address twice, 0x101 is odd, and 0x1FFFFE is the last even address below
// 0x200000. The list 010,0x10,24 mixes notations but names three different even addresses.
TEST_F(RouteObserver, SettingsOutsideTheirRangesFailTheStart) {
    const struct {
        const char* name;
        const char* value;
        int started;
    } cases[] = {
        {"PSX_INPUT_ROUTE_CAPTURE_EVERY", "10001", 0}, {"PSX_INPUT_ROUTE_CAPTURE_EVERY", "0", 0},
        {"PSX_INPUT_ROUTE_CAPTURE_EVERY", "", 0},      {"PSX_INPUT_ROUTE_CAPTURE_EVERY", "+5", 0},
        {"PSX_INPUT_ROUTE_CAPTURE_EVERY", "10000", 1}, {"PSX_INPUT_ROUTE_NEUTRAL_TAIL", "60001", 0},
        {"PSX_INPUT_ROUTE_NEUTRAL_TAIL", "60000", 1},  {"PSX_INPUT_ROUTE_NEUTRAL_TAIL", "0", 1},
        {"PSX_SOURCE_TERMINAL_RETURN", "0", 0},        {"PSX_SOURCE_TERMINAL_RETURN", "1", 1},
        {"PSX_INPUT_ROUTE_WATCH_U16", "0x100,256", 0}, {"PSX_INPUT_ROUTE_WATCH_U16", "0x100,", 0},
        {"PSX_INPUT_ROUTE_WATCH_U16", "0x101", 0},     {"PSX_INPUT_ROUTE_WATCH_U16", "0x1FFFFE", 1},
        {"PSX_INPUT_ROUTE_WATCH_U16", "0x200000", 0},  {"PSX_INPUT_ROUTE_WATCH_U16", "010,0x10,24", 1},
    };
    for (const auto& c : cases) {
        observer_reset_for_tests();
        // A directory for each case, because a start that succeeds leaves its files there and a
        // later start refuses to write over them.
        vdz_test::TempDir own;
        env.set("PSX_INPUT_ROUTE_CAPTURE_DIR", own.path().string());
        env.set(c.name, c.value);
        EXPECT_EQ(input_route_observer_init(600), c.started) << c.name << "=" << c.value;
        EXPECT_EQ(fs::exists(own / "checkpoints.jsonl"), c.started == 1) << "a refused start writes nothing";
        env.unset(c.name);
    }
    observer_reset_for_tests();
    EXPECT_EQ(input_route_observer_init(0), 0) << "no frames";
    env.set("PSX_INPUT_ROUTE_CAPTURE_DIR", "");
    EXPECT_EQ(input_route_observer_init(600), 0) << "an empty directory name";
    // An unset directory differs from an empty one: without the variable the start succeeds and
    // observes nothing, while an empty value is an error.
    env.unset("PSX_INPUT_ROUTE_CAPTURE_DIR");
    EXPECT_EQ(input_route_observer_init(600), 1) << "nothing to observe";
    EXPECT_EQ(input_route_observer_terminal_frame(), 0u);
}

// 1000 route frames and 200 of tail end at frame 1200. Multiples of 300 give 0 to 900, the end of
// input gives 1000, and in the tail the multiples of 60 give 1020, 1080, 1140 and 1200. The last
// is also the completion, yet it's listed once.
TEST_F(RouteObserver, CheckpointsFollowTheIntervalThenEverySixtiethFrameOfTheTail) {
    env.set("PSX_INPUT_ROUTE_CAPTURE_EVERY", "300");
    env.set("PSX_INPUT_ROUTE_NEUTRAL_TAIL", "200");
    // Without this setting a completion ends the process, and the test would stop with it.
    env.set("PSX_SOURCE_TERMINAL_RETURN", "1");
    ASSERT_EQ(input_route_observer_init(1000), 1);
    EXPECT_EQ(input_route_observer_init(1000), 0) << "once per process";
    std::string words;
    for (uint32_t f = 0; f < 1200; ++f) {
        const uint16_t w = f < 1000 && f >= 100 && f <= 110 ? kCross : 0xFFFF;
        // Just the 1000 route words are collected, 2000 bytes. The tail's neutral samples reach
        // the port too but stay out of the digest.
        if (f < 1000) words += std::string{char(w & 0xFF), char(w >> 8)};
        frame(f, w);
    }
    testing::internal::CaptureStdout();
    // The completion happens inside this boundary call, with no sample for frame 1200, so the
    // capture of standard output has to surround it.
    input_route_observer_boundary(1200, 2200);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(input_route_observer_terminal_frame(), 1200u) << "completion returned";
    EXPECT_EQ(checkpoint_frames(), (std::vector<uint32_t>{0, 300, 600, 900, 1000, 1020, 1080, 1140, 1200}));

    // The words the route supplied, 2 bytes each little-endian, hashed by Python.
    vdz_test::write_file(dir / "words.bin", words);
    const std::string sha = route_test::hashlib_file_sha256((dir / "words.bin").string());
    // The helper file has to go before the loop further down that checks the mode of whatever is
    // left in the directory.
    fs::remove(dir / "words.bin");
    EXPECT_EQ(out, "input_route_complete: frames=1000 words_sha256=" + sha + "\n");
    const std::string complete = vdz_test::read_file(dir / "complete.json");
    EXPECT_EQ(complete, "{\"frame\":1200,\"input_frames\":1000,\"neutral_tail_ticks\":200,\"stop_reason\":"
                        "\"declared_observation_end_before_next_sample\",\"applied_words_sha256\":\"" +
                            sha + "\",\"game_outcome\":\"unclassified\"}\n");
    EXPECT_EQ(vdz_test::read_file(dir / "input-end.json"),
              "{\"frame\":1000,\"applied_words_sha256\":\"" + sha + "\",\"neutral_tail_ticks_planned\":200}\n");

    // The last checkpoint: RAM as Python hashes it, both chains, the tail count and the
    // disabled display of a GPU just reset.
    vdz_test::write_bytes(dir / "ram.bin", std::vector<uint8_t>(g_psx_ram, g_psx_ram + g_psx_ram_size));
    const std::string ram_sha = route_test::hashlib_file_sha256((dir / "ram.bin").string());
    fs::remove(dir / "ram.bin");
    const std::string cps = vdz_test::read_file(dir / "checkpoints.jsonl");
    // The text runs from the last matching line to the end of the file, so the comparison also
    // proves that nothing follows that checkpoint.
    const std::string last = cps.substr(cps.rfind("{\"frame\":1200"));
    // sio_samples counts tail deliveries, hence 1200 beside 1000 input frames. The runtime frame
    // is 2200 because frame() and the closing boundary both add 1000. Applied and supplied digests
    // agree as a digital word passes through the port unchanged.
    EXPECT_EQ(last, "{\"frame\":1200,\"runtime_frame\":2200,\"boundary\":\"before_next_input\",\"ram_bytes\":" +
                        std::to_string(g_psx_ram_size) + ",\"ram_sha256\":\"" + ram_sha +
                        "\",\"applied_words_sha256\":\"" + sha + "\",\"supplied_words_sha256\":\"" + sha +
                        "\",\"sio_samples\":1200,\"input_frames\":1000,\"neutral_tail_ticks\":200,\"width\":1,"
                        "\"height\":1,\"display_disabled\":true}\n");
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load((dir / "frame-001200.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(px[0] | px[1] | px[2], 0) << "black";
    stbi_image_free(px);

    for (const auto& e : fs::directory_iterator(dir.path())) {
        struct stat st;
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        // Owner read and write alone, for every output including the screenshots.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
    }
    // After a completion that returns, boundaries write nothing more.
    input_route_observer_boundary(1200, 2200);
    EXPECT_EQ(checkpoint_frames().size(), 9u);
}

// A DualShock capture under full audit: the chains over hand-built bytes, hashed by Python.
TEST_F(RouteObserver, ADualShockFullAuditHashesTheSamplesAndTheBoundaryRows) {
    env.set("PSX_INPUT_ROUTE_FULL_AUDIT", "1");
    env.set("PSX_SOURCE_TERMINAL_RETURN", "1");
    // Set before the start and reported back with each sample below; this test drives a pad that
    // can be configured but stays in digital mode, analog 0.
    sio_set_pad_config_capable(0, 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_observer_dualshock_init(3), 1);
    EXPECT_EQ(vdz_test::read_file(dir / "initial-cards.json"),
              "{\"card1_present\":false,\"card2_present\":false,\"card1_sha256\":null,\"bytes\":0}\n");
    const uint8_t route_sticks[4] = {255, 0, 128, 1};
    // For 255 the sum is 16646400 + 32767 = 16679167, which divides down to 254; 128 gives 8388607
    // and stays 128. The top value is thus the one that shows whether scaled or original sticks
    // were hashed.
    const uint8_t scaled[4] = {254, 0, 128, 1}; // (v * 65280 + 32767) / 65535, worked by hand
    // The count of 25 takes in the terminating zero after the 24 characters, so that the zero is
    // hashed too. The explicit lengths below likewise keep zeros that a plain C string would cut
    // off.
    std::string expected, full("TAS_SOURCE_CONTROLLER_V1", 25);
    full += std::string("\x02\0\0\0\0\0\0\0", 8);
    for (uint32_t f = 0; f < 3; ++f) {
        input_route_observer_boundary(f, 500 + f);
        const uint16_t word = f == 1 ? kCross : 0xFFFF;
        // Source frames count from 1 while boundaries count from 0, and the number is given before
        // the sample it belongs to.
        input_route_observer_source_frame(f + 1);
        input_route_observer_dualshock_input(word, route_sticks, 0);
        // Delivery as the host does it: sticks into the port as (s1, s0, s3, s2).
        sio_set_pad_state_slot(0, word);
        sio_set_pad_sticks(0, scaled[1], scaled[0], scaled[3], scaled[2]);
        uint8_t port[4];
        sio_get_pad_sticks(0, port);
        input_route_observer_dualshock_applied(sio_get_pad_buttons_slot(0), port, 1, sio_get_pad_config_capable(0),
                                               sio_get_pad_analog(0));
        // Seven bytes a sample: the word low byte first, four sticks in route order and the analog
        // flag. The swapped arguments to the port don't show here, because the recorded sample
        // keeps the order of scaled.
        const std::string sample = std::string{char(word & 0xFF), char(word >> 8)} +
                                   std::string(reinterpret_cast<const char*>(scaled), 4) + std::string(1, '\0');
        expected += sample;
        // The full chain puts five bytes before each sample, starting with the source frame as a
        // 32-bit value. One char is enough for its low byte as there are just three frames.
        full += std::string{char(f + 1), 0, 0, 0, 1} + sample;
    }
    input_route_observer_boundary(3, 503);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(input_route_observer_terminal_frame(), 3u);

    // Hashes through a file, since the Python helper takes a path, and removes it again so that
    // calls can follow one another and the directory keeps only outputs.
    const auto sha_of = [&](const std::string& bytes) {
        vdz_test::write_file(dir / "bytes.bin", bytes);
        const std::string sha = route_test::hashlib_file_sha256((dir / "bytes.bin").string());
        fs::remove(dir / "bytes.bin");
        return sha;
    };
    const std::string rows = vdz_test::read_file(dir / "applied-input-boundaries.bin");
    ASSERT_EQ(rows.size(), 3u * 32);
    // Row 2: frame 2, runtime frame 502, 1, 2, no port 2, then the delivered sample.
    EXPECT_EQ(rows.substr(32, 23), std::string("\x02\0\0\0\xF6\x01\0\0\0\0\0\0\x01\x02\0\0", 16) +
                                       std::string("\xFF\xBF\xFE\0\x80\x01\0", 7));
    const std::string complete = vdz_test::read_file(dir / "complete.json");
    // The protocol digest equals the applied one because delivery matched the scaled samples,
    // while the original digest covers the unscaled bytes, with FF where the others have FE. No
    // tail ran, so its digest covers the 31 header bytes alone. Deliveries end one runtime frame
    // after their boundary: 500 gives 501 and 502 gives 503.
    const std::string want =
        "\"applied_controller_sha256\":\"" + sha_of(expected) + "\",\"game_outcome\":\"unclassified\"" +
        ",\"full_applied_input_schema\":\"TAS_SOURCE_CONTROLLER_V1\",\"full_applied_input_sha256\":\"" +
        sha_of(full) + "\",\"full_applied_original_frames\":3,\"tail_applied_input_sha256\":\"" +
        sha_of(std::string("TAS_TAIL_CONTROLLER_V1", 23) + std::string("\x02\0\0\0\0\0\0\0", 8)) +
        "\",\"tail_applied_frames\":0,\"runtime_boundary_rows_sha256\":\"" + sha_of(rows) +
        "\",\"runtime_boundary_rows\":3,\"first_delivery_end_runtime_frame\":501,"
        "\"last_delivery_end_runtime_frame\":503,\"missing_frames\":0,\"duplicate_frames\":0,"
        "\"out_of_order_frames\":0,\"controller_profile\":\"nymashock-2.9.1-dualshock-neutral-analog\","
        "\"expected_protocol_sha256\":\"" +
        sha_of(expected) + "\",\"original_controller_sha256\":\"" +
        sha_of(std::string("\xFF\xFF\xFF\0\x80\x01\0\xFF\xBF\xFF\0\x80\x01\0\xFF\xFF\xFF\0\x80\x01\0", 21)) +
        "\",\"guest_analog_mode\":0}\n";
    // A search for a substring, so the keys ahead of the controller digest aren't checked by this
    // test.
    EXPECT_NE(complete.find(want), std::string::npos) << complete << "\n" << want;
}

// Two pads: port 2 has its own chains; set_end moves the input end to the samples so far.
TEST_F(RouteObserver, TwoPadsKeepPortTwoApartAndTheEndMovesToTheSampleCount) {
    env.set("PSX_SOURCE_TERMINAL_RETURN", "1");
    ASSERT_EQ(input_route_observer_two_digital_init(10), 1);
    EXPECT_EQ(input_route_observer_dualshock_init(10), 0) << "one start per process";
    testing::internal::CaptureStdout();
    // Two frames of the ten declared. Both ports are supplied before either is reported as
    // applied, and port 2 alone holds the button, so mixing up the two chains would change the
    // digest.
    for (uint32_t f = 0; f < 2; ++f) {
        input_route_observer_boundary(f, f);
        input_route_observer_input(0xFFFF);
        input_route_observer_port2_input(kCross);
        input_route_observer_applied(0xFFFF, 1, 0);
        input_route_observer_port2_applied(kCross, 1, 0);
    }
    // The new end has to match the samples delivered so far, here two. The next boundary, frame 2,
    // then completes the run instead of asking for a third sample.
    input_route_observer_set_end(2);
    input_route_observer_boundary(2, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(input_route_observer_terminal_frame(), 2u);
    // The cross word twice, low byte first, makes the four bytes FF BF FF BF.
    vdz_test::write_file(dir / "p2.bin", std::string("\xFF\xBF\xFF\xBF", 4));
    const std::string p2 = route_test::hashlib_file_sha256((dir / "p2.bin").string());
    const std::string complete = vdz_test::read_file(dir / "complete.json");
    EXPECT_NE(complete.find("\"input_frames\":2,"), std::string::npos) << complete;
    EXPECT_NE(complete.find(",\"port_layout\":\"two-digital\",\"applied_port2_words_sha256\":\"" + p2 +
                            "\",\"supplied_port2_words_sha256\":\"" + p2 + "\"}\n"),
              std::string::npos)
        << complete;
}

// The diagnostic traces a debugging caller asks for: a line per boundary, keys in order.
TEST_F(RouteObserver, WatchedWordsAndVideoStateGetALinePerBoundary) {
    env.set("PSX_SOURCE_TERMINAL_RETURN", "1");
    env.set("PSX_INPUT_ROUTE_WATCH_U16", "0x1000,16");
    env.set("PSX_INPUT_ROUTE_VIDEO_STATE", "1");
    // Low byte first, 0x34 and 0x12 read as 0x1234, which is 4660; FF and 00 read as 255. Reading
    // them high byte first would give 13330 and 65280.
    g_psx_ram[0x1000] = 0x34;
    g_psx_ram[0x1001] = 0x12;
    g_psx_ram[16] = 0xFF;
    g_psx_ram[17] = 0x00;
    ASSERT_EQ(input_route_observer_init(1), 1);
    testing::internal::CaptureStdout();
    frame(0, 0xFFFF);
    input_route_observer_boundary(1, 8);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> watch = vdz_test::read_lines(dir / "ram-u16.jsonl");
    // One line for the boundary of frame 0 and one for the completing boundary, which is still
    // traced.
    ASSERT_EQ(watch.size(), 2u);
    // The watched words come in the order of the setting, not by address: 0x1000 stands before 16,
    // whose key is the six-digit hexadecimal 000010.
    EXPECT_EQ(watch[1], "{\"frame\":1,\"runtime_frame\":8,\"boundary\":\"before_next_input\",\"cpu_pc\":0,"
                        "\"cpu_ra\":0,\"ram_u16\":{\"001000\":4660,\"000010\":255}}");
    const std::vector<std::string> video = vdz_test::read_lines(dir / "video-state.jsonl");
    ASSERT_EQ(video.size(), 2u);
    // The pattern fixes the keys, their order and the frame numbers but leaves the timing values
    // open, since they depend on the machine's state. Anchors at both ends reject an extra key.
    const std::regex keys("^\\{\"frame\":0,\"runtime_frame\":1000,\"boundary\":\"before_next_input\",\"cycle\":[0-9]+,"
                          "\"display_mode\":[0-9]+,\"vertical_start\":[0-9]+,\"vertical_end\":[0-9]+,"
                          "\"gpu_field\":[0-9]+,\"lcf\":[0-9]+,\"cycles_since_vblank\":[0-9]+,"
                          "\"next_period\":[0-9]+,\"profile_field\":[0-9]+\\}$");
    EXPECT_TRUE(std::regex_match(video[0], keys)) << video[0];
    EXPECT_EQ(vdz_test::read_file(dir / "ram-writes.jsonl").rfind("{\"kind\":\"coverage\",", 0), 0u)
        << "the watched-write history starts with its coverage line";
}

// The serial-port trace: each routed byte once, at the boundary after it, in sequence; at
// completion the drive, DMA and device histories.
TEST_F(RouteObserver, TheSerialTraceWritesEachByteOnceAndTheHistoriesAtTheEnd) {
    env.set("PSX_SOURCE_TERMINAL_RETURN", "1");
    env.set("PSX_INPUT_ROUTE_TRACE", "1");
    cd_test::mount(""); // an empty drive still answers GetStat
    // Events from earlier tests in the same process are dropped, and the drive command is sent
    // after the start, so it falls within the observed run.
    event_ring_clear();
    ASSERT_EQ(input_route_observer_init(1), 1);
    testing::internal::CaptureStdout();
    cd_test::command(0x01);
    input_route_observer_boundary(0, 0);
    input_route_observer_input(0xFFFF);
    // The two bytes pass between the input and its applied report, after boundary 0 was taken, so
    // boundary 1 is the one that writes them.
    sio_test::select(0);
    sio_test::send(0x01);
    sio_test::send(0x42);
    sio_test::deselect();
    input_route_observer_applied(0xFFFF, 1, 0);
    input_route_observer_boundary(1, 1);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines = vdz_test::read_lines(dir / "sio-bytes.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    const std::regex line("^\\{\"boundary\":1,\"seq\":([0-9]+),\"tx\":([0-9]+),\"rx\":[0-9]+,\"ctrl\":[0-9]+,"
                          "\"dev_pre\":[0-9]+,\"dev_post\":[0-9]+\\}$");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_match(lines[0], a, line)) << lines[0];
    ASSERT_TRUE(std::regex_match(lines[1], b, line)) << lines[1];
    EXPECT_EQ(a[2], "1");
    EXPECT_EQ(b[2], "66");
    // Sequence numbers are compared with each other rather than with fixed values, so the test
    // doesn't depend on where the port's count begins. The sent bytes 0x01 and 0x42 appear in
    // decimal, as 1 and 66.
    EXPECT_EQ(std::stoul(b[1]), std::stoul(a[1]) + 1) << "in sequence";
    for (const char* name : {"cd-commands.jsonl", "cd-sectors.jsonl", "cd-bursts.jsonl", "cd-dma.jsonl",
                             "cd-timing.jsonl", "cd-registers.jsonl"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    // The device events of this run only, oldest first: the drive's interrupt queued and taken.
    const std::string events = vdz_test::read_file(dir / "device-events.json");
    EXPECT_EQ(events.rfind("[{\"seq\":0,", 0), 0u) << events;
    EXPECT_NE(events.find("\"kind\":\"ENQ\""), std::string::npos) << events;
    // The closing bracket shows that the array was finished and not cut off during writing.
    EXPECT_EQ(events.substr(events.size() - 3), "}]\n") << events;
    // GetStat, queued ('Q', 81) or issued ('C', 67), keys in order.
    const std::vector<std::string> commands = vdz_test::read_lines(dir / "cd-commands.jsonl");
    ASSERT_FALSE(commands.empty());
    const std::regex command("^\\{\"seq\":[0-9]+,\"frame\":[0-9]+,\"cycle\":[0-9]+,\"kind\":(81|67),\"cmd\":1,"
                             "\"mode\":[0-9]+,\"pc\":[0-9]+,\"func\":[0-9]+,\"stat\":[0-9]+,\"reading\":[0-9]+,"
                             "\"read_msf\":\\[[0-9]+,[0-9]+,[0-9]+\\],\"params\":\\[\\]\\}$");
    EXPECT_TRUE(std::regex_match(commands.back(), command)) << commands.back();
}

TEST_F(RouteObserver, AOneByOneScreenshotIsOneStoredBlock) {
    const fs::path p = dir / "one.png";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    const uint8_t rgb[3] = {0x12, 0x34, 0x56};
    ASSERT_TRUE(psx::savestate::route::write_stored_png(f, 1, 1, rgb));
    std::fclose(f);
    const std::string png = vdz_test::read_file(p);
    // Signature, IHDR (13 bytes), IDAT, IEND.
    ASSERT_EQ(png.size(), 8u + 25 + 12 + 15 + 12);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    EXPECT_EQ(png.substr(8, 8 + 13), std::string("\0\0\0\x0DIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 21));
    // IDAT begins at 33, after the 8-byte signature and the 25-byte IHDR; 8 more skip its length
    // and type. In the data, 04 00 is the block length and FB FF its complement.
    const std::string idat = png.substr(33 + 8, 15);
    // zlib header, one final stored block of 4 bytes, filter byte and RGB, Adler-32 worked
    // by hand: a = 1+0x12+0x34+0x56 = 0x9D, b = 1+0x13+0x47+0x9D = 0xF8.
    EXPECT_EQ(idat, std::string("\x78\x01\x01\x04\x00\xFB\xFF\x00\x12\x34\x56\x00\xF8\x00\x9D", 15));
    // The CRC covers the type and the data but not the length, so it starts at 33 + 4 = 37 and
    // runs for 19 bytes. It's stored high byte first.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 37), 4 + 15);
    EXPECT_EQ(png.substr(33 + 8 + 15, 4), std::string({char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)}));
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));

    // A picture past one stored block decodes whole.
    std::vector<uint8_t> big(640 * 120 * 3);
    // Neighbouring bytes differ, so one lost or repeated where two blocks meet would shift the
    // picture and fail the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    f = std::fopen((dir / "big.png").c_str(), "wb");
    ASSERT_TRUE(psx::savestate::route::write_stored_png(f, 640, 120, big.data()));
    std::fclose(f);
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load((dir / "big.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 120);
    EXPECT_EQ(std::vector<uint8_t>(px, px + big.size()), big);
    stbi_image_free(px);
}

using RouteObserverDeathTest = RouteObserver;

// GoogleTest runs suites whose names end in DeathTest before the others. In the threadsafe style
// the child process starts the test again from the top, so the settings made before a case apply
// in it, while a start made in the child never uses up the parent's single start.
TEST_F(RouteObserverDeathTest, InconsistenciesEndTheProcessWithThree) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The word matches but the pad reports analog mode, which a digital route doesn't allow.
    EXPECT_EXIT(
        {
            input_route_observer_init(10);
            input_route_observer_boundary(0, 0);
            input_route_observer_input(0xFFFF);
            input_route_observer_applied(0xFFFF, 1, 1);
        },
        testing::ExitedWithCode(3), "input route observation failed: SIO delivery differs from digital route\n");
    // With two route frames, the pressed button is still valid in frame 1. The same word in frame
    // 2 is the first tail sample and has to be 0xFFFF.
    env.set("PSX_INPUT_ROUTE_NEUTRAL_TAIL", "5");
    EXPECT_EXIT(
        {
            input_route_observer_init(2);
            frame(0, 0xFFFF);
            frame(1, kCross);
            input_route_observer_boundary(2, 2);
            input_route_observer_input(kCross);
        },
        testing::ExitedWithCode(3), "input route observation failed: post-input sample was not neutral\n");
    env.unset("PSX_INPUT_ROUTE_NEUTRAL_TAIL");
    // The input was supplied but never reported as applied, so boundary 1 finds no deliveries
    // where it needs one.
    EXPECT_EXIT(
        {
            input_route_observer_init(10);
            input_route_observer_boundary(0, 0);
            input_route_observer_input(0xFFFF);
            input_route_observer_boundary(1, 1);
        },
        testing::ExitedWithCode(3), "boundary does not follow exact SIO delivery count\n");
    EXPECT_EXIT(
        {
            input_route_observer_init(10);
            input_route_observer_input(0xFFFF);
            input_route_observer_input(0xFFFF);
        },
        testing::ExitedWithCode(3), "previous input was not delivered to SIO\n");
    // One sample has been delivered, so an end of 2 is refused; the two-pad test makes the same
    // call after two samples and succeeds.
    EXPECT_EXIT(
        {
            input_route_observer_init(10);
            frame(0, 0xFFFF);
            input_route_observer_set_end(2);
        },
        testing::ExitedWithCode(3), "input route observation failed: invalid dynamic input end\n");
    // Ten frames are numbered 0 to 9, so 10 is the first value out of range.
    EXPECT_EXIT(
        {
            input_route_observer_init(10);
            input_route_observer_resume(10);
        },
        testing::ExitedWithCode(3), "input route observation failed: resume is past the observation interval\n");
    env.set("PSX_INPUT_ROUTE_CPU_STATE", "1");
    EXPECT_EXIT(
        {
            input_route_observer_init(10);
            input_route_observer_boundary(0, 0);
        },
        testing::ExitedWithCode(3), "input route observation failed: CPU state unavailable\n");
    env.unset("PSX_INPUT_ROUTE_CPU_STATE");
    // An output that already exists ends the process, where a bad setting only makes the start
    // return 0.
    vdz_test::write_file(dir / "checkpoints.jsonl", "kept");
    EXPECT_EXIT(input_route_observer_init(10), testing::ExitedWithCode(3),
                "output .*checkpoints.jsonl: File exists\ninput route observation failed: cannot create new output\n");
    EXPECT_EQ(vdz_test::read_file(dir / "checkpoints.jsonl"), "kept") << "never overwritten";
    // The name has 4080 characters, and a slash with checkpoints.jsonl adds 18, so the path
    // exceeds 4096 even before the temporary directory is counted.
    env.set("PSX_INPUT_ROUTE_CAPTURE_DIR", (dir / std::string(4080, 'd')).string());
    EXPECT_EXIT(input_route_observer_init(10), testing::ExitedWithCode(3),
                "input route observation failed: output path too long\n");
}

TEST_F(RouteObserverDeathTest, ACompletionWithoutTerminalReturnEndsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // SetUp has cleared the terminal return setting, so the completing boundary exits with status
    // 0 instead of coming back. The empty pattern accepts whatever is on standard error.
    EXPECT_EXIT(
        {
            input_route_observer_init(1);
            frame(0, 0xFFFF);
            input_route_observer_boundary(1, 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
