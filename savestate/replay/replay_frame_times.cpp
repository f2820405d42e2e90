/*
 * Collects per-frame timing rows in memory and turns them into CSV text in one pass. Starting
 * names the file and empties the two columns, each append packs one row into two 64-bit words, and
 * the write unpacks them by index. Everything shares one unlocked list, so calls must not overlap,
 * and without a path nothing is written.
 */
#include "savestate/replay/replay_frame_times.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "config/file_replace.h"

namespace psx::savestate {

namespace {

constexpr size_t kReserved = 65536;

// Row A: microseconds << 8 | replay state. Row B: guest cycles << 1 | PAL.
struct FrameTimes {
    std::string path;
    std::vector<uint64_t> a;
    std::vector<uint64_t> b;
};
FrameTimes s_times;

} // namespace

void replay_frame_times_start(const std::string& path) {
    s_times = FrameTimes{path, {}, {}};
    s_times.a.reserve(kReserved);
    s_times.b.reserve(kReserved);
}

void replay_frame_times_append(uint64_t micros, uint32_t state, uint64_t cycles, bool pal) {
    // 1,000 microseconds in state 2 become 256,002. The state keeps 8 bits and the time 56.
    s_times.a.push_back(micros << 8 | (state & 0xFF));
    s_times.b.push_back(cycles << 1 | (pal ? 1 : 0));
}

size_t replay_frame_times_count() { return s_times.a.size(); }

void replay_frame_times_reset() { s_times = FrameTimes{}; }

} // namespace psx::savestate

extern "C" void replay_frame_times_write(void) {
    using psx::savestate::s_times;
    if (s_times.path.empty()) return;
    std::string text = "vblank,us,state,cycles,pal\n";
    char line[128];
    for (size_t i = 0; i < s_times.a.size(); ++i) {
        const uint64_t a = s_times.a[i], b = s_times.b[i];
        std::snprintf(line, sizeof line, "%zu,%" PRIu64 ",%u,%" PRIu64 ",%u\n", i, a >> 8,
                      static_cast<unsigned>(a & 0xFF), b >> 1, static_cast<unsigned>(b & 1));
        text += line;
    }
    psx::atomic_write_file(s_times.path.c_str(), text, nullptr);
}
