// Sequential whole-image reads of one disc as a .bin and as CHDs (chdman's
// default codecs, cdlz alone, uncompressed, and cdzs from our test writer),
// against plain read() of the same bytes, one sector a call. Reports MB/s of
// raw sectors by wall-clock time, so hunks decoded ahead on other threads are
// not counted as free; the cpu_ms_all_threads counter is the CPU time of a pass in
// the whole process, workers included. The data track is written as a pressed disc has it, with EDC and
// parity, so the CD codecs drop and rebuild the parity of every data sector, as
// on a real PS1 disc. Its bytes are loosely compressible noise, for which
// chdman's default set picks deflate; a second disc's data (a slow random walk)
// makes it pick LZMA.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/disc/cd_sector.h"
#include "devices/disc/iso_reader.h"
#include "devices/chd_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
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

struct Images {
    fs::path dir, bin, cue, chd_default, chd_cdlz, chd_none, chd_cdzs;
    fs::path walk_bin, walk_cue, walk_chd_default;
    bool ok = false;

    Images() {
        char tmpl[] = "/tmp/vdz-bench-chd-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        // 3000 Mode 2 Form 1 sectors of loosely compressible bytes, then 3000
        // sectors of tone; about 14 MB.
        constexpr uint32_t kData = 3000, kAudio = 3000;
        std::vector<uint8_t> bin(size_t(kData + kAudio) * 2352);
        uint32_t seed = 12345;
        uint8_t user[2048];
        for (uint32_t s = 0; s < kData; ++s) {
            for (uint8_t& b : user) {
                seed = seed * 1664525u + 1013904223u;
                b = uint8_t((seed >> 24) & 0x3F);
            }
            PS1::cd::build_mode2_form1(s, user, &bin[size_t(s) * 2352]);
        }
        for (size_t i = 0; i < size_t(kAudio) * 588; ++i) {
            const int v = int(9000 * std::sin(double(i) * 0.0627));
            uint8_t* p = &bin[size_t(kData) * 2352 + i * 4];
            p[0] = p[2] = uint8_t(v);
            p[1] = p[3] = uint8_t(uint16_t(v) >> 8);
        }
        this->bin = dir / "bench.bin";
        std::ofstream(this->bin, std::ios::binary).write(reinterpret_cast<const char*>(bin.data()), bin.size());
        // The same layout with user data that walks by small random steps.
        std::vector<uint8_t> walk(bin);
        uint8_t level = 0;
        for (uint32_t s = 0; s < kData; ++s) {
            for (uint8_t& b : user) {
                seed = seed * 1664525u + 1013904223u;
                level = uint8_t(level + ((seed >> 24) & 3));
                b = level;
            }
            PS1::cd::build_mode2_form1(s, user, &walk[size_t(s) * 2352]);
        }
        walk_bin = dir / "walk.bin";
        std::ofstream(walk_bin, std::ios::binary).write(reinterpret_cast<const char*>(walk.data()), walk.size());
        walk_cue = dir / "walk.cue";
        std::ofstream(walk_cue) << "FILE \"walk.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n    INDEX 01 00:40:00\n";
        walk_chd_default = dir / "walk_default.chd";
        std::ofstream(dir / "bench.cue") << "FILE \"bench.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                            "  TRACK 02 AUDIO\n    INDEX 01 00:40:00\n";
        cue = dir / "bench.cue";
        chd_default = dir / "default.chd";
        chd_cdlz = dir / "cdlz.chd";
        chd_none = dir / "none.chd";
        chd_cdzs = dir / "cdzs.chd";
        const std::vector<disc_test::ChdTrackSpec> tracks = {{"MODE2_RAW", kData, 0, "MODE1"},
                                                             {"AUDIO", kAudio, 0, "MODE1"}};
        disc_test::write_cd_chd(chd_cdzs, disc_test::chd_frames_from_bin(bin, tracks), tracks,
                                {disc_test::ChdCodec::Cdzs, 8, nullptr});
        ok = run({"chdman", "createcd", "-i", cue.string(), "-o", chd_default.string(), "-f"}) &&
             run({"chdman", "createcd", "-i", cue.string(), "-o", chd_cdlz.string(), "-f", "-c", "cdlz"}) &&
             run({"chdman", "createcd", "-i", cue.string(), "-o", chd_none.string(), "-f", "-c", "none"}) &&
             run({"chdman", "createcd", "-i", walk_cue.string(), "-o", walk_chd_default.string(), "-f"});
    }
    ~Images() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

const Images& images() {
    static Images im;
    return im;
}

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void read_whole(benchmark::State& state, const fs::path& path) {
    if (!images().ok) {
        state.SkipWithError("could not make the images (chdman missing?)");
        return;
    }
    uint8_t buf[2352];
    uint64_t bytes = 0;
    const double cpu_start = process_cpu_ms();
    for (auto _ : state) {
        PS1::ISOReader r; // a fresh reader each pass: no warm hunk cache
        if (!r.Open(path.string())) {
            state.SkipWithError("open failed");
            return;
        }
        const uint32_t n = r.GetSectorCount();
        for (uint32_t lba = 0; lba < n; ++lba) {
            if (!r.ReadRawSector(lba, buf)) {
                state.SkipWithError("read failed");
                return;
            }
            benchmark::DoNotOptimize(buf);
        }
        bytes += uint64_t(n) * 2352;
    }
    state.counters["cpu_ms_all_threads"] =
        benchmark::Counter((process_cpu_ms() - cpu_start) / double(state.iterations()));
    state.SetBytesProcessed(int64_t(bytes));
}

// The floor: the file's bytes by read(), one raw sector a call, from the start.
void read_plain(benchmark::State& state, const fs::path& path) {
    if (!images().ok) {
        state.SkipWithError("could not make the images (chdman missing?)");
        return;
    }
    uint8_t buf[2352];
    uint64_t bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("open failed");
            return;
        }
        ssize_t got;
        while ((got = ::read(fd, buf, sizeof buf)) == ssize_t(sizeof buf)) {
            benchmark::DoNotOptimize(buf);
            bytes += sizeof buf;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_PlainRead(benchmark::State& s) { read_plain(s, images().bin); }
void BM_PlainReadWalk(benchmark::State& s) { read_plain(s, images().walk_bin); }
void BM_ReadBin(benchmark::State& s) { read_whole(s, images().cue); }
void BM_ReadChdDefaultCodecsLzmaHunks(benchmark::State& s) { read_whole(s, images().walk_chd_default); }
void BM_ReadChdDefaultCodecs(benchmark::State& s) { read_whole(s, images().chd_default); }
void BM_ReadChdCdlz(benchmark::State& s) { read_whole(s, images().chd_cdlz); }
void BM_ReadChdCdzs(benchmark::State& s) { read_whole(s, images().chd_cdzs); }
void BM_ReadChdUncompressed(benchmark::State& s) { read_whole(s, images().chd_none); }

// The per-sector cost the CD codecs add to every data sector.
void BM_RebuildSyncAndParity(benchmark::State& state) {
    uint8_t user[2048], sector[2352];
    for (int i = 0; i < 2048; ++i) user[i] = uint8_t(i * 7);
    PS1::cd::build_mode2_form1(1000, user, sector);
    for (auto _ : state) {
        PS1::cd::restore_sync_and_parity(sector);
        benchmark::DoNotOptimize(sector);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2352);
}

BENCHMARK(BM_RebuildSyncAndParity);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadChdDefaultCodecs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadChdDefaultCodecsLzmaHunks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadChdCdlz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadChdCdzs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadChdUncompressed)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
