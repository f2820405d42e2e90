// resolve of one package with 500 and then 4,000 separate sparse writes (the goal: the
// time per write at 4,000 at most twice that at 500, so the collision checks do not grow
// with the square of the plan).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "mods/mod_package_manager.h"

namespace {

using namespace VAVAdadizV4;

ModPackageManager manager_with_writes(std::int64_t count) {
    ModPackageManager manager("/no/mods");
    ModPackage p;
    p.id = "p";
    p.version = "1.0.0";
    p.targets.push_back({"*", "", ""});
    ModFeature f;
    f.id = "f";
    f.default_enabled = true;
    p.features.push_back(f);
    for (std::int64_t i = 0; i < count; ++i) {
        ModPatch patch;
        patch.feature = "f";
        patch.address = 0x80010000 + 8 * i;
        patch.expected = {0, 0, 0, 0};
        ModPatchField field;
        field.offset = 1;
        field.replace = {static_cast<std::uint8_t>(i | 1)};
        patch.fields.push_back(field);
        patch.order = i;
        p.patches.push_back(patch);
    }
    manager.catalog["p"]["1.0.0"] = p;
    return manager;
}

void BM_ResolveSparseWrites(benchmark::State& state) {
    const ModPackageManager manager = manager_with_writes(state.range(0));
    for (auto _ : state) {
        ModResolution plan = manager.resolve("GAME", "exe", "d", false);
        if (!plan.ok || plan.writes.size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("the plan lost writes");
        benchmark::DoNotOptimize(plan);
    }
    // items per second: writes resolved; its inverse is the time per write.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResolveSparseWrites)->Arg(500)->Arg(4000)->Unit(benchmark::kMicrosecond);

} // namespace
