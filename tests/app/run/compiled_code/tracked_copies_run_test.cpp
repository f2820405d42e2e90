// Geometry correction as a player turns it on, in a package whose compiled code was generated
// without its PGXP-tracked copies: the program compiles them in the background with its
// bundled toolchain, binds them when they are ready, and a later run binds them from the cache.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "program_tree.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCompiling = "vavadadiz: precise geometry: compiling the tracked copies of ";
constexpr const char* kBound = "vavadadiz: precise geometry: compiled code of ";

struct CorrectedTree {
    app_test::ProgramTree tree;
    fs::path program = tree.place_program("vavadadiz");
    CorrectedTree() {
        // The compiled code the build made (not what runs in the build folder compiled since).
        fs::copy(fs::path(VDZ_BINARY_DIR) / "demo" / "shards", tree / "cache", fs::copy_options::recursive);
        fs::copy(VDZ_OVERLAY_TOOLCHAIN, tree / "overlay_toolchain",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        std::string toml = vdz_test::read_file(fs::path(VDZ_BINARY_DIR) / "vavadadiz.game.toml");
        tree.write("vavadadiz.game.toml", toml + "\n[video]\ngeometry_correction = true\n");
        // As the build generates it: the shards alone.
        for (const fs::path& p : companions()) fs::remove(p);
    }
    std::vector<fs::path> companions() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(tree / "cache")) {
            const std::string name = e.path().filename().string();
            if (name.size() > 8 && name.compare(name.size() - 8, 8, ".pgxp.so") == 0) out.push_back(e.path());
        }
        return out;
    }
    // Runs headless until the line appears, then ends the run as a player does.
    vdz_test::ChildResult run_until(const std::string& line, bool* seen) const {
        vdz_test::RunningChild child({"env", "-C", tree.root().string(), program.string(), "--headless"},
                                     {"VAVADADIZ_NO_FORWARD=1"});
        // Bounded: up to about two minutes for the compile on a loaded machine.
        *seen = child.wait_for_output(line, 1200, 100);
        child.send(SIGINT);
        return child.finish();
    }
};

// Whether a tcc is at hand for the build: the bundled toolchain's, else one on PATH.
bool tcc_at_hand(const fs::path& toolchain) {
    if (fs::exists(toolchain / "tcc" / "tcc")) return true;
    std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / "tcc").c_str(), X_OK) == 0) return true;
    return false;
}

TEST(TrackedCopiesRun, GeometryCorrectionCompilesTheTrackedCopiesOnceAndBindsThem) {
    CorrectedTree t;
    ASSERT_TRUE(t.companions().empty());
    bool bound = false;
    const vdz_test::ChildResult first = t.run_until(kBound, &bound);
    ASSERT_TRUE(bound) << first.out << first.err;
    EXPECT_NE(first.out.find("vavadadiz: geometry correction on"), std::string::npos) << first.out;
    // The compile came first, and the run went on while it ran.
    const size_t compiling = first.out.find(kCompiling), binding = first.out.find(kBound);
    ASSERT_NE(compiling, std::string::npos) << first.out;
    EXPECT_LT(compiling, binding);
    EXPECT_EQ(first.out.find("runs interpreted while PGXP is on"), std::string::npos) << first.out;
    EXPECT_EQ(first.exit_status, 0) << first.out << first.err;
    ASSERT_EQ(t.companions().size(), 1u);
    // Built by tcc when one is at hand, else by gcc, which names itself in every object.
    const std::string built = vdz_test::read_file(t.companions()[0]);
    EXPECT_EQ(built.find("GCC: (") == std::string::npos, tcc_at_hand(t.tree / "overlay_toolchain"));

    // The next run finds them in the cache: bound at once, nothing compiled.
    const vdz_test::ChildResult second = t.run_until(kBound, &bound);
    ASSERT_TRUE(bound) << second.out << second.err;
    EXPECT_EQ(second.out.find(kCompiling), std::string::npos) << second.out;
    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
}

} // namespace
