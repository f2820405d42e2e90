// What the demo's game.toml gives a headless run, as the product reads it: its first disc,
// its idle-skip choice and the compiled code generated from it. Cards and the frame budget
// are the caller's.
#pragma once

#include <filesystem>

#include "config/game_config.h"
#include "demo/runner/demo_runner.h"

namespace vdz_test {

inline vdz_demo::RunOptions demo_options_from_game(const std::filesystem::path& game_toml) {
    const auto cfg = VAVAdadizV4::load_game_config(game_toml);
    vdz_demo::RunOptions opt;
    opt.disc = cfg.discs.at(0);
    opt.idle_skip = cfg.runtime.idle_skip;
    opt.shard_cache = cfg.out_dir;
    opt.game_id = cfg.id;
    opt.config_hash = VAVAdadizV4::overlay_codegen_config_hash(cfg);
    return opt;
}

} // namespace vdz_test
