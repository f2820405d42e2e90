// Runs the programs of one random batch interpreted and compiled and prints how each pair of
// runs compares: "ok <name>", or "diff <name>" and one indented line per difference. Used by
// the long check and the shrinker (progcheck.py), which generate and compile the batches.
//   random_program_runner <batch.exe> <manifest> <cache root> <game id> [program ...]
#include <cstdio>
#include <set>
#include <string>

#include "differential.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <batch.exe> <manifest> <cache root> <game id> [program ...]\n", argv[0]);
        return 2;
    }
    std::string error;
    const auto programs = vdz_diff::read_manifest(argv[2], &error);
    if (!error.empty()) {
        std::fprintf(stderr, "random_program_runner: %s\n", error.c_str());
        return 2;
    }
    if (!vdz_diff::open_cache(argv[3], argv[4], &error)) {
        std::fprintf(stderr, "random_program_runner: %s\n", error.c_str());
        return 2;
    }
    const std::set<std::string> only(argv + 5, argv + argc);
    int differing = 0;
    for (const auto& p : programs) {
        if (!only.empty() && !only.count(p.name)) continue;
        const auto interpreted = vdz_diff::run_program(argv[1], p, false);
        const auto compiled = vdz_diff::run_program(argv[1], p, true);
        const auto diffs = vdz_diff::differences(interpreted, compiled);
        if (diffs.empty()) {
            // A program that halted on a guest fault in both runs matched only up to the halt.
            std::printf("ok %s%s\n", p.name.c_str(), interpreted.error.empty() ? "" : " halted");
            continue;
        }
        ++differing;
        std::printf("diff %s\n", p.name.c_str());
        for (const auto& d : diffs) std::printf("  %s\n", d.c_str());
    }
    vdz_diff::close_cache();
    std::fflush(stdout);
    return differing ? 1 : 0;
}
