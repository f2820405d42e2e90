// CD-ROM port reads per host second with the drive's event trace, histories and counters
// all recording: the rate a polling guest reaches while tracing stays on.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "machine/clock/guest_clock.h"

namespace {

constexpr uint32_t kBase = 0x1F801800u;

void BM_CdromPortReadsTraced(benchmark::State& state) {
    setenv("PSX_CD_DMA_TRACE", "1", 1);
    psx_cycle_count = 1000;
    cdrom_init(nullptr);
    cdrom_write(kBase, 1); // index 1: port 3 reads the flag register
    uint32_t sink = 0;
    for (auto _ : state) {
        // The status register, the response FIFO and the flag: a BIOS wait loop's reads.
        sink += cdrom_read(kBase);
        sink += cdrom_read(kBase + 1);
        sink += cdrom_read(kBase + 3);
        sink += cdrom_read(kBase);
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * 4);
    state.counters["traced"] = (double)cdrom_debug_get_trace(nullptr);
}
BENCHMARK(BM_CdromPortReadsTraced);

} // namespace
