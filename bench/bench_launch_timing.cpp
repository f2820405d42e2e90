// Cost of timing a launch step: one scope opened and ended, alone and nested, and a full
// snapshot of the ring.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/core/launch_timing.h"

namespace {

using VAVAdadizV4::HostLaunchTimingRing;
using VAVAdadizV4::HostLaunchTimingScope;

// Each benchmark passes its own local ring to the scopes, so no records carry over between runs. A
// scope lives for one pass of its loop body, so its constructor and destructor both count towards
// the measured time. The snapshot case fills its ring before timing starts.
void BM_LaunchTimingScope(benchmark::State& state) {
    HostLaunchTimingRing ring;
    for (auto _ : state) {
        HostLaunchTimingScope scope(HOST_LAUNCH_COMMIT, "package.with.a.long.name", "feature", ring);
        scope.mark_ok();
    }
}
BENCHMARK(BM_LaunchTimingScope);

void BM_LaunchTimingNestedScopes(benchmark::State& state) {
    HostLaunchTimingRing ring;
    for (auto _ : state) {
        HostLaunchTimingScope outer(HOST_LAUNCH_RUNTIME_COMMIT, "outer", nullptr, ring);
        // Destroyed before outer, since locals go in reverse order of declaration: the inner step
        // ends while the outer one is still open.
        HostLaunchTimingScope inner(HOST_LAUNCH_DISC_HASH, "inner", "disc", ring);
    }
}
BENCHMARK(BM_LaunchTimingNestedScopes);

void BM_LaunchTimingSnapshot(benchmark::State& state) {
    HostLaunchTimingRing ring;
    for (int i = 0; i < 300; ++i) HostLaunchTimingScope scope(HOST_LAUNCH_RESOLVE, "p", "f", ring);
    std::vector<HostLaunchTimingRecord> out(HostLaunchTimingRing::kCapacity);
    for (auto _ : state) benchmark::DoNotOptimize(ring.snapshot(out.data(), out.size(), nullptr, nullptr));
}
BENCHMARK(BM_LaunchTimingSnapshot);

} // namespace
