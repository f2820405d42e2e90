// The Beetle-style pack's decoded images.
//
// BM_Preload/4 against BM_Preload/1: preloading 32 PNGs of 512 x 512 on up to four threads
// against one, in the same run; the goal is at least 0.7 x min(4, hardware threads) times
// faster. BM_RequestReady, a request for a key already decoded (what every matched draw
// asks), against BM_HashProbe, one probe of a hash map of as many keys: at most 3x.
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "hdassets/hd_texture_pack.h"

namespace {

constexpr int kImages = 32;
constexpr int kSide = 512;
constexpr uint32_t kPal = 0xABCD0123;

struct PackDir {
    std::filesystem::path dir;
    PackDir() {
        char tmpl[] = "/tmp/vdz-bench-decode-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        std::vector<uint8_t> rgba(size_t{kSide} * kSide * 4);
        for (int i = 0; i < kImages; ++i) {
            // Texture with some structure so the PNG is not trivially small.
            for (size_t p = 0; p < rgba.size(); ++p) rgba[p] = static_cast<uint8_t>((p * 31 + i * 7) ^ (p >> 11));
            char name[32];
            std::snprintf(name, sizeof name, "%08X-%08X.png", i + 1, kPal);
            if (!stbi_write_png((dir / name).c_str(), kSide, kSide, 4, rgba.data(), kSide * 4)) std::abort();
        }
    }
    ~PackDir() { std::filesystem::remove_all(dir); }
    HdTexturePack* open() const {
        HdTexturePack* pack = nullptr;
        char err[256];
        if (!hd_texture_pack_create(dir.c_str(), &pack, err, sizeof err)) std::abort();
        return pack;
    }
};

const PackDir& pack_dir() {
    static PackDir d;
    return d;
}

void BM_Preload(benchmark::State& state) {
    const auto threads = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        HdTexturePack* pack = pack_dir().open();
        state.ResumeTiming();
        HdTexturePreloadStats stats;
        if (hd_texture_pack_preload(pack, size_t{512} << 20, threads, &stats) != 1) std::abort();
        state.PauseTiming();
        hd_texture_pack_destroy(pack);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_Preload)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RequestReady(benchmark::State& state) {
    HdTexturePack* pack = pack_dir().open();
    for (int i = 0; i < kImages; ++i) hd_texture_pack_request_decode(pack, i + 1, kPal);
    for (int i = 0; i < kImages; ++i)
        while (hd_texture_pack_request_decode(pack, i + 1, kPal) != 1) {
        }
    uint32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hd_texture_pack_request_decode(pack, k + 1, kPal));
        k = (k + 1) % kImages;
    }
    hd_texture_pack_destroy(pack);
}
BENCHMARK(BM_RequestReady);

void BM_HashProbe(benchmark::State& state) {
    std::unordered_map<uint64_t, std::vector<uint8_t>> map;
    for (int i = 0; i < kImages; ++i) map[uint64_t(i + 1) << 32 | kPal].resize(16);
    uint32_t k = 0;
    for (auto _ : state) {
        auto it = map.find(uint64_t(k + 1) << 32 | kPal);
        benchmark::DoNotOptimize(it);
        k = (k + 1) % kImages;
    }
}
BENCHMARK(BM_HashProbe);

// The same probe through the pack's own table and exported call: what finding the key costs.
void BM_LookupEntry(benchmark::State& state) {
    HdTexturePack* pack = pack_dir().open();
    uint32_t k = 0;
    HdTexturePackEntry e;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hd_texture_pack_lookup(pack, k + 1, kPal, &e));
        k = (k + 1) % kImages;
    }
    hd_texture_pack_destroy(pack);
}
BENCHMARK(BM_LookupEntry);

} // namespace
