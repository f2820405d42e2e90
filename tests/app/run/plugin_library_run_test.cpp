// A native plugin library beside the real program: its plugin, named by a bundled
// package, replaces the demo's DATA.BIN and is called every VBlank; without the library the
// start is refused, and the audit finds the plugin declared.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "player_tree.h"
#include "support/demo_sites.h"
#include "support/child_process.h"

namespace {
namespace fs = std::filesystem;

struct PluginTree : PlayerTree {
    PluginTree() {
        tree.write("mods/bundled/testmod/1.0.0/manifest.toml",
                   "format_version = 11\nid = \"testmod\"\nversion = \"1.0.0\"\nname = \"Test mod\"\n"
                   "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n"
                   "default_enabled = true\n[[plugin]]\nfeature = \"main\"\nid = \"vdz.test-mod\"\n");
    }
    void add_library() const {
        fs::create_directories(tree / "plugins");
        fs::copy_file(VDZ_TEST_MOD_LIBRARY, tree / "plugins" / "libvdz_test_mod.so");
    }
};

// The bytes the library puts in DATA.BIN's place, worked out here on their own.
std::string expected_data_line() {
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 13 + 7) & 0xFF);
    const auto disc_sectors = fs::file_size(fs::path(VDZ_BINARY_DIR) / "demo.bin") / 2352;
    char line[96];
    std::snprintf(line, sizeof line, "tty: demo: DATA.BIN 5000 bytes at %u, crc %08x\n", unsigned(disc_sectors),
                  unsigned(crc32(0, bytes.data(), uInt(bytes.size()))));
    return line;
}

TEST(PluginLibraryRun, TestModReplacesDataAndSeesVBlanks) {
    PluginTree t;
    t.add_library();
    vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"},
                                 {"VAVADADIZ_NO_FORWARD=1"});
    const std::string data = expected_data_line();
    EXPECT_TRUE(child.wait_for_error_output(data)) << child.err();
    EXPECT_TRUE(child.wait_for_error_output("test-mod: vblank 60\n")) << child.err();
    // A store and a byte over it in the mod arena read back through guest memory.
    EXPECT_TRUE(child.wait_for_error_output("test-mod: arena gave word 1234ab78 display ")) << child.err();
    child.send(SIGINT);
    const vdz_test::ChildResult run = child.finish();
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    const size_t at = run.err.find("test-mod: vblank 60\n");
    EXPECT_EQ(run.err.find("test-mod: vblank 60\n", at + 1), std::string::npos) << "printed once";
    EXPECT_EQ(run.err.find("not loaded"), std::string::npos) << run.err;
}

uint32_t demo_symbol(const std::string& name) {
    const uint32_t a = vdz_test::demo_symbol(VDZ_DEMO_SITES, name);
    EXPECT_NE(a, 0u) << name << " not in " << VDZ_DEMO_SITES;
    return a;
}

// The word of the demo's executable at a guest address (its image follows a 2048-byte header).
uint32_t demo_word(uint32_t address) {
    const std::string exe = vdz_test::read_file(VDZ_DEMO_EXE);
    uint32_t load = 0, word = 0;
    std::memcpy(&load, exe.data() + 0x18, 4);
    std::memcpy(&word, exe.data() + 2048 + (address - load), 4);
    return word;
}

// The hooks' line at the 120th VBlank of a run of the demo with the given switches.
std::string hooks_line(const std::vector<std::string>& extra) {
    PluginTree t;
    t.add_library();
    const uint32_t site = demo_symbol("edge_sweep_site");
    char spec[96];
    std::snprintf(spec, sizeof spec, "VDZ_TEST_MOD_HOOKS=%x,%x,%x,%x", unsigned(demo_symbol("edge_sweep")),
                  unsigned(demo_symbol("edge_speed")), unsigned(site), unsigned(demo_word(site)));
    std::vector<std::string> env = {"VAVADADIZ_NO_FORWARD=1", spec};
    env.insert(env.end(), extra.begin(), extra.end());
    vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"}, env);
    const std::string head = "test-mod: hooks at vblank 120: ";
    EXPECT_TRUE(child.wait_for_error_output(head)) << child.err();
    child.send(SIGINT);
    const vdz_test::ChildResult run = child.finish();
    const size_t at = run.err.find(head);
    return at == std::string::npos ? std::string() : run.err.substr(at, run.err.find('\n', at) - at);
}

// The demo's game.toml lists the edge object's placement (an entry site) and its add of the
// step (an instruction site): on compiled code, the default, the plugin's entry hook runs at
// each call, its override of the step function gives the step 3 in place of 1, and its
// instruction hook sees the site once a call; the interpreter shows the same counts.
TEST(PluginLibraryRun, HooksOnCompiledCodeCountAsOnTheInterpreter) {
    const std::string compiled = hooks_line({});
    const std::string interpreted = hooks_line({"PSX_OVERLAY_NATIVE_OFF=1"});
    unsigned entry = 0, over = 0, site = 0, step = 0;
    ASSERT_EQ(std::sscanf(compiled.c_str(), "test-mod: hooks at vblank 120: entry %u override %u site %u step %u",
                          &entry, &over, &site, &step),
              4)
        << compiled;
    EXPECT_GT(entry, 20u) << compiled; // the frames drawn since the title began
    EXPECT_EQ(over, entry) << compiled;
    EXPECT_EQ(site, entry) << compiled;
    EXPECT_EQ(step, 3u) << compiled;
    EXPECT_EQ(compiled, interpreted);
}

TEST(PluginLibraryRun, NetplayKeepsALocalViewFeatureForThisPlayerOnly) {
    PluginTree t;
    t.tree.write("mods/bundled/testmod/1.0.0/manifest.toml",
                 "format_version = 11\nid = \"testmod\"\nversion = \"1.0.0\"\nname = \"Test mod\"\n"
                 "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n"
                 "default_enabled = true\n[[plugin]]\nfeature = \"main\"\nid = \"vdz.test-mod\"\n"
                 "netplay = \"local_view\"\n");
    t.add_library();
    const vdz_test::ChildResult run =
        vdz_test::run_child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--netplay"},
                            {"VAVADADIZ_NO_FORWARD=1"});
    const std::string cleared = "vavadadiz: mods cleared for netplay (vanilla session)\n";
    const std::string kept = "vavadadiz: netplay keeps testmod/main for this player's own view only\n";
    EXPECT_NE(run.out.find(cleared), std::string::npos) << run.out << run.err;
    EXPECT_GT(run.out.find(kept), run.out.find(cleared)) << run.out;
    EXPECT_NE(run.out.find(kept), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("vavadadiz: start refused (netplay_start)\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.exit_status, 1);
}

// A package naming the library's media preparer: every start with it enabled runs the
// preparer's main function, never its alternate, and the game then plays.
TEST(PluginLibraryRun, APackagesMediaPreparerRunsItsMainFunctionAtEveryStart) {
    PluginTree t;
    t.tree.write("mods/bundled/prepmod/1.0.0/manifest.toml",
                 "format_version = 11\nid = \"prepmod\"\nversion = \"1.0.0\"\nname = \"Prep mod\"\n"
                 "prepare = \"vdz.test-prep\"\n[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"media\"\n"
                 "name = \"Media\"\ndefault_enabled = true\n");
    t.add_library();
    for (int run_number = 1; run_number <= 2; ++run_number) {
        SCOPED_TRACE(run_number);
        vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"},
                                     {"VAVADADIZ_NO_FORWARD=1"});
        EXPECT_TRUE(child.wait_for_error_output("test-mod: vblank 60\n")) << child.out() << child.err();
        child.send(SIGINT);
        const vdz_test::ChildResult run = child.finish();
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        const std::string main_ran = "test-mod: preparer main ran for prepmod/media\n";
        const size_t at = run.err.find(main_ran);
        EXPECT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(main_ran, at + 1), std::string::npos) << "once a start";
        EXPECT_EQ(run.err.find("preparer alternate ran"), std::string::npos) << run.err;
        EXPECT_EQ((run.out + run.err).find("cannot launch with selected mods"), std::string::npos) << run.out;
    }
}

TEST(PluginLibraryRun, WithoutTheLibraryTheStartIsRefused) {
    PluginTree t;
    const vdz_test::ChildResult run = vdz_test::run_child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless"}, {"VAVADADIZ_NO_FORWARD=1"});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("trusted plugin is unavailable: vdz.test-mod"), std::string::npos) << run.err;
}

TEST(PluginLibraryRun, AuditFindsThePluginDeclared) {
    PluginTree t;
    t.add_library();
    const vdz_test::ChildResult run =
        app_test::run_program(t.program, {"--audit-mod-plugins", (t.tree / "mods/bundled").string(),
                                          (fs::path(VDZ_BINARY_DIR) / "mods/bundled").string()});
    EXPECT_EQ(run.out.find("UNDECLARED"), std::string::npos) << run.out;
    // The test mod beside the program's built-ins (one package each, all declared).
    EXPECT_NE(run.out.find("mod plugin audit: 12 manifest(s), 12 declared id(s), 12 registered id(s)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("mod plugin audit: PASS\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.exit_status, 0);
}

TEST(PluginLibraryRun, ALibraryThatFailsIsReportedAndTheRunGoesOn) {
    PluginTree t;
    t.tree.write("plugins/broken.so", "not a library");
    const vdz_test::ChildResult run = app_test::run_program(t.program, {"--audit-mod-plugins"});
    EXPECT_NE(run.err.find("vavadadiz: plugin library " + (t.tree / "plugins/broken.so").string() + " not loaded: "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("mod plugin audit: FAIL\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.exit_status, 1);
}

} // namespace
