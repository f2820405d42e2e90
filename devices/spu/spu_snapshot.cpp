// The SPU's state section. The saved fields are gathered into one record that a single
// field list writes and reads; validation reads into a record of its own and checks it,
// so the SPU changes only when the whole section is good.
#include "devices/spu/spu_snapshot.h"

#include <cstring>
#include <vector>

#include "devices/spu/spu_internal.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/checksums.h"
#include "machine/interrupts/frame_clock.h"

namespace psx::spu {
namespace {

constexpr uint32_t kTailBytes = 20;
constexpr uint32_t kMaxSampleIndex = 31; // a block fetch brings anything above 27 back into the window
constexpr uint32_t kMaxPitchCounter = 0xFFF;
constexpr uint32_t kMaxCapturePos = 0x3FE;
constexpr uint8_t kMaxStartDelay = 4;
constexpr uint8_t kMaxResamplerPos = 63;
constexpr uint32_t kRegistersEnd = 512;
constexpr uint32_t kHwVoicesEnd = 3248;

struct Saved {
    uint16_t regs[256];
    Voice voice[kVoiceRecords];
    Sweep voice_sweep[kVoiceRecords][2];
    uint32_t transfer_addr, key_on_count, endx, kon_copy, koff_copy;
    uint8_t irq_flag;
    uint16_t noise;
    int32_t noise_timer;
    uint32_t reverb_cur;
    uint8_t reverb_toggle;
    int32_t reverb_saved[2], reverb_out[2];
    uint32_t capture_pos;
    Sweep main_sweep[2];
    uint16_t private_regs[kPrivateVoices][8];
    uint8_t private_mode[kPrivateVoices];
    uint32_t magic;
    uint32_t pending_kon, pending_koff;
    uint8_t start_delay[kHwVoices];
    SourceDecode src[kHwVoices];
    int16_t rs_in[2][64];
    int16_t rs_out[2][32];
    uint8_t rs_pos;
    uint64_t sample_last_cycle, sample_cycle_carry;
    uint32_t elapsed;
};

struct Emitter {
    PstWriter* w;
    bool u8(uint8_t x) { return pst_w_u8(w, x); }
    bool u16(uint16_t x) { return pst_w_u16(w, x); }
    bool i16(int16_t x) { return pst_w_i16(w, x); }
    bool u32(uint32_t x) { return pst_w_u32(w, x); }
    bool i32(int32_t x) { return pst_w_i32(w, x); }
    bool u64(uint64_t x) { return pst_w_u64(w, x); }
    bool env(int32_t x) { return pst_w_u16(w, (uint16_t)x); }
};

struct Parser {
    PstReader* r;
    bool u8(uint8_t& x) { return pst_r_u8(r, &x); }
    bool u16(uint16_t& x) { return pst_r_u16(r, &x); }
    bool i16(int16_t& x) {
        uint16_t v = 0;
        return pst_r_u16(r, &v) && ((x = (int16_t)v), true);
    }
    bool u32(uint32_t& x) { return pst_r_u32(r, &x); }
    bool i32(int32_t& x) { return pst_r_i32(r, &x); }
    bool u64(uint64_t& x) { return pst_r_u64(r, &x); }
    // Signed in the source model; the default model keeps it in 0..0x7FFF.
    bool env(int32_t& x) {
        uint16_t v = 0;
        return pst_r_u16(r, &v) && ((x = (int16_t)v), true);
    }
};

template <typename V, typename T, size_t N>
bool each16(V& v, T (&a)[N]) {
    for (T& x : a)
        if constexpr (sizeof(T) == 2 && T(-1) < T(0)) {
            if (!v.i16(x)) return false;
        } else {
            if (!v.u16(x)) return false;
        }
    return true;
}

template <typename V>
bool voice_record(V& v, Voice& vc, Sweep (&sw)[2]) {
    if (!(v.u32(vc.active) && v.u32(vc.cur_addr) && v.u32(vc.repeat_addr) && v.u32(vc.bank) && v.u32(vc.next_bank)))
        return false;
    for (int i = 3; i < 31; ++i)
        if (!v.i16(vc.window[i])) return false;
    for (int i = 0; i < 3; ++i)
        if (!v.i16(vc.window[i])) return false;
    return v.i32(vc.sample_idx) && v.u32(vc.counter) && v.i16(vc.s1) && v.i16(vc.s2) && v.u8(vc.flags) &&
           v.env(vc.env) && v.u32(vc.env_counter) && v.u8(vc.phase) && v.i16(sw[0].level) && v.u32(sw[0].counter) &&
           v.i16(sw[1].level) && v.u32(sw[1].counter);
}

template <typename V>
bool visit(V& v, Saved& s, bool with_private, bool with_source) {
    if (!each16(v, s.regs)) return false;
    for (int i = 0; i < kHwVoices; ++i)
        if (!voice_record(v, s.voice[i], s.voice_sweep[i])) return false;
    if (!(v.u32(s.transfer_addr) && v.u32(s.key_on_count) && v.u32(s.endx) && v.u32(s.kon_copy) && v.u32(s.koff_copy) &&
          v.u8(s.irq_flag) && v.u16(s.noise) && v.i32(s.noise_timer) && v.u32(s.reverb_cur) && v.u8(s.reverb_toggle) &&
          v.i32(s.reverb_saved[0]) && v.i32(s.reverb_saved[1]) && v.i32(s.reverb_out[0]) && v.i32(s.reverb_out[1]) &&
          v.u32(s.capture_pos) && v.i16(s.main_sweep[0].level) && v.u32(s.main_sweep[0].counter) &&
          v.i16(s.main_sweep[1].level) && v.u32(s.main_sweep[1].counter)))
        return false;
    if (with_private) {
        for (int p = 0; p < kPrivateVoices; ++p) {
            const int i = kHwVoices + p;
            if (!(each16(v, s.private_regs[p]) && v.u8(s.private_mode[p]) &&
                  voice_record(v, s.voice[i], s.voice_sweep[i])))
                return false;
        }
    }
    if (with_source) {
        if (!(v.u32(s.magic) && v.u32(s.pending_kon) && v.u32(s.pending_koff))) return false;
        for (uint8_t& d : s.start_delay)
            if (!v.u8(d)) return false;
        for (SourceDecode& d : s.src)
            if (!(each16(v, d.ring) && v.u8(d.rd) && v.u8(d.wr) && v.u8(d.avail) && v.u8(d.shift) && v.u8(d.filter) &&
                  v.u8(d.repeat_written)))
                return false;
        if (!(each16(v, s.rs_in[0]) && each16(v, s.rs_in[1]) && each16(v, s.rs_out[0]) && each16(v, s.rs_out[1]) &&
              v.u8(s.rs_pos)))
            return false;
    }
    return v.u64(s.sample_last_cycle) && v.u64(s.sample_cycle_carry) && v.u32(s.elapsed);
}

bool with_private_now() { return g_spu.private_in_use != 0; }

uint32_t length_for(bool with_private, bool with_source) {
    return SPU_SNAPSHOT_BASE_BYTES + (with_private ? SPU_SNAPSHOT_PRIVATE_BYTES : 0) +
           (with_source ? SPU_SNAPSHOT_SOURCE_BYTES : 0);
}

void gather(Saved& s) {
    const State& g = g_spu;
    std::memcpy(s.regs, g.regs, sizeof s.regs);
    std::memcpy(s.voice, g.voice, sizeof s.voice);
    std::memcpy(s.voice_sweep, g.voice_sweep, sizeof s.voice_sweep);
    s.transfer_addr = g.transfer_addr;
    s.key_on_count = g.key_on_count;
    s.endx = g.endx;
    s.kon_copy = g.kon_copy;
    s.koff_copy = g.koff_copy;
    s.irq_flag = g.irq_flag;
    s.noise = g.noise;
    s.noise_timer = g.noise_timer;
    s.reverb_cur = g.reverb_cur;
    s.reverb_toggle = g.reverb_toggle;
    std::memcpy(s.reverb_saved, g.reverb_saved, sizeof s.reverb_saved);
    std::memcpy(s.reverb_out, g.reverb_out, sizeof s.reverb_out);
    s.capture_pos = g.capture_pos;
    s.main_sweep[0] = g.main_sweep[0];
    s.main_sweep[1] = g.main_sweep[1];
    std::memcpy(s.private_regs, g.private_regs, sizeof s.private_regs);
    std::memcpy(s.private_mode, g.private_mode, sizeof s.private_mode);
    s.magic = SPU_SNAPSHOT_SOURCE_MAGIC;
    s.pending_kon = g.pending_kon;
    s.pending_koff = g.pending_koff;
    std::memcpy(s.start_delay, g.start_delay, sizeof s.start_delay);
    std::memcpy(s.src, g.src, sizeof s.src);
    std::memcpy(s.rs_in, g.rs_in, sizeof s.rs_in);
    std::memcpy(s.rs_out, g.rs_out, sizeof s.rs_out);
    s.rs_pos = g.rs_pos;
    s.sample_last_cycle = spu_sample_last_cycle;
    s.sample_cycle_carry = spu_sample_cycle_carry;
    const uint64_t now = psx_cycle_count;
    s.elapsed = g.origin && now >= *g.origin ? (uint32_t)((now - *g.origin) % kCyclesPerFrame) : 0;
}

bool voice_ok(const Voice& vc) {
    return vc.bank < kBanks && vc.next_bank < kBanks && vc.sample_idx >= 0 &&
           (uint32_t)vc.sample_idx <= kMaxSampleIndex && vc.counter <= kMaxPitchCounter;
}

// Every value the SPU uses as an index or count once the section is loaded.
bool saved_ok(const Saved& s, bool with_private, bool with_source) {
    if (s.sample_cycle_carry >= kCyclesPerFrame || s.elapsed >= kCyclesPerFrame) return false;
    if (s.capture_pos > kMaxCapturePos) return false;
    for (int v = 0; v < kHwVoices; ++v)
        if (!voice_ok(s.voice[v])) return false;
    if (with_private) {
        for (int p = 0; p < kPrivateVoices; ++p)
            if (s.private_mode[p] > 3 || !voice_ok(s.voice[kHwVoices + p])) return false;
    }
    if (with_source) {
        if (s.magic != SPU_SNAPSHOT_SOURCE_MAGIC) return false;
        if ((s.pending_kon | s.pending_koff) >> kHwVoices) return false;
        for (uint8_t d : s.start_delay)
            if (d > kMaxStartDelay) return false;
        for (const SourceDecode& d : s.src)
            if (d.rd > 31 || d.wr > 31 || d.avail > 14 || d.shift > 15 || d.filter > 15 || d.repeat_written > 1)
                return false;
        if (s.rs_pos > kMaxResamplerPos) return false;
    }
    return true;
}

// Parses and checks a section for the current voice model; false leaves `s` unusable.
bool parse(const uint8_t* data, uint32_t length, Saved& s, bool& with_private) {
    if (!data || !spu_snapshot_len_ok(length)) return false;
    const bool with_source = g_spu.source_model;
    with_private = length != length_for(false, with_source);
    gather(s); // fields a layout leaves out keep the live values
    PstReader r{data, data + length};
    Parser v{&r};
    if (!visit(v, s, with_private, with_source) || r.cur != r.end) return false;
    return saved_ok(s, with_private, with_source);
}

void apply(const Saved& s, bool with_private) {
    State& g = g_spu;
    std::memcpy(g.regs, s.regs, sizeof g.regs);
    std::memcpy(g.voice, s.voice, sizeof g.voice);
    std::memcpy(g.voice_sweep, s.voice_sweep, sizeof g.voice_sweep);
    g.transfer_addr = s.transfer_addr;
    g.key_on_count = s.key_on_count;
    g.endx = s.endx;
    g.kon_copy = s.kon_copy;
    g.koff_copy = s.koff_copy;
    g.irq_flag = s.irq_flag;
    g.noise = s.noise;
    g.noise_timer = s.noise_timer;
    g.reverb_cur = s.reverb_cur;
    g.reverb_toggle = s.reverb_toggle;
    std::memcpy(g.reverb_saved, s.reverb_saved, sizeof g.reverb_saved);
    std::memcpy(g.reverb_out, s.reverb_out, sizeof g.reverb_out);
    g.capture_pos = s.capture_pos;
    g.main_sweep[0] = s.main_sweep[0];
    g.main_sweep[1] = s.main_sweep[1];
    if (with_private) {
        std::memcpy(g.private_regs, s.private_regs, sizeof g.private_regs);
        std::memcpy(g.private_mode, s.private_mode, sizeof g.private_mode);
        g.private_in_use = 1;
    } else {
        private_voices_reset(); // nothing private was playing when the section was written
    }
    if (g.source_model) {
        g.pending_kon = s.pending_kon;
        g.pending_koff = s.pending_koff;
        std::memcpy(g.start_delay, s.start_delay, sizeof g.start_delay);
        std::memcpy(g.src, s.src, sizeof g.src);
        std::memcpy(g.rs_in, s.rs_in, sizeof g.rs_in);
        std::memcpy(g.rs_out, s.rs_out, sizeof g.rs_out);
        g.rs_pos = s.rs_pos;
    }
    spu_sample_last_cycle = s.sample_last_cycle;
    spu_sample_cycle_carry = s.sample_cycle_carry;
    const uint64_t now = psx_cycle_count;
    const uint64_t back = s.elapsed % kCyclesPerFrame;
    g.origin = now >= back ? now - back : now;
    g.busy = false;
    g.out_count = g.out_read = 0;
}

} // namespace
} // namespace psx::spu

using psx::spu::g_spu;
namespace spu = psx::spu;

extern "C" {

uint32_t spu_snapshot_bytes(void) { return spu::length_for(spu::with_private_now(), g_spu.source_model); }

int spu_snapshot_len_ok(uint32_t length) {
    const bool s = g_spu.source_model;
    return length == spu::length_for(false, s) || length == spu::length_for(true, s);
}

void spu_snapshot_write(uint8_t* buffer) {
    spu_catch_up();
    if (!buffer) return;
    static spu::Saved s;
    spu::gather(s);
    const uint32_t total = spu_snapshot_bytes();
    PstWriter w{buffer, buffer + total, 0};
    spu::Emitter e{&w};
    spu::visit(e, s, spu::with_private_now(), g_spu.source_model);
}

int spu_snapshot_validate(const uint8_t* data, uint32_t length) {
    static spu::Saved s;
    bool with_private = false;
    return spu::parse(data, length, s, with_private) ? 1 : 0;
}

int spu_snapshot_read(const uint8_t* data, uint32_t length) {
    static spu::Saved s;
    bool with_private = false;
    if (!spu::parse(data, length, s, with_private)) return 0;
    spu::apply(s, with_private);
    return 1;
}

void spu_snapshot_part_digests(uint32_t out[3]) {
    if (!out) return;
    static std::vector<uint8_t> scratch;
    scratch.resize(spu_snapshot_bytes());
    spu_snapshot_write(scratch.data());
    const uint8_t* b = scratch.data();
    const size_t n = scratch.size();
    out[0] = ~crc32_update(0xFFFFFFFFu, b, spu::kRegistersEnd);
    out[1] = ~crc32_update(0xFFFFFFFFu, b + spu::kRegistersEnd, spu::kHwVoicesEnd - spu::kRegistersEnd);
    out[2] = ~crc32_update(0xFFFFFFFFu, b + spu::kHwVoicesEnd, n - spu::kHwVoicesEnd);
}

} // extern "C"
