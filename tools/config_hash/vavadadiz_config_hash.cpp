// The configuration hash of a game.toml as the runtime computes it, for the generator: the
// generator names its shard directories by it, and one definition keeps the two from
// drifting apart.
//
//     vavadadiz-config-hash path/to/game.toml   prints the hash as 8 hex digits
#include <cstdio>
#include <exception>

#include "config/game_config.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vavadadiz-config-hash <game.toml>\n");
        return 2;
    }
    try {
        const VAVAdadizV4::GameConfig cfg = VAVAdadizV4::load_game_config(argv[1]);
        std::printf("%08x\n", VAVAdadizV4::overlay_codegen_config_hash(cfg));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vavadadiz-config-hash: %s\n", e.what());
        return 1;
    }
    return 0;
}
