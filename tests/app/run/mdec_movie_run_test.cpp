// The demo's movie through the real program under each MDEC model: a headless run with the
// debug server on, its movie rectangle read back from VRAM in both display buffers once the
// movie has ended on its last frame. The reference timing model delivers each macroblock as
// four 8x8 blocks that DMA channel 1 places as 16 rows, from the same arithmetic as the
// default model: the pictures agree pixel for pixel.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "demo/demo_layout.h"
#include "player_tree.h"
#include "savestate/route_file_writer.h"
#include "support/debug_client.h"
#include "support/running_child.h"

namespace {

constexpr int kMovieW = 16 * DEMO_MOVIE_MBS, kMovieH = 16;
// Title frame f shows movie frame f - 1 and the last one from then on: by this frame both
// buffers hold the last.
constexpr uint32_t kSettledFrame = DEMO_MOVIE_FRAMES + 4;

struct Movie {
    vdz_test::ChildResult result;
    std::vector<uint16_t> buffer[2]; // the movie rectangle of each buffer, row by row
    uint32_t frames = 0;             // frames drawn when the rectangles were read
};

nlohmann::json ask(int port, const std::string& line) {
    const std::string bytes = vdz_test::debug_request(port, line + "\n").bytes;
    auto j = nlohmann::json::parse(bytes, nullptr, false);
    return j.is_discarded() ? nlohmann::json::object() : j;
}

uint32_t frames_drawn(int port) {
    const auto j = ask(port, R"({"cmd":"read_ram","id":1,"addr":"0x801F0004","len":4})");
    if (!j.contains("hex")) return 0;
    const std::string hex = j["hex"];
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint32_t(std::stoul(hex.substr(size_t(2 * i), 2), nullptr, 16));
    return v;
}

// The guest's cycle count, or ~0 when the answer lacks it.
uint64_t guest_cycle(int port) {
    const auto j = ask(port, R"({"cmd":"irq_exc_stats","id":3})");
    return j.contains("cycle") && j["cycle"].is_number_unsigned() ? j["cycle"].get<uint64_t>() : ~uint64_t(0);
}

std::vector<uint16_t> movie_rect(int port, int buffer) {
    const auto j = ask(port, R"({"cmd":"vram_peek","id":2,"x":)" + std::to_string(DEMO_MOVIE_X) +
                                 R"(,"y":)" + std::to_string(DEMO_BUF_Y(buffer) + DEMO_MOVIE_Y) + R"(,"w":)" +
                                 std::to_string(kMovieW) + R"(,"h":)" + std::to_string(kMovieH) + "}");
    std::vector<uint16_t> px;
    if (!j.contains("hex")) return px;
    const std::string hex = j["hex"];
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) px.push_back(uint16_t(std::stoul(hex.substr(i, 4), nullptr, 16)));
    return px;
}

// An input route with pad 1 released throughout, longer than the watch.
route_test::Bytes idle_route() {
    using namespace route_test;
    constexpr uint32_t kFrames = 2000;
    return v3(8, kFrames, entry(0x201, Bytes{1, 0, 0, 0, 1}),
              digital_records(kFrames, [](uint32_t) { return uint16_t(0xFFFF); }));
}

// The demo run headless with the given switches until it has drawn kSettledFrame frames;
// with_route plays idle_route.
Movie watch_movie(std::vector<std::string> env, bool with_route = false) {
    PlayerTree t;
    const int port = vdz_test::free_loopback_port();
    env.push_back("VAVADADIZ_NO_FORWARD=1");
    if (with_route) {
        const auto file = t.tree / "idle.route";
        vdz_test::write_bytes(file, idle_route());
        env.push_back("PSX_INPUT_ROUTE_FILE=" + file.string());
    }
    vdz_test::RunningChild child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        env);
    Movie m;
    if (child.wait_for_error_output("tty: demo: running\n")) {
        // The server answers several times a frame, and a loaded machine draws slowly: the
        // bound is in requests, well above what a frame takes.
        for (int poll = 0; poll < 1000000 && (m.frames = frames_drawn(port)) < kSettledFrame; ++poll) {}
        // The server answers at any point of the guest's frame, the frame being drawn among
        // them: the rectangles are read with the program paused at a frame's end, as a player
        // pauses it. The pause holds once two answers in a row see the same guest cycle.
        EXPECT_EQ(ask(port, R"({"cmd":"host_pause","id":4,"on":1})").value("depth", 0), 1);
        bool paused = false;
        for (int poll = 0; poll < 100000 && !paused; ++poll) {
            const uint64_t c = guest_cycle(port);
            paused = c != ~uint64_t(0) && guest_cycle(port) == c;
        }
        EXPECT_TRUE(paused);
        m.frames = frames_drawn(port);
        for (int b = 0; b < 2; ++b) m.buffer[b] = movie_rect(port, b);
        ask(port, R"({"cmd":"host_pause","id":5,"on":0})");
    }
    child.send(SIGTERM);
    m.result = child.finish();
    return m;
}

// 15-bit pixel channels against the 8-bit source colour: within one step of the rounding
// of the YCbCr terms and of the 15-bit packing.
bool near(uint16_t px, uint32_t bgr) {
    const int got[3] = {px & 31, (px >> 5) & 31, (px >> 10) & 31};
    const int want[3] = {int(bgr & 0xFF) >> 3, int((bgr >> 8) & 0xFF) >> 3, int((bgr >> 16) & 0xFF) >> 3};
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > 1) return false;
    return true;
}

TEST(MdecMovieRun, TheReferenceModelsShowTheDefaultModelsPictures) {
    const Movie def = watch_movie({});
    ASSERT_EQ(def.result.exit_status, 0) << def.result.out << def.result.err;
    ASSERT_GE(def.frames, kSettledFrame) << def.result.err;
    const uint32_t colours[] = DEMO_MOVIE_COLOURS;
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(def.buffer[b].size(), size_t(kMovieW * kMovieH)) << def.result.err;
        for (int y = 0; y < kMovieH; ++y)
            for (int x = 0; x < kMovieW; ++x) {
                const uint32_t want = colours[(DEMO_MOVIE_FRAMES - 1) * DEMO_MOVIE_MBS + x / 16];
                ASSERT_TRUE(near(def.buffer[b][size_t(y * kMovieW + x)], want))
                    << "buffer " << b << " at " << x << "," << y << ": " << std::hex
                    << def.buffer[b][size_t(y * kMovieW + x)] << " for " << want;
            }
    }
    for (const char* model : {"octoshock-2.3", "nymashock-1.29.0"}) {
        SCOPED_TRACE(model);
        const Movie ref = watch_movie({std::string("PSX_MDEC_SOURCE_MODEL=") + model});
        EXPECT_EQ(ref.result.exit_status, 0) << ref.result.out << ref.result.err;
        EXPECT_GE(ref.frames, kSettledFrame) << ref.result.err;
        for (int b = 0; b < 2; ++b) EXPECT_EQ(ref.buffer[b], def.buffer[b]) << "buffer " << b;
    }
    // With the cycle-timed GPU, whose runtime serves the DMA rows of every model at the same
    // edges, as a compared run selects it.
    const Movie timed = watch_movie({"PSX_MDEC_SOURCE_MODEL=octoshock-2.3",
                                     "PSX_GPU_DMA_MODEL=octoshock-2.2.2-bounded-quad",
                                     "PSX_INPUT_ROUTE_FIELD_MODEL=octoshock-2.2.2-ntsc-raster"},
                                    true);
    EXPECT_EQ(timed.result.exit_status, 0) << timed.result.out << timed.result.err;
    EXPECT_GE(timed.frames, kSettledFrame) << timed.result.err;
    EXPECT_NE(timed.result.out.find("input_route_preloaded: start_frame=0 frames=2000"), std::string::npos)
        << timed.result.out;
    for (int b = 0; b < 2; ++b) EXPECT_EQ(timed.buffer[b], def.buffer[b]) << "cycle-timed GPU, buffer " << b;
}

TEST(MdecMovieRun, AnUnknownModelNameStopsTheStartWithTwo) {
    PlayerTree t;
    const vdz_test::ChildResult r =
        vdz_test::run_child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"},
                            {"VAVADADIZ_NO_FORWARD=1", "PSX_MDEC_SOURCE_MODEL=octoshock"});
    EXPECT_EQ(r.exit_status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("[mdec-source] unknown model\n"), std::string::npos) << r.err;
}

} // namespace
