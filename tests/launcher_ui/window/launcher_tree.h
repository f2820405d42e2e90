// The launcher as the player starts it: the program in a tree with the build's BIOS, the
// demo's disc and game.toml and the launcher's assets, run with --launcher on the test's X
// server and none of the switches that would keep it headless or script it from outside.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "program_tree.h"
#include "support/child_process.h"
#include "support/demo_sites.h"

namespace launcher_test {

namespace fs = std::filesystem;

inline std::string demo_game(const fs::path& disc) {
    return "[game]\nname = \"vavadadiz demo\"\nid = \"VDZD-00042\"\nregion = \"NTSC-U\"\nexe = \"" VDZ_DEMO_EXE
           "\"\ndisc = \"" +
           disc.string() +
           "\"\ndisc_serials = [\"VDZD-00042\"]\n[ravedailer]\nseeds = \"" VDZ_SOURCE_DIR "/demo/seeds.toml\"\n" +
           vdz_test::demo_ravedailer_sites() + vdz_test::demo_cull_sites();
}

struct LauncherTree {
    app_test::ProgramTree tree;
    fs::path program = tree.place_program("vavadadiz");
    LauncherTree() {
        fs::create_directories(tree / "bios");
        fs::create_directories(tree / "shots");
        fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bios/openbios.bin");
        for (const char* file : {"demo.cue", "demo.bin"})
            fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / file, tree / file);
        tree.write("game.toml", demo_game(tree / "demo.cue"));
        fs::copy(fs::path(VDZ_BINARY_DIR) / "assets", tree / "assets", fs::copy_options::recursive);
    }
    // env holds NAME=value words put before the program; args follow it.
    vdz_test::ChildResult run(const std::vector<std::string>& env,
                              const std::vector<std::string>& args = {"--launcher"}) const {
        std::vector<std::string> argv{"env",
                                      "-u",
                                      "PSX_HEADLESS",
                                      "-u",
                                      "PSX_NO_LAUNCHER",
                                      "-u",
                                      "SDL_VIDEODRIVER",
                                      "-u",
                                      "PSX_LAUNCHER_BOOT_TIMING",
                                      "-u",
                                      "VAV_BOOT_TIMING",
                                      "-u",
                                      "VAV_SCRIPT",
                                      "-u",
                                      "OSTREL_DISC_HINT",
                                      "-C",
                                      tree.root().string(),
                                      "VAVADADIZ_NO_FORWARD=1"};
        argv.insert(argv.end(), env.begin(), env.end());
        argv.push_back(program.string());
        argv.insert(argv.end(), args.begin(), args.end());
        return vdz_test::run_child(argv);
    }
    fs::path shot(const char* name) const { return tree / "shots" / name; }
};

// The launcher without a desktop dialog program on the PATH, scripted by the test.
struct NoDialogsTree : LauncherTree {
    fs::path no_dialogs = tree / "no-dialogs";
    NoDialogsTree() { fs::create_directories(no_dialogs); }
    vdz_test::ChildResult run(const std::string& script) const {
        return LauncherTree::run({"PATH=" + no_dialogs.string(), "VAV_SCRIPT=" + script});
    }
    std::string settings() const { return vdz_test::read_file(tree / "settings.toml"); }
};

// The value of key in the [section] of a TOML text, as written ("" when absent).
inline std::string toml_value(const std::string& text, const std::string& section, const std::string& key) {
    size_t at = text.find("[" + section + "]");
    if (at == std::string::npos) return "";
    const size_t end = text.find("\n[", at + 1);
    while ((at = text.find("\n" + key, at)) != std::string::npos && at < end) {
        const size_t eq = text.find('=', at);
        const size_t line_end = text.find('\n', at + 1);
        if (eq < line_end && text.find_first_not_of(' ', at + 1 + key.size()) == eq) {
            const size_t v = text.find_first_not_of(' ', eq + 1);
            return text.substr(v, line_end - v);
        }
        ++at;
    }
    return "";
}

// Keeps a shot under the build folder, for a person to look at after the run.
inline void keep(const fs::path& shot) {
    std::error_code ec;
    fs::create_directories(fs::path(VDZ_BINARY_DIR) / "launcher_shots", ec);
    fs::copy_file(shot, fs::path(VDZ_BINARY_DIR) / "launcher_shots" / shot.filename(),
                  fs::copy_options::overwrite_existing, ec);
}

} // namespace launcher_test
