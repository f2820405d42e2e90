// The content digest of a 64 MiB disc image, as a .bin (a file digest) and as a CHD of it
// (decoded sector by sector), against SHA-256 of the same bytes already in memory. One
// run each: a start-up check pays for one digest, with the page cache warm or not.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/disc/disc_content.h"
#include "machine/core/checksums.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kSectors = (64u << 20) / 2352;

struct Images {
    vdz_test::TempDir dir;
    std::vector<uint8_t> bytes;
    fs::path bin, chd;
};

// Mode 2 sectors whose user data is noise, so the CHD's codecs find little to squeeze.
const Images& images() {
    static Images* images = [] {
        auto* im = new Images;
        im->bytes.resize(kSectors * 2352);
        uint32_t seed = 12345;
        for (size_t s = 0; s < kSectors; ++s) {
            uint8_t* p = &im->bytes[s * 2352];
            p[0] = 0;
            for (int i = 1; i < 11; ++i) p[i] = 0xFF;
            p[15] = 2;
            for (size_t i = 16; i < 2352; ++i) {
                seed = seed * 1664525u + 1013904223u;
                p[i] = uint8_t(seed >> 24);
            }
        }
        im->bin = im->dir / "disc.bin";
        std::ofstream(im->bin, std::ios::binary)
            .write(reinterpret_cast<const char*>(im->bytes.data()), std::streamsize(im->bytes.size()));
        std::ofstream(im->dir / "disc.cue")
            << "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
        im->chd = im->dir / "disc.chd";
        vdz_test::run_child(
            {"chdman", "createcd", "-i", (im->dir / "disc.cue").string(), "-o", im->chd.string(), "-f"});
        return im;
    }();
    return *images;
}

void digest_file(benchmark::State& state, const fs::path& path) {
    const size_t bytes = images().bytes.size(); // made before the timed run
    std::string digest, error;
    for (auto _ : state) {
        if (!VAVAdadizV4::disc_content_sha256(path, digest, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_ContentSha256Bin(benchmark::State& state) { digest_file(state, images().bin); }
void BM_ContentSha256Chd(benchmark::State& state) {
    if (!fs::exists(images().chd)) state.SkipWithError("chdman did not make the image");
    digest_file(state, images().chd);
}
void BM_Sha256InMemory(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = images().bytes; // made before the timed run
    uint8_t out[32];
    for (auto _ : state) {
        psx_sha256_compute(bytes.data(), bytes.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

} // namespace

BENCHMARK(BM_Sha256InMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentSha256Bin)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentSha256Chd)->Iterations(1)->Unit(benchmark::kMillisecond);
