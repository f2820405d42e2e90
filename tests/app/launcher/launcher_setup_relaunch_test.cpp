// The setup host as a player meets it in a project checkout whose generated sources are
// missing: the program (under another name, beside the project's vavadadiz/ folder) opens
// the first-run wizard by itself, "Generate & rebuild..." runs the project's generator CLI
// (the setup-host tests' stand-in, which records its calls and makes the product) and the
// build tools (shell stubs), and the program then starts the product it built, which
// records its arguments and ends with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_tree.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

// The wizard's "Generate & rebuild..." in the default 1100 x 880 window.
constexpr const char* kGenerate = "click:373,727";
constexpr const char* kProduct = "build-release/Rivu_Vized_Ozuri_Rurazirora";

struct SetupCheckout {
    app_test::ProgramTree tree;
    fs::path program = tree.place_program("setup-host");
    SetupCheckout() {
        fs::create_directories(tree / "bios");
        fs::create_directories(tree / "calls");
        fs::create_directories(tree / "fakebin");
        fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bios/openbios.bin");
        for (const char* file : {"demo.cue", "demo.bin"}) fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / file, tree / file);
        fs::copy(fs::path(VDZ_BINARY_DIR) / "assets", tree / "assets", fs::copy_options::recursive);
        tree.write("game.toml", "[game]\nname = \"vavadadiz demo\"\nid = \"VDZD-00042\"\nregion = \"NTSC-U\"\nexe = \"" VDZ_DEMO_EXE
                                "\"\ndisc = \"" + (tree / "demo.cue").string() +
                                    "\"\ndisc_serials = [\"VDZD-00042\"]\n[ravedailer]\nseeds = \"" VDZ_SOURCE_DIR
                                    "/demo/seeds.toml\"\n");
        const std::string cli = vdz_test::read_file(fs::path(VDZ_SOURCE_DIR) / "tests/codegen/fakes/fake_cli.py");
        for (const char* at : {"vavadadiz/vavadadiz_cli.py", "vavadadiz/tools/new_project_layout/update_disc_set.py"})
            executable(at, cli);
        for (const char* tool : {"cmake", "ninja", "cc", "c++", "python3"}) executable(std::string("fakebin/") + tool, "#!/bin/sh\nexit 0\n");
        // The rebuild makes the product; the generate step only succeeds.
        tree.write("plan.json", "{\"rebuild\": {\"make_product\": true}}");
    }
    void executable(const std::string& rel, const std::string& text) const {
        tree.write(rel, text);
        fs::permissions(tree / rel, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                        fs::perm_options::replace);
    }
    vdz_test::ChildResult run(const std::string& script) const {
        const std::string root = tree.root().string();
        return vdz_test::run_child({"env", "-u", "PSX_HEADLESS", "-u", "PSX_NO_LAUNCHER", "-u", "SDL_VIDEODRIVER", "-u",
                                    "VAV_SCRIPT", "-u", "RIVU_VIZED_OZURI_OSTREL_FORCE_SETUP", "-u",
                                    "RIVU_VIZED_OZURI_OSTREL_BUILD_DIR", "-C", root, "VAVADADIZ_NO_FORWARD=1",
                                    "SDL_AUDIODRIVER=dummy", "RIVU_VIZED_OZURI_OSTREL_PROJECT_ROOT=" + root,
                                    "FAKE_CLI_RECORD_DIR=" + root + "/calls", "FAKE_CLI_PLAN=" + root + "/plan.json",
                                    "BRAMCOR_PYTHON=" VDZ_TEST_PYTHON3, "HOME=" + root + "/home",
                                    "PATH=" + root + "/fakebin", "VAV_SCRIPT=" + script, program.string(),
                                    "--launcher"});
    }
};

TEST(SetupRelaunch, AMissingBuildOpensTheWizardAndAFinishedBuildStartsTheProduct) {
    SetupCheckout c;
    const fs::path wizard = c.tree / "wizard.png";
    // The script's last steps never come: the build ends the launcher first.
    const auto r = c.run("wait:5;shot:" + wizard.string() + ";" + kGenerate + ";wait:3000;quit");
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("relaunch requested but no path"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("vavadadiz-codegen: relaunching ") + (c.tree / kProduct).string()),
              std::string::npos)
        << r.err;
    // The product ran, started as the setup host starts it.
    const fs::path argv_file = c.tree / "build-release/product_argv";
    ASSERT_TRUE(fs::exists(argv_file)) << r.err;
    EXPECT_EQ(vdz_test::read_file(argv_file), std::string("--launcher", 10) + '\0');
    EXPECT_EQ(vdz_test::read_file(c.tree / "build-release/product_cwd"), c.tree.root().string() + "\n");
    // The wizard was up by itself: the click at its button ran the generator, then the build.
    std::vector<std::string> calls;
    for (const auto& e : fs::directory_iterator(c.tree / "calls")) calls.push_back(e.path().filename().string());
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"000-generate", "001-rebuild"})) << r.err;
}

} // namespace
