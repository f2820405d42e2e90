// The product's folder as the build leaves it beside the executable: the open BIOS, the
// demo disc, its game.toml and (unless asked otherwise) the compiled code the build made.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "program_tree.h"
#include "support/demo_sites.h"

namespace demo_product {

namespace fs = std::filesystem;

inline std::string product_game_toml(const fs::path& tree) {
    return "[game]\nname = \"vavadadiz demo\"\nid = \"VDZD-00042\"\nregion = \"NTSC-U\"\nexe = \"" VDZ_DEMO_EXE
           "\"\ndisc = \"" +
           (tree / "demo.cue").string() +
           "\"\ndisc_serials = [\"VDZD-00042\"]\n\n[runtime]\nidle_skip = true\noverlay_cache = true\n\n"
           "[ravedailer]\nseeds = \"" VDZ_SOURCE_DIR "/demo/seeds.toml\"\nout_dir = \"" +
           (tree / "shards").string() + "\"\ndiscovery = \"whole-image\"\n" + vdz_test::demo_ravedailer_sites() +
           vdz_test::demo_cull_sites();
}

// The product's folder as the build leaves it.
struct ProductTree {
    app_test::ProgramTree tree;
    fs::path program = tree.place_program("vavadadiz");
    explicit ProductTree(bool compiled_code = true) {
        fs::create_directories(tree / "bios");
        fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bios/openbios.bin");
        for (const char* file : {"demo.cue", "demo.bin"})
            fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / file, tree / file);
        if (compiled_code) fs::copy(VDZ_PROGRAM_CACHE_DIR, tree / "cache", fs::copy_options::recursive);
        tree.write("vavadadiz.game.toml", product_game_toml(tree.root()));
    }
    // The game straight away: a plain run with a display would open the launcher first.
    std::vector<std::string> argv(const std::vector<std::string>& env, const std::vector<std::string>& args = {}) const {
        std::vector<std::string> a{"env",       "-u", "PSX_HEADLESS", "-u", "SDL_VIDEODRIVER", "-C",
                                   tree.root().string(), "VAVADADIZ_NO_FORWARD=1", "PSX_NO_LAUNCHER=1"};
        a.insert(a.end(), env.begin(), env.end());
        a.push_back(program.string());
        a.insert(a.end(), args.begin(), args.end());
        return a;
    }
};

} // namespace demo_product
