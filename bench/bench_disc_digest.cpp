// The disc digest of a 256 MiB image: through a warm cache file against the whole hash, and
// sha256_file's 1 MiB reads against hashing the same bytes already in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/core/checksums.h"
#include "savestate/replay/disc_digest_cache.h"
#include "support/temp_dir.h"

namespace {

// Builds one pseudo-random image both on disk and in memory, and shares it between three
// benchmarks. The warm-cache run asks for the digest once untimed, then repeats the request and
// checks that the file-read count has not moved. The other two hash all the bytes, from disk and
// from memory, and report bytes per second so that their rates compare directly.
constexpr size_t kImageBytes = size_t(256) << 20;

struct Image {
    vdz_test::TempDir dir;
    // Members initialise in declaration order, so dir must stay above path and cache, which are
    // built from it.
    std::string path = (dir / "disc.bin").string();
    std::string cache = (dir / "disc_digests.tsv").string();
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kImageBytes);
    Image() {
        // Xorshift maps zero to zero, so the seed must be nonzero or the image would be all zeros.
        uint32_t x = 0x12345678;
        for (size_t i = 0; i < bytes.size(); i += 4) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            bytes[i] = uint8_t(x), bytes[i + 1] = uint8_t(x >> 8), bytes[i + 2] = uint8_t(x >> 16),
            bytes[i + 3] = uint8_t(x >> 24);
        }
        vdz_test::write_bytes(dir / "disc.bin", bytes);
    }
};

// Built on the first call; each benchmark calls it before its loop, so writing the image is not
// timed.
Image& image() {
    static Image i;
    return i;
}

void BM_DigestWarmCache(benchmark::State& state) {
    Image& i = image();
    disc_digest_cache_cancel(0);
    disc_digest_cache_set_path(i.cache.c_str());
    uint8_t out[32];
    if (!disc_digest_cache_sha256(i.path.c_str(), out)) state.SkipWithError("no digest");
    // Read after the untimed request, so only the timed loop can change the count.
    const uint64_t reads = disc_digest_file_reads();
    for (auto _ : state) {
        benchmark::DoNotOptimize(disc_digest_cache_sha256(i.path.c_str(), out));
    }
    if (disc_digest_file_reads() != reads) state.SkipWithError("the warm cache hashed the image");
    disc_digest_cache_set_path(nullptr);
}
BENCHMARK(BM_DigestWarmCache)->Unit(benchmark::kMicrosecond);

void BM_DigestFullHash(benchmark::State& state) {
    Image& i = image();
    uint8_t out[32];
    for (auto _ : state) benchmark::DoNotOptimize(disc_digest_full_sha256(i.path.c_str(), out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}
BENCHMARK(BM_DigestFullHash)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_Sha256InMemory(benchmark::State& state) {
    Image& i = image();
    uint8_t out[32];
    for (auto _ : state) {
        psx_sha256_compute(i.bytes.data(), i.bytes.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}
BENCHMARK(BM_Sha256InMemory)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
