// Input routes through the real program on the player's path: PSX_INPUT_ROUTE_FILE on a
// headless run of the demo, each run in a fresh copy of the tree (the demo keeps a run
// count on its memory card). Markers compare the whole machine with recorded checkpoints, so
// the same route must give the same cycle count and RAM digest every time.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "player_tree.h"
#include "savestate/container/boot_state.h"
#include "savestate/route_file_writer.h"
#include "support/child_process.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;
using namespace route_test;

constexpr uint16_t kCross = 0xBFFF;
constexpr uint32_t kFrames = 400;

Bytes checkpoint(uint32_t frame, uint64_t cycle, const std::string& sha_hex) {
    Bytes p;
    put32(p, frame);
    put32(p, 0);
    put32(p, uint32_t(cycle));
    put32(p, uint32_t(cycle >> 32));
    for (size_t i = 0; i < 64; i += 2) p.push_back(uint8_t(std::stoi(sha_hex.substr(i, 2), nullptr, 16)));
    p.insert(p.end(), 512 * 8, 0);
    return entry(0x80000111u, p);
}

// One digital port; cross held at frames 100-110 when press is set.
Bytes demo_route(bool press, const Bytes& checkpoints = {}) {
    Bytes layout{1, 0, 0, 0, 1};
    return v3(8, kFrames, cat({entry(0x201, layout), marker(0, 1), marker(300, 2), checkpoints}),
              digital_records(
                  kFrames, [press](uint32_t i) { return uint16_t(press && i >= 100 && i <= 110 ? kCross : 0xFFFF); }));
}

struct RouteRun {
    vdz_test::ChildResult result;
    uint64_t cycle = 0;
    std::string ram_sha;
};

// A fresh tree, the route beside the program, the run to its own end.
RouteRun run_route(const Bytes& route, std::vector<std::string> env = {}) {
    PlayerTree t;
    const fs::path file = t.tree / "demo.route";
    vdz_test::write_bytes(file, route);
    env.push_back("VAVADADIZ_NO_FORWARD=1");
    env.push_back("PSX_INPUT_ROUTE_FILE=" + file.string());
    env.push_back("PSX_INPUT_ROUTE_EXIT_AFTER_MARKERS=1");
    RouteRun r;
    r.result = vdz_test::run_child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"}, env);
    std::smatch m;
    static const std::regex line(
        "input_route_marker: frame=300 kind=gameplay cycle=([0-9]+) ram_sha256=([0-9a-f]{64})");
    if (std::regex_search(r.result.out, m, line)) {
        r.cycle = std::stoull(m[1]);
        r.ram_sha = m[2];
    }
    return r;
}

// The demo started headless with only the given switches: no route.
RouteRun run_route_without_route(std::vector<std::string> env) {
    PlayerTree t;
    env.push_back("VAVADADIZ_NO_FORWARD=1");
    RouteRun r;
    r.result = vdz_test::run_child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"}, env);
    return r;
}

TEST(RouteRun, MarkersOfTheDemoMatchTheirCheckpointsAndACycleOffEndsWithThree) {
    const RouteRun first = run_route(demo_route(true));
    ASSERT_EQ(first.result.exit_status, 0) << first.result.out << first.result.err;
    EXPECT_NE(first.result.out.find("input_route_preloaded: start_frame=0 frames=400 steps=3 format=PSXRTI3 "
                                    "product=release\n"),
              std::string::npos)
        << first.result.out;
    EXPECT_NE(first.result.out.find("input_route_marker: frame=0 kind=menu cycle="), std::string::npos);
    ASSERT_FALSE(first.ram_sha.empty()) << first.result.out;
    EXPECT_NE(first.result.out.find("checkpoint=unrecorded\n"), std::string::npos);

    const RouteRun match = run_route(demo_route(true, checkpoint(300, first.cycle, first.ram_sha)));
    EXPECT_EQ(match.result.exit_status, 0) << match.result.out << match.result.err;
    EXPECT_NE(match.result.out.find("input_route_marker: frame=300 kind=gameplay cycle=" + std::to_string(first.cycle) +
                                    " ram_sha256=" + first.ram_sha + " checkpoint=match\n"),
              std::string::npos)
        << match.result.out;
    EXPECT_NE(match.result.out.find("input_route_markers_complete: markers=2 result=match\n"), std::string::npos)
        << match.result.out;

    const RouteRun off = run_route(demo_route(true, checkpoint(300, first.cycle + 1, first.ram_sha)));
    EXPECT_EQ(off.result.exit_status, 3) << off.result.out << off.result.err;
    EXPECT_NE(off.result.out.find("checkpoint=mismatch\n"), std::string::npos) << off.result.out;
    EXPECT_NE(off.result.out.find("input_route_marker_expected: frame=300 cycle=" + std::to_string(first.cycle + 1) +
                                  " ram_sha256=" + first.ram_sha + " differing_pages="),
              std::string::npos)
        << off.result.out;
    EXPECT_NE(off.result.out.find("input_route_markers_complete: markers=2 result=mismatch\n"), std::string::npos);

    const RouteRun idle = run_route(demo_route(false));
    EXPECT_EQ(idle.result.exit_status, 0) << idle.result.err;
    ASSERT_FALSE(idle.ram_sha.empty()) << idle.result.out;
    EXPECT_NE(idle.ram_sha, first.ram_sha) << "the press shows in RAM";
}

// Each timed GPU model, selected by name with the route that a compared run needs, plays the
// demo's route to its end with the DMA channels on their source-profile rows (the CD and
// ordering-table rows too, where named); the cycle-timed one also needs the NTSC raster
// selector. The bounded linked list without the cycle-timed GPU admits only state commands,
// so the demo's drawing stops it with 2. A name outside the three stops the start.
TEST(RouteRun, EachTimedGpuModelPlaysTheRouteToItsEnd) {
    struct Case {
        const char* model;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"octoshock-2.2.2-vram-upload", {}},
        {"octoshock-2.2.2-vram-upload",
         {"PSX_CD_DMA_MODEL=octoshock-2.2.2", "PSX_INPUT_ROUTE_DMA_MODEL=octoshock-2.2.2-otc"}},
        {"octoshock-2.2.2-bounded-quad", {"PSX_INPUT_ROUTE_FIELD_MODEL=octoshock-2.2.2-ntsc-raster"}},
        {"octoshock-2.2.2-bounded-quad",
         {"PSX_INPUT_ROUTE_FIELD_MODEL=octoshock-2.2.2-ntsc-raster", "PSX_CD_DMA_MODEL=octoshock-2.2.2",
          "PSX_INPUT_ROUTE_DMA_MODEL=octoshock-2.2.2-otc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        std::vector<std::string> env = c.env;
        env.push_back(std::string("PSX_GPU_DMA_MODEL=") + c.model);
        const RouteRun r = run_route(demo_route(true), env);
        EXPECT_EQ(r.result.exit_status, 0) << r.result.out << r.result.err;
        EXPECT_NE(r.result.out.find("input_route_markers_complete: markers=2"), std::string::npos) << r.result.out;
        EXPECT_FALSE(r.ram_sha.empty());
    }
    const RouteRun bounded_list =
        run_route(demo_route(true), {"PSX_GPU_DMA_MODEL=octoshock-2.2.2-bounded-linked-list"});
    EXPECT_EQ(bounded_list.result.exit_status, 2);
    EXPECT_NE(bounded_list.result.err.find("[dma-model] source GPU linked list: command outside the bounded profile\n"),
              std::string::npos)
        << bounded_list.result.err;
    const RouteRun cd_without_route = run_route_without_route({"PSX_CD_DMA_MODEL=octoshock-2.2.2"});
    EXPECT_EQ(cd_without_route.result.exit_status, 2);
    EXPECT_NE(cd_without_route.result.err.find("[dma-model] invalid source CD model or missing route\n"),
              std::string::npos)
        << cd_without_route.result.err;
    const RouteRun quad_alone = run_route(demo_route(true), {"PSX_GPU_DMA_MODEL=octoshock-2.2.2-bounded-quad"});
    EXPECT_NE(quad_alone.result.exit_status, 0);
    EXPECT_NE(quad_alone.result.err.find("source GPU model requires the source NTSC raster selector"),
              std::string::npos)
        << quad_alone.result.err;
    const RouteRun unknown = run_route(demo_route(true), {"PSX_GPU_DMA_MODEL=octoshock-2.2.2"});
    EXPECT_NE(unknown.result.exit_status, 0);
    EXPECT_NE(unknown.result.err.find("invalid source GPU configuration"), std::string::npos) << unknown.result.err;
}

// Under the cycle-timed GPU the CPU step boundary writes its comparison captures at every
// frame return and saves the state a listed return asks for; the route still plays to its
// end. Observer checkpoints are absent in this product, so the save stops short of its
// manifest and says so, after the state and the card beside it are written.
TEST(RouteRun, TheCycleTimedGpuWritesReturnCapturesAndSavesAListedReturn) {
    PlayerTree t;
    const fs::path file = t.tree / "demo.route";
    vdz_test::write_bytes(file, demo_route(true));
    const fs::path cap = t.tree / "cap";
    fs::create_directory(cap);
    const vdz_test::ChildResult r = vdz_test::run_child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless"},
        {"VAVADADIZ_NO_FORWARD=1", "PSX_INPUT_ROUTE_FILE=" + file.string(), "PSX_INPUT_ROUTE_EXIT_AFTER_MARKERS=1",
         "PSX_GPU_DMA_MODEL=octoshock-2.2.2-bounded-quad", "PSX_INPUT_ROUTE_FIELD_MODEL=octoshock-2.2.2-ntsc-raster",
         "PSX_INPUT_ROUTE_CAPTURE_DIR=" + cap.string(), "PSX_SOURCE_CPU_RETURN_PROBE=1", "PSX_TAS_SAVE_STATE_AT=60"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("input_route_markers_complete: markers=2"), std::string::npos) << r.out;

    // One row per return, numbered from 1 without a gap. Returns come once a progressive
    // NTSC frame: at 33,868,800 cycles a second and 59.826 frames a second, 566,122 cycles
    // apart (a boundary later or earlier by the length of a compiled block).
    const std::vector<std::string> rows = vdz_test::read_lines(cap / "cpu-return.tsv");
    ASSERT_GT(rows.size(), 200u);
    std::vector<uint64_t> spacing;
    uint64_t last_cycle = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        std::smatch m;
        static const std::regex row("^([0-9]+)\\t([0-9A-F]{8})\\t([0-9]+)(\\t[0-9A-F]{8}){35}$");
        ASSERT_TRUE(std::regex_match(rows[i], m, row)) << rows[i];
        EXPECT_EQ(std::stoul(m[1]), i);
        const uint64_t cycle = std::stoull(m[3]);
        ASSERT_GT(cycle, last_cycle);
        if (i > 1) spacing.push_back(cycle - last_cycle);
        last_cycle = cycle;
    }
    std::sort(spacing.begin(), spacing.end());
    const uint64_t median = spacing[spacing.size() / 2];
    EXPECT_GE(median, 566122u - 128u);
    EXPECT_LE(median, 566122u + 128u);
    EXPECT_EQ(vdz_test::read_lines(cap / "dma-boundary.tsv").size(), 1 + 7 * (rows.size() - 1));
    EXPECT_EQ(vdz_test::read_lines(cap / "gpu-clock.tsv").size(), rows.size());

    // Return 60 asks; the save waits for a return where the dispatcher names a resumable
    // instruction, and every return passed over says so.
    std::smatch m;
    static const std::regex refused(
        "\\[tas-stateio\\] save refused: full actual input/audit checkpoint unavailable at return ([0-9]+)\n");
    ASSERT_TRUE(std::regex_search(r.err, m, refused)) << r.err;
    const unsigned saved = std::stoul(m[1]);
    ASSERT_GE(saved, 60u);
    for (unsigned k = 60; k < saved; ++k)
        EXPECT_NE(r.err.find("[tas-stateio] return " + std::to_string(k) +
                             " has no represented instruction continuation; capture deferred to the next return\n"),
                  std::string::npos)
            << k;
    char name[40];
    std::snprintf(name, sizeof name, "tas-state-%06u.pst", saved);
    const fs::path state = cap / name;
    ASSERT_TRUE(fs::exists(state)) << r.err;
    uint32_t pc = 0;
    EXPECT_EQ(boot_state_peek_cpu_pc(state.c_str(), &pc), 1);
    EXPECT_NE(pc, 0u);
    EXPECT_FALSE(fs::exists(state.string() + ".tmp"));
    EXPECT_EQ(fs::file_size(state.string() + ".card1.mcd"), 131072u);
    EXPECT_FALSE(fs::exists(state.string() + ".json"));
    size_t states = 0;
    for (const auto& e : fs::directory_iterator(cap)) states += e.path().extension() == ".pst";
    EXPECT_EQ(states, 1u);
}

TEST(RouteRun, ARouteRecordedOnAnotherProductEndsTheStartWithTwo) {
    const Bytes route =
        v3(8, 10, identity(std::string(40, 'e')), digital_records(10, [](uint32_t) { return uint16_t(0xFFFF); }));
    const RouteRun r = run_route(route);
    EXPECT_EQ(r.result.exit_status, 2) << r.result.out << r.result.err;
    const std::string& out = r.result.out;
    EXPECT_NE(out.find("vavadadiz: input route refused: it was recorded on a different product\n  pin        route=" +
                       std::string(40, 'e') + "  product=(none: built outside a psxostrel git checkout)\n"),
              std::string::npos)
        << out;
    // The recorded serial and BIOS differ from the demo's; only differing lines are printed.
    EXPECT_NE(out.find("  disc       route=SLUS-01234  product=VDZD-00042\n"), std::string::npos) << out;
    std::string recorded_digest; // the writer's disc digest entry: 32 bytes of 0xAB
    for (int i = 0; i < 32; ++i) recorded_digest += "ab";
    EXPECT_NE(out.find("  disc hash  route=" + recorded_digest + "  product="), std::string::npos) << out;
}

TEST(RouteRun, APhysicalAnalogPressRefusesTheStart) {
    Bytes recs;
    dualshock_record(recs, 1, 0xFFFF, 0);
    dualshock_record(recs, 2, 0xFFFF, 1);
    const RouteRun r = run_route(v1_v2("PSXRTI2", 2, 12, 2, recs));
    EXPECT_EQ(r.result.exit_status, 2);
    EXPECT_NE(r.result.err.find("input route rejected: physical Analog press is not qualified ("), std::string::npos)
        << r.result.err;
    EXPECT_NE(r.result.err.find("vavadadiz: prestart input route rejected\n"), std::string::npos) << r.result.err;
}

TEST(RouteRun, ADualShockRouteIsAdmittedAndPlays) {
    PlayerTree t;
    Bytes recs;
    for (uint32_t i = 1; i <= 30; ++i) dualshock_record(recs, i, i < 10 ? kCross : 0xFFFF, 0);
    const fs::path file = t.tree / "ds.route";
    vdz_test::write_bytes(file, v1_v2("PSXRTI2", 2, 12, 30, recs));
    vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"},
                                 {"VAVADADIZ_NO_FORWARD=1", "PSX_INPUT_ROUTE_FILE=" + file.string()});
    EXPECT_TRUE(child.wait_for_output(
        "input_route_preloaded: start_frame=0 frames=30 steps=2 format=PSXRTI2 product=release\n"))
        << child.out() << child.err();
    EXPECT_TRUE(child.wait_for_error_output("tty: demo: running\n")) << child.out() << child.err();
    child.send(SIGINT);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

} // namespace
