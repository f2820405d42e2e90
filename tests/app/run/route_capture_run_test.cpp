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
