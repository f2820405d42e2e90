// The state digests of one self-check row (the seven core parts, av, aux, CD-ROM,
// scratchpad, DMA and the five serial-port parts) on a machine that ran a guest program,
// against one crc32_compute over the same RAM, VRAM, SPU RAM and device section bytes laid
// end to end. Goal: the row at most 1.3 times the single CRC. The row counter
// "heap_growth" is the heap's in-use bytes gained after the first row (0: nothing
// allocated in steady state).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_snapshot.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/pst_writer.h"
#include "machine/core/checksums.h"
#include "machine/dma/dma.h"
#include "machine/memory/bus.h"
#include "savestate/selfcheck/state_digests.h"
#include "support/test_bios_backend.h"

namespace {

using Bytes = std::vector<uint8_t>;

CPUState& machine() {
    static CPUState cpu{};
    static bool ready = false;
    if (!ready) {
        vdz_test::reset_machine(&cpu);
        vdz_test::LoadedExe e;
        if (vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/gpu_frame.exe", &e).empty())
            vdz_test::run_guest(&cpu, e.entry);
        cpu.pc = 0x80010000u;
        ready = true;
    }
    return cpu;
}

uint32_t row(const CPUState& cpu) {
    CoreDigestParts core{};
    SioDigestParts sio{};
    uint32_t acc = netplay_core_digest_parts(&cpu, &core);
    acc ^= netplay_av_digest() ^ netplay_aux_digest() ^ netplay_cdrom_digest() ^ netplay_spad_digest() ^
           netplay_dma_digest();
    netplay_sio_digest_parts(&sio);
    return acc ^ sio.regs ^ sio.meta;
}

void append(Bytes& all, const void* p, size_t n) {
    all.insert(all.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

// RAM, VRAM, SPU RAM, the scratchpad and every device section the row hashes.
Bytes same_bytes() {
    Bytes all;
    append(all, memory_get_ram_ptr(), memory_get_ram_bytes());
    append(all, gpu_get_vram(), 1024 * 512 * 2);
    append(all, spu_get_ram_ptr(), spu_get_ram_bytes());
    append(all, memory_get_scratchpad_ptr(), 1024);
    Bytes b(gpu_snapshot_bytes());
    gpu_snapshot_write(b.data());
    append(all, b.data(), b.size());
    b.assign(cdrom_snapshot_bytes(), 0);
    cdrom_snapshot_write(b.data());
    append(all, b.data(), b.size());
    b.assign(spu_snapshot_bytes(), 0);
    spu_snapshot_write(b.data());
    append(all, b.data(), b.size());
    b.assign(mdec_snapshot_bytes(), 0);
    PstWriter w{b.data(), b.data() + b.size(), 0};
    mdec_snapshot_write(&w);
    append(all, b.data(), b.size());
    b.assign(dma_snapshot_bytes(), 0);
    dma_snapshot_write(b.data());
    append(all, b.data(), b.size());
    b.assign(sio_snapshot_bytes(), 0);
    sio_snapshot_write(b.data());
    append(all, b.data(), b.size());
    return all;
}

void BM_SelfCheckRowDigests(benchmark::State& state) {
    const CPUState& cpu = machine();
    benchmark::DoNotOptimize(row(cpu)); // the first row grows the scratch buffers
    const size_t before = mallinfo2().uordblks;
    for (auto _ : state) benchmark::DoNotOptimize(row(cpu));
    state.counters["heap_growth"] = double(mallinfo2().uordblks - before);
}
BENCHMARK(BM_SelfCheckRowDigests)->Unit(benchmark::kMicrosecond);

void BM_OneCrcOverTheSameBytes(benchmark::State& state) {
    machine();
    const Bytes all = same_bytes();
    for (auto _ : state) benchmark::DoNotOptimize(crc32_compute(all.data(), all.size()));
    state.counters["bytes"] = double(all.size());
}
BENCHMARK(BM_OneCrcOverTheSameBytes)->Unit(benchmark::kMicrosecond);

} // namespace
