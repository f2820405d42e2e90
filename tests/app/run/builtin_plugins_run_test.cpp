// The built-in enhancement plugins through the real program: the bundled packages beside
// it, one switched on in state.toml, reach the session; the audit finds every built-in
// declared by the bundled folder.
#include <gtest/gtest.h>

#include <string>

#include "player_tree.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {
namespace fs = std::filesystem;

struct BundledTree : PlayerTree {
    BundledTree() {
        fs::create_directories(tree / "mods" / "bundled");
        fs::copy(fs::path(VDZ_BINARY_DIR) / "mods" / "bundled", tree / "mods" / "bundled",
                 fs::copy_options::recursive);
    }
};

TEST(BuiltinPluginsRun, FastLoadingFromStateReachesTheSession) {
    const struct {
        const char* values;
        const char* line;
    } cases[] = {
        {"multiplier = \"8\"", "vavadadiz: mod selected 8x load acceleration"},
        {"multiplier = \"8\"\nuncapped = \"true\"", "vavadadiz: mod selected uncapped load acceleration"},
    };
    for (const auto& c : cases) {
        BundledTree t;
        t.tree.write("mods/state.toml",
                     std::string("format_version = 2\n\n[[feature]]\npackage_id = \"psx.enhancement.fast-loading\"\n"
                                 "id = \"fast-loading\"\nenabled = true\n[feature.values]\n") +
                         c.values + "\n");
        vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"},
                                     {"VAVADADIZ_NO_FORWARD=1"});
        EXPECT_TRUE(child.wait_for_output(c.line)) << child.out() << child.err();
        child.send(SIGINT);
        child.finish();
    }
}

TEST(BuiltinPluginsRun, BundledFolderDeclaresEveryBuiltin) {
    const vdz_test::ChildResult run = app_test::run_program(
        fs::path(VDZ_PROGRAM), {"--audit-mod-plugins", (fs::path(VDZ_BINARY_DIR) / "mods" / "bundled").string()});
    EXPECT_EQ(run.out.find("UNDECLARED"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mod plugin audit: PASS\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.exit_status, 0);
}

} // namespace

namespace {

// The game's options persist through the real program: a value the game never stored this
// run stays as the file had it, under the written header.
TEST(GameOptionsRun, TheExitSaveKeepsAValueTheGameNeverStored) {
    PlayerTree t;
    t.tree.write("game_options.toml", "[[option]]\nname = \"bgm\"\naddr = \"801F0000\"\nsize = 1\nmin = 0\nmax = 2\n");
    t.tree.write("VDZD-00042.options", "bgm=2\n");
    const vdz_test::ChildResult run = t.run_until("tty: demo: running");
    EXPECT_NE(run.out.find("vavadadiz: game options persistence armed (1 field(s)) -> "), std::string::npos)
        << run.out;
    EXPECT_EQ(vdz_test::read_file(t.tree / "VDZD-00042.options"),
              "# Persistent game options (issue #5). Written by the runtime on exit.\nformat_version=1\nbgm=2\n");
}

} // namespace
