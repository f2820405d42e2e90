// Guest loads and stores per second through the exported bus functions.
#include <benchmark/benchmark.h>

#include "devices/console_devices.h"
#include "machine/memory/bus.h"

static void BM_RamWordLoad(benchmark::State& state) {
    uint32_t a = 0x80010000, sum = 0;
    for (auto _ : state) {
        sum += psx_read_word(a);
        a = 0x80010000 + ((a + 4) & 0xFFFF);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RamWordLoad);

static void BM_RamWordStore(benchmark::State& state) {
    uint32_t a = 0x80010000, v = 0;
    for (auto _ : state) {
        psx_write_word(a, v++);
        a = 0x80010000 + ((a + 4) & 0xFFFF);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RamWordStore);

// The same store pattern into a plain host array: the floor BM_RamWordStore is measured against.
static void BM_PlainArrayWordStore(benchmark::State& state) {
    static uint32_t ram[0x10000 / 4];
    benchmark::DoNotOptimize(ram); // the array escapes: its stores must happen
    uint32_t a = 0x80010000, v = 0;
    for (auto _ : state) {
        ram[(a & 0xFFFF) >> 2] = v++;
        benchmark::ClobberMemory();
        a = 0x80010000 + ((a + 4) & 0xFFFF);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainArrayWordStore);

static void BM_ScratchpadHalfLoad(benchmark::State& state) {
    uint32_t a = 0x1F800000, sum = 0;
    for (auto _ : state) {
        sum += psx_read_half(a);
        a = 0x1F800000 + ((a + 2) & 0x3FF);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScratchpadHalfLoad);

static void BM_IoIStatRead(benchmark::State& state) {
    psx::console_devices_attach(); // as in a session: the devices answer and keep time
    uint32_t sum = 0;
    for (auto _ : state) sum += psx_read_word(0x1F801070);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IoIStatRead);
