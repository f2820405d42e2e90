// The CD-ROM drive's streams: data sectors per host second through Setloc, ReadN and DMA
// channel 3 at the fastest read speed, from a CHD chdman made; and XA-ADPCM sectors
// decoded and resampled to 44100 Hz per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/xa_adpcm.h"
#include "devices/disc/cd_sector.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

// Drives the emulated CD-ROM drive through its ports, and its XA decoder directly, and reports
// sectors per host second for both. The first benchmark has chdman build an image once per
// process, then acts as guest code would: push parameters, write a command, poll the flag while
// the guest clock advances, acknowledge, and move each sector to RAM by DMA. The second feeds one
// synthetic sector from memory to the decoder and resampler. The port helpers share the drive's
// index register, so each selects its index before touching a banked port.
extern char** environ;

namespace {

namespace fs = std::filesystem;

bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers refer to the strings in args, taken by value so that they are writable and
    // outlive the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Sends the child's stdout and stderr to /dev/null, so its messages do not mix with the
    // benchmark report.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr uint32_t kDataSectors = 4000;

// A Mode 2 Form 1 data track of loosely compressible bytes, as a CHD.
struct Disc {
    fs::path dir, chd;
    bool ok = false;
    Disc() {
        char tmpl[] = "/tmp/vdz-bench-cdrom-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        std::vector<uint8_t> bin((size_t)kDataSectors * 2352);
        uint32_t seed = 99;
        uint8_t user[2048];
        for (uint32_t s = 0; s < kDataSectors; ++s) {
            for (uint8_t& b : user) {
                // Keeps six bits of each generated byte, so values stay in 0..63 and a codec has
                // something to gain; the fixed seed gives the same disc on every run.
                seed = seed * 1664525u + 1013904223u;
                b = (uint8_t)((seed >> 24) & 0x3F);
            }
            PS1::cd::build_mode2_form1(s, user, &bin[(size_t)s * 2352]);
        }
        // The temporary stream closes at the end of the statement, so the file is complete before
        // chdman reads it.
        std::ofstream(dir / "data.bin", std::ios::binary).write((const char*)bin.data(), (std::streamsize)bin.size());
        std::ofstream(dir / "data.cue") << "FILE \"data.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
        chd = dir / "data.chd";
        ok = run({"chdman", "createcd", "-i", (dir / "data.cue").string(), "-o", chd.string(), "-f"});
    }
    ~Disc() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Disc& disc() {
    // Built on the first call and shared by later ones; its directory is removed at process exit.
    static Disc d;
    return d;
}

void cd_write(uint8_t index, uint32_t reg, uint8_t v) {
    psx_write_byte(0x1F801800u, index);
    psx_write_byte(0x1F801800u + reg, v);
}
// The low three bits hold the pending interrupt number; 0 means no answer yet.
uint8_t cd_flag() {
    psx_write_byte(0x1F801800u, 1);
    return (uint8_t)(psx_read_byte(0x1F801803u) & 7);
}
// The drive answers only as guest time passes, so the loop advances the clock itself. Call it only
// when an answer is due.
void wait_for_flag() {
    while (!cd_flag()) psx_advance_cycles(500);
}
void take_answer() {
    psx_write_byte(0x1F801800u, 1);
    psx_write_byte(0x1F801803u, 0x1F);
}

void BM_CdromDataSectorsThroughDma(benchmark::State& state) {
    if (!disc().ok) {
        state.SkipWithError("chdman did not make the image");
        return;
    }
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    cdrom_init(disc().chd.c_str());
    cdrom_set_speed(-1);
    // Sets bit 15, the enable for DMA channel 3, and leaves the other channels' bits alone.
    psx_write_word(0x1F8010F0u, psx_read_word(0x1F8010F0u) | 0x8000u);
    cd_write(0, 2, 0x80); // SetMode: double speed, 2048 bytes
    cd_write(0, 1, 0x0E);
    wait_for_flag();
    take_answer();
    uint64_t sectors = 0;
    uint32_t checksum = 0;
    for (auto _ : state) {
        // One read of the whole track, sector by sector into RAM.
        cd_write(0, 2, 0x00);
        // Parameters are BCD minute, second, frame. Two seconds is 150 frames, the lead before the
        // first sector, so this seeks to sector 0.
        cd_write(0, 2, 0x02);
        cd_write(0, 2, 0x00);
        cd_write(0, 1, 0x02); // Setloc 00:02:00
        wait_for_flag();
        take_answer();
        cd_write(0, 1, 0x06); // ReadN
        wait_for_flag();
        take_answer();
        for (uint32_t s = 0; s < kDataSectors; ++s) {
            wait_for_flag();
            take_answer();
            cd_write(0, 3, 0x80);
            psx_write_word(0x1F8010B0u, 0x00100000u);
            // One block of 0x200 words: 512 * 4 = 2048 bytes, the user data of one sector.
            psx_write_word(0x1F8010B4u, 0x00010200u);
            psx_write_word(0x1F8010B8u, 0x11000000u);
            while (psx_read_word(0x1F8010B8u) & 0x01000000u) psx_advance_cycles(512);
            checksum += psx_read_word(0x00100000u);
            ++sectors;
        }
        cd_write(0, 1, 0x09); // Pause
        wait_for_flag();
        take_answer();
        // Pause answers twice, on acceptance and on completion. Both are taken so the next pass
        // does not mistake a leftover flag for its Setloc answer.
        wait_for_flag();
        take_answer();
    }
    benchmark::DoNotOptimize(checksum);
    cdrom_set_speed(1);
    state.counters["sectors/s"] = benchmark::Counter((double)sectors, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CdromDataSectorsThroughDma)->Unit(benchmark::kMillisecond);

// Mono 37800 Hz sectors (4032 samples to 4704 frames) and stereo ones (2016 to 2352).
void BM_XaSectorDecodeAndResample(benchmark::State& state) {
    const bool stereo = state.range(0) != 0;
    std::vector<uint8_t> groups(psx::cdrom::xa::kDataBytes);
    uint32_t seed = 5;
    for (size_t i = 0; i < groups.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Headers with small ranges and filters 0..3; samples anything.
        groups[i] = (i % 128 < 16) ? (uint8_t)(((seed >> 28) & 0x30) | (4 + ((seed >> 24) & 7))) : (uint8_t)(seed >> 24);
    }
    static int16_t decoded[2 * psx::cdrom::xa::kMonoFrames], out[2 * psx::cdrom::xa::kMaxOutputFrames];
    // Carries the decoder's state from one pass to the next, as between consecutive sectors of a
    // stream.
    psx::cdrom::xa::History h;
    uint64_t sectors = 0;
    for (auto _ : state) {
        const int n = psx::cdrom::xa::decode_sector(groups.data(), stereo, h, decoded);
        const int m = psx::cdrom::xa::resample(decoded, n, 37800, out, psx::cdrom::xa::kMaxOutputFrames);
        // The last sample written, two per frame: for mono, 4032 * 44100 / 37800 = 4704 frames, so
        // index 9407.
        benchmark::DoNotOptimize(out[2 * m - 1]);
        ++sectors;
    }
    state.counters["sectors/s"] = benchmark::Counter((double)sectors, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XaSectorDecodeAndResample)->Arg(0)->Arg(1)->ArgNames({"stereo"});

} // namespace
