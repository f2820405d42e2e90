// Resident packs in the real program: a plugin library beside it keeps the demo's DATA.BIN
// resident under a committed plan; the first run builds the pack and caches it under
// XDG_CACHE_HOME, the second verifies the cached file instead of reading the disc.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "player_tree.h"
#include "support/child_process.h"

namespace {
namespace fs = std::filesystem;

struct ResidentTree : PlayerTree {
    ResidentTree() {
        tree.write("mods/bundled/residentmod/1.0.0/manifest.toml",
                   "format_version = 11\nid = \"residentmod\"\nversion = \"1.0.0\"\nname = \"Resident mod\"\n"
                   "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n"
                   "default_enabled = true\n[[plugin]]\nfeature = \"main\"\nid = \"vdz.resident-mod\"\n");
        fs::create_directories(tree / "plugins");
        fs::copy_file(VDZ_RESIDENT_MOD_LIBRARY, tree / "plugins" / "libvdz_resident_mod.so");
    }
    // One run to the plugin's status line; the status record it printed.
    nlohmann::json run() const {
        vdz_test::RunningChild child({"env", "-C", tree.root().string(), program.string(), "--headless"},
                                     {"VAVADADIZ_NO_FORWARD=1", "XDG_CACHE_HOME=" + (tree / "xdg").string()});
        EXPECT_TRUE(child.wait_for_error_output("resident-mod: status ")) << child.err();
        child.send(SIGINT);
        const vdz_test::ChildResult r = child.finish();
        EXPECT_EQ(r.exit_status, 0) << r.err;
        const size_t at = r.err.find("resident-mod: status ");
        if (at == std::string::npos) return {};
        const std::string line = r.err.substr(at + 21, r.err.find('\n', at) - at - 21);
        EXPECT_NE(r.err.find("resident-mod: 9000 byte(s)"), std::string::npos) << r.err;
        return nlohmann::json::parse(line).at(0);
    }
};

TEST(ResidentPackRun, FirstRunCachesTheSecondVerifies) {
    ResidentTree t;
    const nlohmann::json first = t.run();
    EXPECT_EQ(first["state"], "prepared");
    EXPECT_EQ(first["files"], 1);
    const fs::path pack = first["path"].get<std::string>();
    EXPECT_EQ(pack.parent_path(), t.tree / "xdg" / "DEMO" / "seamless");
    ASSERT_TRUE(fs::exists(pack));
    EXPECT_EQ(fs::file_size(pack), 96u + 20 + 48 + first["bytes"].get<uint64_t>());

    const nlohmann::json second = t.run();
    EXPECT_EQ(second["state"], "verified");
    EXPECT_EQ(second["path"], first["path"]);
}

} // namespace
