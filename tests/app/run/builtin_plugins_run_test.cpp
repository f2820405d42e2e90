// The built-in enhancement plugins through the real program: the bundled packages beside
// it, one switched on in state.toml, reach the session; the audit finds every built-in
// declared by the bundled folder.
#include <gtest/gtest.h>

#include <string>

#include "player_tree.h"
#include "support/child_process.h"
#include "support/debug_client.h"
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

// The same through the game's own store, on the default path (the demo's compiled code):
// an option on the demo's status word whose set-up store is a configured site. The option's
// site moves the configuration hash, so the build's own cache (made without it) is not what
// this run reads; the demo's code generated for this configuration is, and the run reaches
// the demo's main loop only through it (no compiled code for the title fails fast). The
// game's store puts the saved value in RAM, and the exit save writes what RAM holds.
TEST(GameOptionsRun, TheGamesStoreTakesTheSavedValueInCompiledCode) {
    const fs::path fixture = VDZ_GAME_OPTIONS_FIXTURE_DIR;
    PlayerTree t;
    fs::remove_all(t.tree / "cache");
    fs::copy(fixture / "shards", t.tree / "cache", fs::copy_options::recursive);
    fs::copy_file(fixture / "game_options.toml", t.tree / "game_options.toml");
    t.tree.write("VDZD-00042.options", "bgm=2\n");
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        {"VAVADADIZ_NO_FORWARD=1"});
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n")) << child.out() << child.err();
    // The game stored its "set-up finished" word; the saved 2 went in its place.
    EXPECT_EQ(vdz_test::debug_request(port, R"({"cmd":"mem_words","id":1,"addr":"0x801F0000","count":1})"
                                            "\n")
                  .bytes,
              "{\"id\":1,\"ok\":true,\"addr\":\"0x801F0000\",\"words\":[\"0x00000002\"]}\n");
    child.send(SIGINT);
    child.finish();
    EXPECT_EQ(vdz_test::read_file(t.tree / "VDZD-00042.options"),
              "# Persistent game options (issue #5). Written by the runtime on exit.\nformat_version=1\nbgm=2\n");
}

} // namespace
