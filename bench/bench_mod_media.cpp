// A 64 MiB "psx-disc" donor loaded through its cue/BIN and through its CHD, against the
// SHA-256 of the same canonical bytes already in memory (the goal for the BIN: at most
// 1.5 times that).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "machine/core/checksums.h"
#include "mods/donor_media.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// Builds one donor disc on first use and shares it among the three benchmarks: generated user data
// is wrapped in raw sectors, written as a BIN with a cue, and converted to CHD by chdman. The
// digest of the user data is what both loads are checked against. Rates count user bytes, not raw
// sector bytes, so the three results compare directly.
constexpr uint32_t kSectors = 32768; // 64 MiB of user data

// Two lowercase digits per byte, high nibble first: 0x5C gives "5c", and a whole digest gives 64
// characters.
std::string hex(const uint8_t (&digest)[32]) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : digest) s += digits[b >> 4], s += digits[b & 15];
    return s;
}

struct Donor {
    vdz_test::TempDir dir;
    std::vector<uint8_t> user = std::vector<uint8_t>(size_t(kSectors) * 2048);
    std::string sha256;
    bool ok = false;

    Donor() {
        uint32_t x = 0x2545F491;
        for (size_t i = 0; i < user.size(); ++i) {
            // Xorshift from a fixed nonzero seed: the state never reaches zero, and each run
            // produces the same bytes.
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            user[i] = uint8_t(x);
        }
        // A primary volume descriptor of 2048-byte blocks covering the whole track.
        uint8_t* pvd = user.data() + 16 * 2048;
        std::memset(pvd, 0, 2048);
        pvd[0] = 1;
        std::memcpy(pvd + 1, "CD001", 5);
        pvd[6] = 1;
        // Stored in both byte orders: 32768 is 0x8000, so bytes 80 to 83 become 00 80 00 00 and
        // bytes 84 to 87 become 00 00 80 00.
        for (int i = 0; i < 4; ++i) pvd[80 + i] = pvd[87 - i] = uint8_t(kSectors >> (8 * i));
        pvd[129] = 8, pvd[130] = 8;

        std::vector<uint8_t> raw(size_t(kSectors) * 2352, 0);
        for (uint32_t lba = 0; lba < kSectors; ++lba) {
            uint8_t* s = raw.data() + size_t(lba) * 2352;
            // Bytes 0 and 11 keep the zero from the vector's fill, which completes the 12-byte
            // sync pattern.
            std::memset(s + 1, 0xFF, 10);
            const uint32_t t = lba + 150;
            auto bcd = [](uint32_t v) { return uint8_t((v / 10) << 4 | v % 10); };
            // The header holds the disc time in BCD, 150 sectors (two seconds) ahead of the LBA.
            // LBA 0 gives 00:02:00; the last one, 32767, gives t = 32917 and so 07:18:67.
            s[12] = bcd(t / 4500), s[13] = bcd(t / 75 % 60), s[14] = bcd(t % 75), s[15] = 2;
            // The submode byte in both copies of the subheader marks a Form 1 data sector, whose
            // 2048 user bytes start at offset 24.
            s[18] = s[22] = 0x08;
            std::memcpy(s + 24, user.data() + size_t(lba) * 2048, 2048);
        }
        vdz_test::write_bytes(dir / "donor.bin", raw);
        vdz_test::write_file(dir / "donor.cue", "FILE \"donor.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        const vdz_test::ChildResult r = vdz_test::run_child(
            {"chdman", "createcd", "-i", (dir / "donor.cue").string(), "-o", (dir / "donor.chd").string()});
        uint8_t digest[32];
        psx_sha256_compute(user.data(), user.size(), digest);
        sha256 = hex(digest);
        // Reports chdman's exit status alone, yet load() tests it for the BIN as well as the CHD.
        ok = r.exit_status == 0;
    }
};

Donor& donor() {
    static Donor d;
    return d;
}

void BM_Sha256InMemory(benchmark::State& state) {
    Donor& d = donor();
    uint8_t digest[32];
    for (auto _ : state) {
        psx_sha256_compute(d.user.data(), d.user.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.user.size()));
}

void load(benchmark::State& state, const char* image) {
    Donor& d = donor();
    if (!d.ok) state.SkipWithError("chdman failed");
    for (auto _ : state) {
        VAVAdadizV4::ModMediaBytes bytes;
        std::string error;
        if (!VAVAdadizV4::load_mod_media(d.dir / image, "psx-disc", d.user.size(), d.sha256, bytes, &error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.user.size()));
}

void BM_LoadCueBin(benchmark::State& state) { load(state, "donor.cue"); }
void BM_LoadChd(benchmark::State& state) { load(state, "donor.chd"); }

} // namespace

BENCHMARK(BM_Sha256InMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCueBin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadChd)->Unit(benchmark::kMillisecond);
