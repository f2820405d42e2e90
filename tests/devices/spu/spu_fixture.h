// A bare SPU on a guest clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/spu/spu.h"
#include "devices/spu/spu_internal.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"

namespace spu_test {

constexpr uint32_t kBase = 0x1F801C00u;
constexpr uint16_t kCtrlOn = 0xC000;     // enabled, unmuted
constexpr uint16_t kCtrlIrq = 0xC040;    // ... and the sound-RAM interrupt
constexpr uint16_t kAdsrFastLo = 0x00FF; // attack rate 0 (full in 3 samples), slow decay, sustain level 15
constexpr uint16_t kAdsrHoldHi = 0x1FC0; // sustain rate 0x7F (holds), release rate 0

class SpuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        psx_cycles_reset_for_boot();
        psx_cycle_count = 0;
        i_stat = 0;
        spu_set_output_gate(nullptr);
        spu_set_pcm_overlay(nullptr);
        spu_init();
    }
    void TearDown() override {
        spu_set_output_gate(nullptr);
        spu_set_pcm_overlay(nullptr);
        unsetenv("PSX_GPU_DMA_MODEL");
        unsetenv("PSX_SPU_KEYOFF_MODEL");
    }

    static void w(uint32_t off, uint16_t v) { spu_write(kBase + off, v); }
    static uint16_t r(uint32_t off) { return (uint16_t)spu_read(kBase + off); }
    static void frames(uint32_t n) {
        psx_cycle_count += (uint64_t)n * 768;
        spu_catch_up();
    }
    // Through the transfer FIFO, as a guest without DMA does it.
    static void upload(uint32_t addr, const std::vector<uint8_t>& bytes) {
        w(0x1A6, (uint16_t)(addr / 8));
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) w(0x1A8, (uint16_t)(bytes[i] | bytes[i + 1] << 8));
    }
    static void voice(int v, uint32_t start, uint16_t pitch, uint16_t adsr_lo = kAdsrFastLo,
                      uint16_t adsr_hi = kAdsrHoldHi, uint16_t vol = 0x3FFF) {
        const uint32_t o = 16u * v;
        w(o + 0, vol);
        w(o + 2, vol);
        w(o + 4, pitch);
        w(o + 6, (uint16_t)(start / 8));
        w(o + 8, adsr_lo);
        w(o + 10, adsr_hi);
    }
    static void key_on(uint32_t mask) {
        if (mask & 0xFFFF) w(0x188, (uint16_t)mask);
        if (mask >> 16) w(0x18A, (uint16_t)(mask >> 16));
    }
    static void key_off(uint32_t mask) {
        if (mask & 0xFFFF) w(0x18C, (uint16_t)mask);
        if (mask >> 16) w(0x18E, (uint16_t)(mask >> 16));
    }
    static int16_t ram16(uint32_t addr) {
        const uint8_t* ram = spu_get_ram();
        return (int16_t)(ram[addr] | ram[addr + 1] << 8);
    }
    // Voice 1's output of the k-th rendered frame (1-based) from its capture area.
    static int16_t voice1_capture(uint32_t k) { return ram16(0x800 + ((2 * (k - 1)) & 0x3FF)); }
    static std::vector<SpuEvent> events() {
        std::vector<SpuEvent> ev(spu_event_total());
        ev.resize(spu_event_get(ev.data(), (uint32_t)ev.size()));
        return ev;
    }
    static size_t count_kind(uint8_t kind) {
        size_t n = 0;
        for (const SpuEvent& e : events()) n += e.kind == kind;
        return n;
    }
};

// One 16-byte ADPCM block: header byte, flags, 28 nibbles (low nibble first).
inline std::vector<uint8_t> block(uint8_t header, uint8_t flags, const std::vector<uint8_t>& nibbles) {
    std::vector<uint8_t> b(16, 0);
    b[0] = header;
    b[1] = flags;
    for (size_t i = 0; i < nibbles.size() && i < 28; ++i)
        b[2 + i / 2] |= (uint8_t)((nibbles[i] & 0xF) << (4 * (i & 1)));
    return b;
}
inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace spu_test
