// Save-state cost of the four device sections (GPU, CD-ROM, SPU, serial port) as rewind
// pays it: write each section of a busy device, validate it and read it back. The SPU
// carries its private voices (the larger layout) and catches up first, as it always does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_snapshot.h"
#include "gpu/gpu.h"
#include "gpu/gpu_snapshot.h"
#include "machine/clock/guest_clock.h"
#include "support/test_bios_backend.h"

namespace {

using Bytes = std::vector<uint8_t>;

void spu_w(uint32_t off, uint16_t v) { spu_write(0x1F801C00u + off, v); }
void cd_w(uint32_t reg, uint8_t v) { cdrom_write(0x1F801800u + reg, v); }

void busy_devices() {
    static CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    // GPU: an upload halfway through.
    for (uint32_t w : {0xE1000215u, 0xA0000000u, 0x00100020u, 0x00100010u, 0x11112222u, 0x33334444u}) gpu_write_gp0(w);
    // CD-ROM: a GetID whose second response is pending, parameters queued behind it.
    cd_w(0, 0);
    cd_w(1, 0x1A);
    for (uint8_t p : {0x00, 0x02, 0x16}) cd_w(2, p);
    cd_w(1, 0x02);
    // SPU: voices over a looping block, the reverb and a private voice.
    static const uint8_t block[32] = {0x12, 0x00, 0x13, 0x57, 0x9B, 0xDF, 0x13, 0x57, 0x9B, 0xDF, 0x13,
                                      0x57, 0x9B, 0xDF, 0x13, 0x57, 0x22, 0x03, 0x13, 0x57, 0x9B, 0xDF,
                                      0x13, 0x57, 0x9B, 0xDF, 0x13, 0x57, 0x9B, 0xDF, 0x13, 0x57};
    spu_w(0x1A6, 0x1000 / 8);
    for (int i = 0; i < 32; i += 2) spu_w(0x1A8, (uint16_t)(block[i] | block[i + 1] << 8));
    for (int v = 0; v < 24; ++v) {
        spu_w(16u * v + 0, 0x2000);
        spu_w(16u * v + 2, 0x2000);
        spu_w(16u * v + 4, (uint16_t)(0x0400 + 0x100 * v));
        spu_w(16u * v + 6, 0x1000 / 8);
        spu_w(16u * v + 8, 0x00FF);
        spu_w(16u * v + 10, 0x1FC0);
    }
    spu_w(0x1A2, 0xE000);
    spu_w(0x198, 0xFFFF);
    spu_w(0x188, 0xFFFF);
    spu_w(0x18A, 0x00FF);
    spu_w(0x1AA, 0xC080);
    spu_register_sample_bank(2, block, sizeof block);
    const SpuPrivateVoiceParams p{0x2000, 0x2000, 0x0800, 0, 0x00FF, 0x1FC0, 0, 0};
    spu_private_voice_play(1, 2, &p, 2);
    psx_cycle_count += 768 * 20;
    spu_catch_up();
    // Serial port: a pad poll one byte in.
    sio_write(0x1F80104Au, 0x1003);
    sio_write(0x1F801040u, 0x01);
    sio_tick(300);
}

struct Family {
    uint32_t (*bytes)();
    void (*write)(uint8_t*);
    int (*validate)(const uint8_t*, uint32_t);
    int (*read)(const uint8_t*, uint32_t);
};

void sio_write_section(uint8_t* b) { sio_snapshot_write(b); }

const Family kFamilies[] = {
    {gpu_snapshot_bytes, gpu_snapshot_write, gpu_snapshot_validate, gpu_snapshot_read},
    {cdrom_snapshot_bytes, cdrom_snapshot_write, cdrom_snapshot_validate, cdrom_snapshot_read},
    {spu_snapshot_bytes, spu_snapshot_write, spu_snapshot_validate, spu_snapshot_read},
    {sio_snapshot_bytes, sio_write_section, sio_snapshot_validate, sio_snapshot_read},
};

void BM_DeviceSectionsRoundTrip(benchmark::State& state) {
    busy_devices();
    std::vector<Bytes> buffers;
    uint64_t bytes = 0;
    for (const Family& f : kFamilies) {
        buffers.emplace_back(f.bytes());
        bytes += buffers.back().size();
    }
    for (auto _ : state) {
        for (size_t i = 0; i < std::size(kFamilies); ++i) {
            const Family& f = kFamilies[i];
            Bytes& b = buffers[i];
            f.write(b.data());
            if (!f.validate(b.data(), (uint32_t)b.size()) || !f.read(b.data(), (uint32_t)b.size())) {
                state.SkipWithError("a section did not read back");
                return;
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["section_bytes"] = (double)bytes;
    state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
}
BENCHMARK(BM_DeviceSectionsRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
