// A resident pack of 64 MiB of files on a genisoimage image: built from the disc (read,
// hashed and written to its cache file) and loaded back from that file, against reading
// and SHA-256 of the same bytes already in memory. Rates are bytes of file data per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug/seams/mods.h"
#include "machine/core/checksums.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/resident/resident_pack.h"
#include "modrt/plan/runtime_mods.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 16;
// Must stay a multiple of 4, because the fill in Disc writes whole 32-bit words: with 4194304
// bytes the last word lands on bytes 4194300 to 4194303 and no write runs past the end.
constexpr size_t kFileBytes = size_t(4) << 20;
constexpr size_t kTotal = kFiles * kFileBytes;

// The shared fixture. spec points into files, and each entry of files points into a string of
// names, so these vectors must stay unchanged for as long as spec is used. A failure in the
// constructor leaves its reason in error, and the benchmarks that prepare the pack test that
// before they start.
struct Disc {
    vdz_test::TempDir dir;
    // Kept after the files are written, so that the reference benchmark can hash the same bytes
    // without touching the disc.
    std::vector<std::vector<uint8_t>> contents;
    std::vector<std::string> names;
    std::vector<PSXResidentFileSpec> files;
    PSXResidentSpec spec{};
    std::string error;

    Disc() {
        fs::create_directories(dir / "root");
        // The xorshift state must not be zero, since shifts and xors of zero give zero for ever.
        // It runs on from file to file, so the files differ from each other, yet each run of the
        // program produces the same bytes.
        uint32_t x = 0x9E3779B9u;
        for (int i = 0; i < kFiles; ++i) {
            std::vector<uint8_t> bytes(kFileBytes);
            for (size_t k = 0; k < bytes.size(); k += 4) {
                x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                std::memcpy(&bytes[k], &x, 4);
            }
            names.push_back("F" + std::to_string(i) + ".BIN");
            vdz_test::write_bytes(dir / "root" / names.back(), bytes);
            contents.push_back(std::move(bytes));
        }
        const vdz_test::ChildResult r = vdz_test::run_child(
            {"genisoimage", "-quiet", "-o", (dir / "game.iso").string(), (dir / "root").string()});
        if (r.exit_status != 0) error = "genisoimage failed: " + r.err;
        fs::create_directories(dir / "mods");
        std::string why;
        if (!VAVAdadizV4::mod_runtime_initialize(dir / "mods", "GAME", 0x80010000u, "", why)) error = why;
        VAVAdadizV4::RuntimeMods& rt = VAVAdadizV4::runtime_mods();
        // No plan is worked out here: the fields are filled by hand after the runtime has been
        // initialized, and the disc path leads to the image just made.
        rt.plan.ok = true;
        rt.plan.fingerprint = std::string(64, 'b');
        rt.measured_disc_path = (dir / "game.iso").string();
        setenv("PSX_RESIDENT_CACHE", (dir / "cache").c_str(), 1);
        // Taken after names has its final size. Growing the vector moves its strings, and short
        // ones such as "F0.BIN" hold their characters inside the string object, so earlier
        // pointers would dangle.
        for (const std::string& n : names) files.push_back({n.c_str(), 0, nullptr});
        spec.struct_size = sizeof spec;
        spec.title = "BENCH";
        spec.format = "files";
        spec.files = files.data();
        spec.file_count = kFiles;
    }
    // Removing a directory that does not exist is not an error, so this also works before the
    // first build.
    void drop_cache() { fs::remove_all(dir / "cache"); }
};

// Built on the first call and shared by the benchmarks. Each one calls it ahead of its loop, which
// keeps the making of the files and the image out of the timings.
Disc& disc() {
    static Disc d;
    return d;
}

void BM_ResidentBuildFromDisc(benchmark::State& state) {
    Disc& d = disc();
    if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        // Without this each iteration after the first would find the cache file of the one before
        // and measure a load instead of a build. The deletion itself is not timed.
        d.drop_cache();
        state.ResumeTiming();
        if (!psx_resident_prepare(&d.spec)) return state.SkipWithError("preparation failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_ResidentBuildFromDisc)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ResidentCachedLoad(benchmark::State& state) {
    Disc& d = disc();
    if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
    d.drop_cache();
    // This untimed call builds the cache file that the timed calls load.
    if (!psx_resident_prepare(&d.spec)) return state.SkipWithError("preparation failed");
    for (auto _ : state) {
        if (!psx_resident_prepare(&d.spec)) return state.SkipWithError("load failed");
    }
    char status[4096];
    // Checked after the loop, so that a run which quietly rebuilt the pack from the disc is not
    // reported as a cached load.
    if (!psx_resident_status_json(status, sizeof status) || !std::strstr(status, "\"verified\""))
        state.SkipWithError("the cache was not used");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_ResidentCachedLoad)->Unit(benchmark::kMillisecond)->MinTime(2);

// The reference: the same bytes copied out of memory and hashed once.
void BM_MemoryReadAndHash(benchmark::State& state) {
    // error is not tested here, because contents is filled before genisoimage runs and is usable
    // even if that fails.
    Disc& d = disc();
    std::vector<uint8_t> copy(kFileBytes);
    uint8_t digest[32];
    for (auto _ : state) {
        for (const std::vector<uint8_t>& f : d.contents) {
            std::memcpy(copy.data(), f.data(), f.size());
            psx_sha256_compute(copy.data(), copy.size(), digest);
            benchmark::DoNotOptimize(digest);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_MemoryReadAndHash)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
