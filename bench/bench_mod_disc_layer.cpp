// Raw sector reads through the drive's disc reader of a 64 MiB Mode 2 image: with no plan,
// with a committed plan of 10,000 disc writes none of which falls in the sectors read, and
// of sectors appended behind the image. Goals: the plan at least 0.9 times the no-plan
// rate; appended sectors at least as fast as image sectors.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devices/disc/iso_interface.h"
#include "modrt/disc/disc_preparation.h"
#include "modrt/disc/mod_disc.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plan/runtime_mods.h"
#include "support/temp_dir.h"

namespace {

using namespace VAVAdadizV4;

constexpr uint32_t kSectors = 64u * 1024 * 1024 / 2352; // 28,532
constexpr uint32_t kRead = 4096;                        // sectors read per pass
constexpr uint32_t kWrites = 10000;

struct Image {
    vdz_test::TempDir dir;
    std::string path = (dir / "bench.bin").string();
    std::shared_ptr<std::vector<uint8_t>> stored = std::make_shared<std::vector<uint8_t>>(size_t(kRead) * 2336);

    Image() {
        std::filesystem::create_directories(dir / "mods");
        std::vector<uint8_t> raw(size_t(kSectors) * 2352);
        uint32_t x = 0x9E3779B9;
        for (uint32_t lba = 0; lba < kSectors; ++lba) {
            uint8_t* s = raw.data() + size_t(lba) * 2352;
            for (uint32_t i = 16; i < 2352; ++i) x ^= x << 13, x ^= x >> 17, x ^= x << 5, s[i] = uint8_t(x);
            s[0] = s[11] = 0;
            std::memset(s + 1, 0xFF, 10);
            s[15] = 2;
            s[16] = s[20] = 0, s[17] = s[21] = 0, s[18] = s[22] = 0x08, s[19] = s[23] = 0;
        }
        vdz_test::write_bytes(path, raw);
        for (uint32_t k = 0; k < kRead; ++k) {
            uint8_t* d = stored->data() + size_t(k) * 2336;
            d[2] = d[6] = 0x08;
        }
    }
};

Image& image() {
    static Image img;
    return img;
}

// The runtime initialised over an empty mods folder with the image as the plan's disc.
void fresh_runtime() {
    std::string error;
    mod_runtime_initialize(image().dir / "mods", "BENCH", 0x80010000u, "", error);
    runtime_mods().measured_disc_path = image().path;
    mod_runtime_enable_disc_patches();
}

void read_pass(benchmark::State& state, uint32_t first) {
    iso_handle* h = iso_open(image().path.c_str());
    if (!h) {
        state.SkipWithError("image does not open");
        return;
    }
    std::vector<uint8_t> buf(2352);
    for (auto _ : state) {
        for (uint32_t lba = first; lba < first + kRead; ++lba) {
            if (iso_read_raw_sector(h, lba, buf.data(), int(buf.size())) != 1) {
                state.SkipWithError("read failed");
                break;
            }
            benchmark::DoNotOptimize(buf.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRead);
    iso_close(h);
}

void BM_ImageSectorsNoPlan(benchmark::State& state) {
    fresh_runtime();
    read_pass(state, 1000);
}

void BM_ImageSectorsPlanOf10000Writes(benchmark::State& state) {
    fresh_runtime();
    RuntimeMods& rt = runtime_mods();
    rt.plan.ok = true;
    rt.plan.fingerprint = std::string(64, 'b');
    // Writes in the sectors from 10,000 on, half raw and half user data; the pass reads 1000..5095.
    for (uint32_t i = 0; i < kWrites; ++i) {
        ModResolution::Write w;
        const bool raw = i % 2 == 0;
        w.target = raw ? ModPatchTarget::disc_raw : ModPatchTarget::disc_user;
        w.address = uint64_t(10000 + i) * (raw ? 2352 : 2048) + 100;
        w.expected = {0};
        w.replace = {1};
        rt.plan.writes.push_back(std::move(w));
    }
    build_disc_index(rt);
    read_pass(state, 1000);
}

void BM_AppendedExtentSectors(benchmark::State& state) {
    fresh_runtime();
    RuntimeMods& rt = runtime_mods();
    rt.plan.ok = true;
    rt.plan.plugins.push_back({"bench.disc", "pkg", "f"});
    ModResolution::Resource r;
    r.package_id = "pkg";
    r.feature_id = "f";
    r.resource_id = "blob";
    r.data = image().stored;
    rt.plan.resources.push_back(r);
    rt.activating = true;
    rt.current_plugin = &rt.plan.plugins[0];
    uint32_t start = 0;
    const int ok = psx_mod_append_disc_extent("blob", 0, kRead, &start);
    rt.activating = false;
    rt.current_plugin = nullptr;
    if (!ok) {
        state.SkipWithError("append refused");
        return;
    }
    read_pass(state, start);
}

BENCHMARK(BM_ImageSectorsNoPlan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageSectorsPlanOf10000Writes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendedExtentSectors)->Unit(benchmark::kMillisecond);

} // namespace
