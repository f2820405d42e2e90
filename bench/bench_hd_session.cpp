// The HD texture session's draw lookup over a DuckStation-layout pack:
// - a repeated draw with one replacement that covers it, the image decoded, against one
//   match of the pack answered from its cache (goal: at most 1.5 times);
// - a repeated draw composed from four parts (a cache hit) against building the
//   composition's signature alone (goal: at most 1.3 times).
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hdassets/hd_texture_session_internal.h"
#include "hdassets/hd_textures.h"

namespace {

// One palette row serves every upload. It lies far below them, since no upload reaches past row
// 63.
constexpr uint16_t kPalX = 0, kPalY = 480;

// Writes a pack to a temporary directory, then points the global HD session at it and at this
// object's own VRAM. Because that session is shared state, only one SessionPack may live at a
// time, and a copy would leave the session tied to the first one's buffer.
struct SessionPack {
    std::filesystem::path dir;
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512);

    // Uploads of w x h words at the spots, each with a 2x replacement.
    SessionPack(const std::vector<std::array<uint32_t, 2>>& spots, uint32_t w, uint32_t h) {
        // mkdtemp replaces the six X characters in place, so the string has to be writable.
        std::string tmpl = (std::filesystem::temp_directory_path() / "vdz-hd-session-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        std::filesystem::create_directories(dir / "replacements");
        // The odd multiplier gives 65,536 consecutive words distinct values, which is 64 rows. All
        // uploads lie within those rows, so no two have the same contents or compete for one key.
        for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint16_t>(i * 40503u + 7);
        const uint64_t palette = duck_texture_hash_rect(vram.data(), vram.size(), kPalX, kPalY, 16, 1);
        // A word holds four 4-bit texels, so doubling gives 8 pixels per word across and 2 per row
        // down. 16 x 64 words become 128 x 128 pixels, 65,536 bytes of RGBA.
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * 8 * h * 2 * 4, 0xC0);
        for (const auto& s : spots) {
            DuckTextureKey key{};
            key.source_kind = DUCK_TEXTURE_KIND_UPLOAD;
            key.format = DUCK_TEXTURE_P4;
            key.texture_hash = duck_texture_hash_rect(vram.data(), vram.size(), s[0], s[1], w, h);
            key.palette_hash = palette;
            key.source_width = static_cast<uint16_t>(w);
            key.source_height = static_cast<uint16_t>(h);
            // The source size counts words, the region size texels: 16 words are 64 texels wide.
            key.region_width = static_cast<uint16_t>(w * 4);
            key.region_height = static_cast<uint16_t>(h);
            key.palette_last = 15;
            char name[192];
            // The hashes reach the pack through the file name alone; the images are all identical.
            if (!duck_texture_format_name(&key, name, sizeof name)) std::abort();
            const std::string path = (dir / "replacements" / (std::string(name) + ".png")).string();
            if (!stbi_write_png(path.c_str(), static_cast<int>(w * 8), static_cast<int>(h * 2), 4, rgba.data(),
                                static_cast<int>(w * 8 * 4)))
                std::abort();
        }
        gpu_hd_textures_bind_vram(vram.data());
        char err[256];
        if (!gpu_hd_textures_configure(dir.string().c_str(), 1, 0, err, sizeof err)) std::abort();
        for (const auto& s : spots)
            gpu_hd_textures_track_upload(static_cast<int>(s[0]), static_cast<int>(s[1]), static_cast<int>(w),
                                         static_cast<int>(h), nullptr);
    }
    ~SessionPack() {
        // Detach the session before the directory and the VRAM vector go away.
        gpu_hd_textures_configure(nullptr, 0, 0, nullptr, 0);
        gpu_hd_textures_bind_vram(nullptr);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(dir, ec);
    }
    // Retries the lookup until it returns 1, yielding between tries so that other threads can run,
    // then aborts unless the image has the expected mode. This keeps a benchmark from timing a
    // different path than the one it names.
    int draw(const GpuHdTexelBox& box, int mode) {
        GpuHdTextureImage img{};
        for (int i = 0; i < 100000; ++i) {
            if (gpu_hd_textures_acquire_draw(0, kPalX, kPalY, &box, 0, 0, &img) == 1) break;
            std::this_thread::yield();
        }
        const int r = img.mode == mode ? 1 : 0;
        gpu_hd_textures_release_image(&img);
        if (!r) std::abort();
        return r;
    }
    // The result points into this object's VRAM, so it must not outlive the pack.
    HdTextureDrawQuery query(const GpuHdTexelBox& box) const {
        return {0,
                0,
                DUCK_TEXTURE_P4,
                static_cast<uint8_t>(box.u_min),
                static_cast<uint8_t>(box.u_max),
                static_cast<uint8_t>(box.v_min),
                static_cast<uint8_t>(box.v_max),
                kPalX,
                kPalY,
                vram.data(),
                vram.size()};
    }
};

// Bounds are inclusive: 64 x 64 texels, exactly one upload of 16 x 64 words.
constexpr GpuHdTexelBox kSingle{0, 0, 63, 63};
// Four 16 x 32 uploads with a strip of native texels below them.
constexpr GpuHdTexelBox kComposed{0, 0, 127, 79};

void BM_SessionSingleMatch(benchmark::State& state) {
    SessionPack p({{0, 0}}, 16, 64);
    p.draw(kSingle, 2);
    GpuHdTextureImage img{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(gpu_hd_textures_acquire_draw(0, kPalX, kPalY, &kSingle, 0, 0, &img));
        gpu_hd_textures_release_image(&img);
    }
}
BENCHMARK(BM_SessionSingleMatch);

// Asks the session's pack directly, without the session's own work. Only the first iteration can
// find the cache cold.
void BM_PackMatchCached(benchmark::State& state) {
    SessionPack p({{0, 0}}, 16, 64);
    const HdTextureDrawQuery q = p.query(kSingle);
    DuckTexturePack* duck = psx::hd::current_session()->duck;
    std::array<DuckTextureMatch, 64> out{};
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(duck_texture_pack_match_parts(duck, &q, 0, out.data(), out.size(), &n));
}
BENCHMARK(BM_PackMatchCached);

// A 2 x 2 grid covering 128 x 64 texels, which leaves rows 64 to 79 of kComposed without a
// replacement.
const std::vector<std::array<uint32_t, 2>> kFour = {{0, 0}, {16, 0}, {0, 32}, {16, 32}};

void BM_SessionCompositionHit(benchmark::State& state) {
    SessionPack p(kFour, 16, 32);
    p.draw(kComposed, 4);
    p.draw(kComposed, 4);
    GpuHdTextureImage img{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(gpu_hd_textures_acquire_draw(0, kPalX, kPalY, &kComposed, 0, 0, &img));
        gpu_hd_textures_release_image(&img);
    }
}
BENCHMARK(BM_SessionCompositionHit);

void BM_CompositionSignature(benchmark::State& state) {
    SessionPack p(kFour, 16, 32);
    const HdTextureDrawQuery q = p.query(kComposed);
    psx::hd::Session* s = psx::hd::current_session();
    std::array<DuckTextureMatch, 64> out{};
    size_t n = 0;
    // Matching stays outside the timed loop. Fewer than four parts would make the signature
    // cheaper and the comparison with BM_SessionCompositionHit meaningless.
    if (duck_texture_pack_match_parts(s->duck, &q, 0, out.data(), out.size(), &n) != 1 || n != 4) std::abort();
    std::array<uint16_t, 256> palette{};
    for (auto _ : state)
        benchmark::DoNotOptimize(psx::hd::composition_signature(q, out.data(), n, s->duck, palette.data()));
}
BENCHMARK(BM_CompositionSignature);

} // namespace
