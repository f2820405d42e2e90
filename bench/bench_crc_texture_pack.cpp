// The Beetle-style pack's per-draw and per-write costs with 1,000 tracked uploads.
//
// Matching runs for every textured draw: BM_TexturePackMatch (a 64 x 64-texel 4-bit draw,
// 16 x 64 sampled words) should cost less than BM_CrcOfSampledWords, one CRC-32 of those
// words, so that matching is cheaper than hashing what the draw samples would be.
// Invalidation runs for every VRAM write: BM_InvalidateFarFromUploads should cost at most
// three times BM_EmptyCall.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hdassets/hd_texture_pack.h"
#include "machine/core/checksums.h"

namespace {

constexpr int kDrawX = 512, kDrawY = 256;

struct Scene {
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512);
    HdTexturePack* pack = nullptr;
    std::filesystem::path dir;

    Scene() {
        char tmpl[] = "/tmp/vdz-bench-pack-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        // 999 uploads of 16 x 16 words on a grid over columns 0..767 and lines 0..383 (the
        // draw's own 16 x 64 place left free), then the draw's upload: 1,000 in all.
        std::vector<uint16_t> words;
        auto lay = [&](int x, int y, int w, int h, uint16_t seed) {
            words.resize(size_t(w) * h);
            for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(seed * 977 + i * 13);
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) vram[(y + j) * 1024 + x + i] = words[size_t(j) * w + i];
        };
        std::vector<std::pair<int, int>> spots;
        for (int y = 0; y < 384 && spots.size() < 999; y += 16)
            for (int x = 0; x < 768 && spots.size() < 999; x += 16)
                if (!(x == kDrawX && y >= kDrawY && y < kDrawY + 64)) spots.emplace_back(x, y);
        lay(kDrawX, kDrawY, 16, 64, 4242);
        const uint32_t hash = hd_texture_crc32_words_le(words.data(), words.size());
        char name[32];
        std::snprintf(name, sizeof name, "%08X-index.png", hash);
        std::ofstream(dir / name) << "png";
        char err[256];
        if (!hd_texture_pack_create(dir.c_str(), &pack, err, sizeof err)) {
            std::fprintf(stderr, "pack: %s\n", err);
            std::abort();
        }
        for (size_t n = 0; n < spots.size(); ++n) {
            lay(spots[n].first, spots[n].second, 16, 16, static_cast<uint16_t>(n));
            hd_texture_pack_track_upload(pack, spots[n].first, spots[n].second, 16, 16, words.data(), words.size(),
                                         nullptr);
        }
        lay(kDrawX, kDrawY, 16, 64, 4242);
        hd_texture_pack_track_upload(pack, kDrawX, kDrawY, 16, 64, words.data(), words.size(), nullptr);
        if (hd_texture_pack_tracking_upload_count(pack) != 1000) std::abort();
    }
    ~Scene() {
        hd_texture_pack_destroy(pack);
        std::filesystem::remove_all(dir);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

[[gnu::noinline]] void empty_call(HdTexturePack* pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    asm volatile("" : : "r"(pack), "r"(x), "r"(y), "r"(w), "r"(h) : "memory");
}

} // namespace

static void BM_TexturePackMatch(benchmark::State& state) {
    Scene& s = scene();
    HdTextureDrawQuery q{};
    q.page_x = kDrawX;
    q.page_y = kDrawY;
    q.mode = 0;
    q.u_min = 0;
    q.u_max = 63;
    q.v_min = 0;
    q.v_max = 63;
    q.palette_x = 0;
    q.palette_y = 500;
    q.vram = s.vram.data();
    q.vram_words = s.vram.size();
    HdTextureMatch m;
    if (hd_texture_pack_match(s.pack, &q, &m) != 1) state.SkipWithError("the draw does not match");
    for (auto _ : state) benchmark::DoNotOptimize(hd_texture_pack_match(s.pack, &q, &m));
}
BENCHMARK(BM_TexturePackMatch);

// The sampled words are 64 lines of 16 words, each line 1,024 words apart in VRAM.
static void BM_CrcOfSampledWords(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        uint32_t crc = 0xFFFFFFFFu;
        for (int line = 0; line < 64; ++line)
            crc = crc32_update(crc, &s.vram[size_t(kDrawY + line) * 1024 + kDrawX], 16 * sizeof(uint16_t));
        benchmark::DoNotOptimize(~crc);
    }
}
BENCHMARK(BM_CrcOfSampledWords);

static void BM_InvalidateFarFromUploads(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        hd_texture_pack_invalidate(s.pack, 900, 450, 16, 16);
        benchmark::ClobberMemory();
    }
    if (hd_texture_pack_tracking_upload_count(s.pack) != 1000) state.SkipWithError("the write reached an upload");
}
BENCHMARK(BM_InvalidateFarFromUploads);

static void BM_EmptyCall(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        empty_call(s.pack, 900, 450, 16, 16);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EmptyCall);
