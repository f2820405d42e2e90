// HD movie frame recognition, one movie of 600 frames with 16 x 16 signatures.
//
// BM_WindowLookup, a lookup of a 320 x 240 frame settled by the window pass, against
// BM_FrameSignature, computing that frame's signature once: at most 2x.
// BM_FullPassMiss, a frame no movie frame is near enough to (all 600 frames, all 7 vertical
// steps), against BM_PlainComparisons, 600 x 7 signature comparisons in a plain loop: at most 1.5x.
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "hdassets/fmv_hd.h"
#include "hdassets/fmv_hd_index.h"

namespace {

constexpr int kFrames = 600;
constexpr int kGrid = 16;
constexpr int kW = 320, kH = 240;
constexpr uint8_t kMissGrey = 100;
constexpr uint32_t kMissLift = 15; // grey added to a movie frame: near, but never accepted

void put32(std::ofstream& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.write(b, 4);
}

// Source frame j: blocks of 20 x 15 pixels in greys that differ from frame to frame.
std::vector<uint32_t> source_frame(int j) {
    std::vector<uint32_t> px(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t g = static_cast<uint32_t>((x / 20 * 37 + y / 15 * 11 + j * 53) % 200 + 40);
            px[static_cast<size_t>(y) * kW + x] = 0x010101u * g;
        }
    return px;
}

FmvHdMovie header() {
    FmvHdMovie m;
    m.frames = kFrames;
    m.sig_w = m.sig_h = kGrid;
    m.sample_w = 320;
    m.sample_h = 200;
    m.ref_w = 320;
    m.ref_h = 240;
    return m;
}

struct MovieSet {
    std::filesystem::path dir;
    std::vector<uint8_t> signatures;
    MovieSet() {
        char tmpl[] = "/tmp/vdz-bench-fmv-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        const std::filesystem::path movie = dir / "movie";
        std::filesystem::create_directories(movie / "frames");
        const FmvHdMovie m = header();
        FmvHdRegion region;
        fmv_hd_sample_region(m, kW, kH, 0, region);
        signatures.resize(static_cast<size_t>(kFrames) * kGrid * kGrid);
        for (int j = 0; j < kFrames; ++j) {
            fmv_hd_signature(source_frame(j).data(), kW, region, kGrid, kGrid, &signatures[j * kGrid * kGrid]);
            char name[32];
            std::snprintf(name, sizeof name, "%06d.png", j);
            const uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
            stbi_write_png((movie / "frames" / name).c_str(), 2, 2, 4, rgba, 8);
        }
        std::ofstream out(movie / "index.bin", std::ios::binary);
        out.write("FMVHD002", 8); // every frame a candidate, whatever the sector
        for (uint32_t v : {uint32_t{kFrames}, uint32_t{kGrid}, uint32_t{kGrid}, 1u, 0u, 1u, m.sample_w, m.sample_h,
                           m.ref_w, m.ref_h, 0xFFFFFFFFu, 0xFFFFFFFFu})
            put32(out, v);
        out.write(reinterpret_cast<const char*>(signatures.data()), static_cast<std::streamsize>(signatures.size()));
        out.close();
        std::ofstream(dir / "liste.txt") << "movie\n";
        ::setenv("PSX_FMV_HD_DIR", dir.c_str(), 1);
        ::setenv("PSX_FMV_HD_LEGACY", "1", 1);
    }
    ~MovieSet() {
        gpu_fmv_hd_shutdown();
        std::filesystem::remove_all(dir);
    }
};

MovieSet& movie_set() {
    static MovieSet set;
    return set;
}

void BM_WindowLookup(benchmark::State& state) {
    movie_set();
    const std::vector<uint32_t> px = source_frame(300);
    GpuFmvMovieContext q{1000, 1, 0, 1, 0, 300, 0};
    GpuFmvHdFrame out{};
    gpu_fmv_hd_lookup(px.data(), kW, kH, kW, &q, &out); // the full pass finds it once
    for (auto _ : state) benchmark::DoNotOptimize(gpu_fmv_hd_lookup(px.data(), kW, kH, kW, &q, &out));
}
BENCHMARK(BM_WindowLookup);

void BM_FrameSignature(benchmark::State& state) {
    const std::vector<uint32_t> px = source_frame(300);
    FmvHdRegion region;
    fmv_hd_sample_region(header(), kW, kH, 0, region);
    uint8_t sig[kGrid * kGrid];
    for (auto _ : state) {
        fmv_hd_signature(px.data(), kW, region, kGrid, kGrid, sig);
        benchmark::DoNotOptimize(sig);
    }
}
BENCHMARK(BM_FrameSignature);

void BM_FullPassMiss(benchmark::State& state) {
    movie_set();
    std::vector<uint32_t> px = source_frame(300);
    for (uint32_t& p : px) p += 0x010101u * kMissLift;
    GpuFmvMovieContext q{1000, 1, 0, 1, 0, 0, 0};
    GpuFmvHdFrame out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(gpu_fmv_hd_lookup(px.data(), kW, kH, kW, &q, &out));
    }
    // Between 10 and 27 the pass neither accepts, settles nor gives up: all seven steps run.
    char json[1024];
    gpu_fmv_hd_debug_json(json, sizeof json);
    const char* at = std::strstr(json, "\"last_best_dist\":");
    state.counters["best_dist"] = at ? std::atof(at + 17) : -1;
}
BENCHMARK(BM_FullPassMiss);

void BM_PlainComparisons(benchmark::State& state) {
    const std::vector<uint8_t>& sigs = movie_set().signatures;
    std::vector<uint8_t> probe(kGrid * kGrid, kMissGrey);
    for (auto _ : state) {
        uint32_t best = ~0u;
        for (int step = 0; step < 7; ++step) {
            probe[0] = static_cast<uint8_t>(kMissGrey + step);
            for (int j = 0; j < kFrames; ++j) {
                uint32_t sum = 0;
                for (int c = 0; c < kGrid * kGrid; ++c) sum += static_cast<uint32_t>(std::abs(probe[c] - sigs[j * kGrid * kGrid + c]));
                if (sum / (kGrid * kGrid) < best) best = sum / (kGrid * kGrid);
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_PlainComparisons);

} // namespace
