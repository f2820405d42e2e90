// A route capture through the real program on the player's path: the demo headless with a
// PSXRTI1 route, PSX_INPUT_ROUTE_CAPTURE_DIR and PSX_INPUT_ROUTE_CAPTURE_EVERY, to its end.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "player_tree.h"
#include "savestate/python_hashlib.h"
#include "savestate/route_file_writer.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace route_test;

constexpr uint16_t kCross = 0xBFFF;
constexpr uint32_t kFrames = 600;

// Record i (1-based) of the route.
uint16_t demo_word(uint32_t i) { return i >= 100 && i <= 110 ? kCross : 0xFFFF; }

TEST(RouteCaptureRun, TheDemoCapturedEveryThreeHundredFramesEndsComplete) {
    PlayerTree t;
    const fs::path route = t.tree / "demo.route";
    vdz_test::write_bytes(route, v1_v2("PSXRTI1", 1, 8, kFrames, digital_records(kFrames, demo_word)));
    const fs::path cap = t.tree / "cap";
    fs::create_directory(cap);
    const auto run = [&] {
        return vdz_test::run_child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"},
                                   {"VAVADADIZ_NO_FORWARD=1", "PSX_INPUT_ROUTE_FILE=" + route.string(),
                                    "PSX_INPUT_ROUTE_CAPTURE_DIR=cap", "PSX_INPUT_ROUTE_CAPTURE_EVERY=300"});
    };
    const vdz_test::ChildResult r = run();
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("input_route_capture: product=release frames=600\n"), std::string::npos) << r.out;

    // The words as the route gives them, 2 bytes each little-endian, hashed by Python.
    std::string words;
    for (uint32_t i = 1; i <= kFrames; ++i) words += std::string{char(demo_word(i) & 0xFF), char(demo_word(i) >> 8)};
    const fs::path words_file = t.tree / "words.bin";
    vdz_test::write_file(words_file, words);
    const std::string sha = hashlib_file_sha256(words_file.string());
    EXPECT_NE(r.out.find("input_route_complete: frames=600 words_sha256=" + sha + "\n"), std::string::npos) << r.out;

    const std::vector<std::string> lines = vdz_test::read_lines(cap / "checkpoints.jsonl");
    ASSERT_EQ(lines.size(), 3u);
    const char* frames[] = {"{\"frame\":0,", "{\"frame\":300,", "{\"frame\":600,"};
    const char* pngs[] = {"frame-000000.png", "frame-000300.png", "frame-000600.png"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].rfind(frames[i], 0), 0u) << lines[i];
        int w = 0, h = 0, n = 0;
        stbi_uc* px = stbi_load((cap / pngs[i]).c_str(), &w, &h, &n, 3);
        ASSERT_NE(px, nullptr) << pngs[i] << ": " << stbi_failure_reason();
        stbi_image_free(px);
        EXPECT_EQ(n, 3) << pngs[i];
        // The first boundary comes before the demo turns its display on: one black pixel.
        const bool disabled = lines[i].find("\"display_disabled\":true") != std::string::npos;
        EXPECT_EQ(disabled, i == 0) << lines[i];
        EXPECT_EQ(w, disabled ? 1 : 320) << pngs[i];
        EXPECT_EQ(h, disabled ? 1 : 240) << pngs[i];
        EXPECT_NE(lines[i].find(disabled ? "\"width\":1,\"height\":1," : "\"width\":320,\"height\":240,"),
                  std::string::npos)
            << lines[i];
    }
    const std::string complete = vdz_test::read_file(cap / "complete.json");
    EXPECT_NE(complete.find("\"stop_reason\":\"declared_observation_end_before_next_sample\""), std::string::npos);
    EXPECT_NE(complete.find("\"game_outcome\":\"unclassified\""), std::string::npos) << complete;
    EXPECT_NE(complete.find("\"applied_words_sha256\":\"" + sha + "\""), std::string::npos) << complete;
    for (const auto& e : fs::directory_iterator(cap)) {
        struct stat st;
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
    }

    // A finished capture is never written over.
    const vdz_test::ChildResult again = run();
    EXPECT_EQ(again.exit_status, 2) << again.out << again.err;
    EXPECT_NE(again.err.find("input route rejected: the capture directory already holds a finished capture (" +
                             route.string() + ")\n"),
              std::string::npos)
        << again.err;

    // An unfinished capture's files are not written over either: the run ends with 3.
    fs::remove(cap / "complete.json");
    const std::string kept = vdz_test::read_file(cap / "checkpoints.jsonl");
    const vdz_test::ChildResult stale = run();
    EXPECT_EQ(stale.exit_status, 3) << stale.out << stale.err;
    EXPECT_NE(stale.err.find("input route observation failed: cannot create new output\n"), std::string::npos)
        << stale.err;
    EXPECT_EQ(vdz_test::read_file(cap / "checkpoints.jsonl"), kept);
}

// A 120-frame route under the cycle-timed GPU model with its end declared as a frame return:
// the run ends there with status 0 once the model has counted 120 returns, one a row of the
// return probe, and the device-history probe writes its rows to the end. Compiled code, the
// default, reaches the CPU step boundary at its block starts, so it counts as the interpreter.
TEST(RouteCaptureRun, TheCycleTimedGpuEndsAtTheDeclaredReturnOnCompiledCodeAsInterpreted) {
    constexpr uint32_t kRouteFrames = 120;
    struct Ended {
        int status = -1;
        size_t returns = 0;
        std::string history_tail, err;
    };
    const auto run = [](const std::vector<std::string>& extra) {
        PlayerTree t;
        const fs::path route = t.tree / "demo.route";
        vdz_test::write_bytes(route, v1_v2("PSXRTI1", 1, 8, kRouteFrames, digital_records(kRouteFrames, demo_word)));
        const fs::path cap = t.tree / "cap";
        fs::create_directory(cap);
        std::vector<std::string> env = {"VAVADADIZ_NO_FORWARD=1",
                                        "PSX_INPUT_ROUTE_FILE=" + route.string(),
                                        "PSX_INPUT_ROUTE_CAPTURE_DIR=" + cap.string(),
                                        "PSX_GPU_DMA_MODEL=octoshock-2.2.2-bounded-quad",
                                        "PSX_INPUT_ROUTE_FIELD_MODEL=octoshock-2.2.2-ntsc-raster",
                                        "PSX_SOURCE_TERMINAL_RETURN=1",
                                        "PSX_SOURCE_CPU_RETURN_PROBE=1",
                                        "PSX_SOURCE_DEVICE_HISTORY_PROBE=1"};
        env.insert(env.end(), extra.begin(), extra.end());
        const vdz_test::ChildResult r =
            vdz_test::run_child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"}, env);
        Ended e;
        e.status = r.exit_status;
        e.err = r.out + r.err;
        const std::vector<std::string> rows = vdz_test::read_lines(cap / "cpu-return.tsv");
        e.returns = rows.empty() ? 0 : rows.size() - 1;
        const std::vector<std::string> spu = vdz_test::read_lines(cap / "spu-boundary.tsv");
        e.history_tail = spu.empty() ? "" : spu.back();
        return e;
    };
    const Ended compiled = run({});
    const Ended interpreted = run({"PSX_OVERLAY_NATIVE_OFF=1"});
    for (const Ended* e : {&compiled, &interpreted}) {
        EXPECT_EQ(e->status, 0) << e->err;
        EXPECT_EQ(e->returns, kRouteFrames) << e->err;
        EXPECT_EQ(e->err.find("RING_OVERFLOW"), std::string::npos) << e->err;
        // The last row of the history is the terminal return's.
        EXPECT_EQ(e->history_tail.rfind(std::to_string(kRouteFrames) + "\t", 0), 0u) << e->history_tail;
    }
}

TEST(RouteCaptureRun, CpuStateWithACaptureNeedsTheDiagnosticProduct) {
    PlayerTree t;
    const fs::path route = t.tree / "demo.route";
    vdz_test::write_bytes(route, v1_v2("PSXRTI1", 1, 8, 10, digital_records(10, demo_word)));
    const vdz_test::ChildResult r =
        vdz_test::run_child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"},
                            {"VAVADADIZ_NO_FORWARD=1", "PSX_INPUT_ROUTE_FILE=" + route.string(),
                             "PSX_INPUT_ROUTE_CAPTURE_DIR=cap", "PSX_INPUT_ROUTE_CPU_STATE=1"});
    EXPECT_EQ(r.exit_status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("input route rejected: PSX_INPUT_ROUTE_CPU_STATE needs the diagnostic product; a release "
                         "product honours PSX_INPUT_ROUTE_CAPTURE_DIR and PSX_INPUT_ROUTE_CAPTURE_EVERY only (" +
                         route.string() + ")\n"),
              std::string::npos)
        << r.err;
}

} // namespace
