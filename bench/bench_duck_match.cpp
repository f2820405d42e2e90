// DuckStation-layout draw matching and dump offers over a P4 draw of 32 x 64 words that lies
// over four tracked uploads, each with a replacement:
// - a repeated query (answered by the match cache) against one hash-map probe;
// - a first query (the cache emptied before each) against hashing the draw's rectangle once;
// - offers of a draw already recorded for dumping, 100 per iteration, against one hash of
//   the draw's rectangle.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "hdassets/duck_texture_pack.h"
#include "hdassets/duck_texture_pack_internal.h"

namespace {

// Fills a VRAM image, writes four replacement files named from hashes of it, and tracks the
// matching uploads in a pack. One draw spans all four, and the benchmarks time matching or dumping
// it beside a bare hash or map probe as a yardstick. Each benchmark that needs the pack makes its
// own, so none starts with a match cache filled by another.
constexpr uint16_t kPalX = 0, kPalY = 480;

struct MatchPack {
    std::filesystem::path dir;
    DuckTexturePack* pack = nullptr;
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512);
    HdTextureDrawQuery draw{};

    MatchPack() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vdz-duck-match-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        std::filesystem::create_directories(dir / "replacements");
        // The multiplier is odd, so the 16-bit values repeat only after 65536 words, which is 64
        // rows of 1024. The four rectangles lie within the first 64 rows and so differ in content.
        for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint16_t>(i * 40503u + 7);
        const uint64_t palette = duck_texture_hash_rect(vram.data(), vram.size(), kPalX, kPalY, 16, 1);
        const uint32_t spots[4][2] = {{0, 0}, {16, 0}, {0, 32}, {16, 32}};
        for (const auto& s : spots) {
            DuckTextureKey key{};
            key.source_kind = DUCK_TEXTURE_KIND_UPLOAD;
            key.format = DUCK_TEXTURE_P4;
            // Hashed from the same words that are passed to the upload tracking below; changing
            // vram in between would leave the file names matching nothing.
            key.texture_hash = duck_texture_hash_rect(vram.data(), vram.size(), s[0], s[1], 16, 32);
            key.palette_hash = palette;
            key.source_width = 16;
            key.source_height = 32;
            // P4 packs four texels into a 16-bit word, so 16 words across make 64 texels.
            key.region_width = 64;
            key.region_height = 32;
            key.palette_last = 15;
            char name[192];
            if (!duck_texture_format_name(&key, name, sizeof name)) std::abort();
            // The content is not a real PNG: match() counts four parts with these files, so
            // matching does not need to decode them.
            std::ofstream(dir / "replacements" / (std::string(name) + ".png")) << "x";
        }
        char err[256];
        if (!duck_texture_pack_create(dir.string().c_str(), &pack, err, sizeof err)) std::abort();
        for (const auto& s : spots)
            if (!duck_texture_pack_track_upload(pack, s[0], s[1], 16, 32, vram.data(), vram.size())) std::abort();
        // Texels 0 to 127 across are 32 words and 0 to 63 down are 64 rows, exactly the two by two
        // block of uploads. The draw points into vram, which must not be resized afterwards.
        draw = {0, 0, DUCK_TEXTURE_P4, 0, 127, 0, 63, kPalX, kPalY, vram.data(), vram.size()};
    }
    ~MatchPack() {
        duck_texture_pack_destroy(pack);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    int match() {
        DuckTextureMatch out[64];
        size_t n = 0;
        const int r = duck_texture_pack_match_parts(pack, &draw, 0, out, 64, &n);
        // Anything but all four parts aborts, so a miss can never be timed as a fast match.
        if (r != 1 || n != 4) std::abort();
        return r;
    }
};

void BM_MatchRepeated(benchmark::State& state) {
    MatchPack p;
    // Fills the match cache before timing, so the loop sees only repeats.
    p.match();
    for (auto _ : state) benchmark::DoNotOptimize(p.match());
}
BENCHMARK(BM_MatchRepeated);

void BM_HashMapProbe(benchmark::State& state) {
    std::unordered_map<uint64_t, std::vector<uint32_t>> map;
    std::mt19937_64 rng(1);
    std::vector<uint64_t> keys;
    for (int i = 0; i < 1024; ++i) map[keys.emplace_back(rng())].push_back(static_cast<uint32_t>(i));
    size_t i = 0;
    // The mask wraps the index over the 1024 keys, so every probe is a hit.
    for (auto _ : state) benchmark::DoNotOptimize(map.find(keys[i++ & 1023]));
}
BENCHMARK(BM_HashMapProbe);

void BM_MatchFirst(benchmark::State& state) {
    MatchPack p;
    for (auto _ : state) {
        // Emptying the cache is part of the timed work, and makes the next query start afresh.
        p.pack->match_cache.clear();
        benchmark::DoNotOptimize(p.match());
    }
}
BENCHMARK(BM_MatchFirst);

void BM_HashDrawRect(benchmark::State& state) {
    MatchPack p;
    for (auto _ : state) benchmark::DoNotOptimize(duck_texture_hash_rect(p.vram.data(), p.vram.size(), 0, 0, 32, 64));
}
BENCHMARK(BM_HashDrawRect);

void BM_OfferRecorded100(benchmark::State& state) {
    MatchPack p;
    // The first offer must return 1 and stays outside the loop, so the timed offers all find the
    // draw already recorded.
    if (duck_texture_pack_dump_draw(p.pack, &p.draw, 0, nullptr, 0) != 1) std::abort();
    for (auto _ : state)
        for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(duck_texture_pack_dump_draw(p.pack, &p.draw, 0, nullptr, 0));
    // Counts offers rather than iterations, giving a rate per single offer.
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_OfferRecorded100);

} // namespace
