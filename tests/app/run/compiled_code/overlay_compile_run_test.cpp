// The demo's camera overlay on the player's path: the title reads it from its disc at boot and
// calls it every frame. A fresh install has no compiled code for it: the first frames run it
// interpreted, the background compile builds it with tcc (fast to build) and the session runs
// that build, then the compile that follows builds it with gcc (fast to run), which the same
// session takes up. The next session starts on gcc's build and compiles nothing again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/demo_layout.h"
#include "player_tree.h"
#include "support/child_process.h"
#include "support/debug_client.h"
#include "support/running_child.h"
#include "support/shard_files.h"

namespace {

namespace fs = std::filesystem;

// The overlay's camera entry (its table of entries comes first, the code after it), as the
// candidates and the native ring name it (physical) and as its shard is named.
constexpr const char* kCameraEntry = "0x00100010";
constexpr const char* kCameraShard = "80100010_";

bool tcc_installed() { return vdz_test::run_child({"sh", "-c", "command -v tcc"}).exit_status == 0; }

// The shard libraries of one cache tier holding the overlay's code (named by load address).
std::vector<fs::path> overlay_shards(const fs::path& cache, const char* tier, const char* stem = "801") {
    return vdz_test::shard_libraries(cache, "VDZD-00042", tier, stem);
}

std::string text_of(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The install as the build stages it: the program, its game.toml, the compiled code the build
// made and the compiled-code toolchain beside them.
struct InstallTree : PlayerTree {
    InstallTree() {
        fs::copy(VDZ_OVERLAY_TOOLCHAIN, tree / "overlay_toolchain",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
};

struct Session {
    const PlayerTree& t;
    int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child{
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        {"VAVADADIZ_NO_FORWARD=1"}};
    std::string ask(const std::string& line) const { return vdz_test::debug_request(port, line + "\n").bytes; }
    std::string compile_status() const { return ask(R"({"cmd":"autocompile_status","id":1})"); }
    // Asks until the background compile's state satisfies done (or a minute has gone by).
    std::string until(bool (*done)(const std::string&)) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::string s = compile_status();
        while (!done(s) && std::chrono::steady_clock::now() < end) s = compile_status();
        return s;
    }
    bool mapped(const fs::path& so) const {
        return text_of("/proc/" + std::to_string(child.pid()) + "/maps").find(so.string()) != std::string::npos;
    }
    // Whether a recent native call entered the overlay's camera.
    bool camera_ran_natively() const {
        return ask(R"({"cmd":"overlay_native_ring","id":2})").find(std::string("\"addr\":\"") + kCameraEntry + "\"") !=
               std::string::npos;
    }
};

bool idle_after_gcc(const std::string& s) {
    return s.find("\"state\":\"idle\"") != std::string::npos && s.find("PENDING=0") != std::string::npos;
}

TEST(OverlayCompileRun, TheOverlayRunsFromTccsBuildThenFromGccsAndTheNextSessionCompilesNothing) {
    if (!tcc_installed()) GTEST_SKIP() << "no tcc on PATH: the quick tier is not exercised";
    InstallTree t;
    const fs::path cache = t.tree / "cache";
    ASSERT_TRUE(overlay_shards(cache, "gcc").empty()) << "the build made no code for the overlay";
    {
        Session s{t};
        ASSERT_TRUE(s.child.wait_for_error_output("tty: demo: running\n")) << s.child.out() << s.child.err();
        const std::string status = s.until(idle_after_gcc);
        ASSERT_TRUE(idle_after_gcc(status)) << status;
        EXPECT_NE(status.find("\"fails\":0,"), std::string::npos) << status;
        const std::vector<fs::path> tcc = overlay_shards(cache, "tcc"), gcc = overlay_shards(cache, "gcc");
        ASSERT_FALSE(tcc.empty()) << status;
        ASSERT_EQ(gcc.size(), tcc.size()) << status;
        // Both builds of the camera went into the session, tcc's and then gcc's, whose
        // candidate heads the entry's chain; and the camera runs compiled.
        const std::vector<fs::path> tcc_camera = overlay_shards(cache, "tcc", kCameraShard),
                                    gcc_camera = overlay_shards(cache, "gcc", kCameraShard);
        ASSERT_EQ(tcc_camera.size(), 1u);
        ASSERT_EQ(gcc_camera.size(), 1u);
        EXPECT_TRUE(s.mapped(tcc_camera[0])) << tcc_camera[0];
        EXPECT_TRUE(s.mapped(gcc_camera[0])) << gcc_camera[0];
        const std::string candidates = s.ask(std::string(R"({"cmd":"overlay_candidates","id":3,"pc":")") +
                                             kCameraEntry + "\"}");
        const size_t head = candidates.find("\"dll\":"), next = candidates.find("\"dll\":", head + 1);
        ASSERT_NE(next, std::string::npos) << candidates;
        EXPECT_GT(std::stoi(candidates.substr(head + 6)), std::stoi(candidates.substr(next + 6)))
            << "the later library, gcc's, heads: " << candidates;
        bool native = false;
        for (int tries = 0; tries < 1000 && !native; ++tries) native = s.camera_ran_natively();
        EXPECT_TRUE(native);
        s.child.send(SIGINT);
        s.child.finish();
    }
    const std::vector<fs::path> gcc = overlay_shards(cache, "gcc", kCameraShard);
    ASSERT_EQ(gcc.size(), 1u);
    const auto built = fs::last_write_time(gcc[0]);
    {
        Session s{t};
        ASSERT_TRUE(s.child.wait_for_error_output("tty: demo: running\n")) << s.child.out() << s.child.err();
        bool native = false;
        for (int tries = 0; tries < 1000 && !native; ++tries) native = s.camera_ran_natively();
        EXPECT_TRUE(native);
        EXPECT_TRUE(s.mapped(gcc[0])) << gcc[0];
        const std::string status = s.compile_status();
        EXPECT_EQ(status.find("PSX_SHARD_RESULT ok=1"), std::string::npos) << status;
        s.child.send(SIGINT);
        s.child.finish();
    }
    EXPECT_EQ(fs::last_write_time(gcc[0]), built);
}

} // namespace
