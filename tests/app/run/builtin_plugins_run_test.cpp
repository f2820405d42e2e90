// The built-in enhancement plugins through the real program: the bundled packages beside
// it, one switched on in state.toml, reach the session; the audit finds every built-in
// declared by the bundled folder.
#include <gtest/gtest.h>

#include <string>

#include "player_tree.h"
#include "support/child_process.h"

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
