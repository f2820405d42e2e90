// DuckStation-layout upload tracking with 1,000 tracked uploads: a VRAM write beside all of
// them (every VRAM write reports one) against hashing one 16 x 16 rectangle, and an upload
// report of 64 x 64 words against hashing those words alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hdassets/duck_texture_pack.h"

// Every allocation of the program counted (operator new reaches malloc too), so a benchmark
// can show it made none.
static std::atomic<uint64_t> g_allocations{0};
extern "C" {
void* __libc_malloc(size_t);
void* malloc(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
}

namespace {

struct TrackedPack {
    std::filesystem::path dir;
    DuckTexturePack* pack = nullptr;
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512);

    TrackedPack() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vdz-duck-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint16_t>(i * 40503u);
        char err[256];
        if (!duck_texture_pack_create(dir.string().c_str(), &pack, err, sizeof err)) std::abort();
        // 1,000 uploads of 8 x 8 words over the left 640 x 100 words.
        for (uint32_t i = 0; i < 1000; ++i)
            if (!duck_texture_pack_track_upload(pack, (i % 80) * 8, (i / 80) * 8, 8, 8, vram.data(), vram.size()))
                std::abort();
    }
    ~TrackedPack() {
        duck_texture_pack_destroy(pack);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_InvalidateTouchingNothing(benchmark::State& state) {
    TrackedPack t;
    duck_texture_pack_invalidate(t.pack, 800, 300, 16, 16); // settles the census first
    const uint64_t before = g_allocations.load();
    for (auto _ : state) duck_texture_pack_invalidate(t.pack, 800, 300, 16, 16);
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
    benchmark::DoNotOptimize(duck_texture_pack_revision(t.pack));
}
BENCHMARK(BM_InvalidateTouchingNothing);

void BM_HashRect16x16(benchmark::State& state) {
    TrackedPack t;
    for (auto _ : state) benchmark::DoNotOptimize(duck_texture_hash_rect(t.vram.data(), t.vram.size(), 800, 300, 16, 16));
}
BENCHMARK(BM_HashRect16x16);

// The same spot every time: each report replaces the one before it.
void BM_UploadReport64x64(benchmark::State& state) {
    TrackedPack t;
    for (auto _ : state)
        benchmark::DoNotOptimize(duck_texture_pack_track_upload(t.pack, 704, 256, 64, 64, t.vram.data(), t.vram.size()));
}
BENCHMARK(BM_UploadReport64x64);

void BM_HashWords64x64(benchmark::State& state) {
    const std::vector<uint16_t> words(64 * 64, 0x1234);
    for (auto _ : state) benchmark::DoNotOptimize(duck_texture_hash_words_le(words.data(), words.size()));
}
BENCHMARK(BM_HashWords64x64);

} // namespace
