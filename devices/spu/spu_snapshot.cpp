// The SPU's state section. The saved fields are gathered into one record that a single
// field list declares, copies, writes and reads; validation reads into a record of its own
// and checks it, so the SPU changes only when the whole section is good.
#include "devices/spu/spu_snapshot.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "devices/spu/spu_internal.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/checksums.h"
#include "machine/interrupts/frame_clock.h"

namespace psx::spu {
namespace {

constexpr uint32_t kTailBytes = 20;
// A step moves the index by at most 4: a full counter plus the largest pitch step is 0xFFF +
// 0x4000 = 0x4FFF, four whole samples, so 27 + 4 = 31 is the highest it can stand between outputs.
constexpr uint32_t kMaxSampleIndex = 31; // a block fetch brings anything above 27 back into the window
constexpr uint32_t kMaxPitchCounter = 0xFFF;
constexpr uint32_t kMaxCapturePos = 0x3FE;
constexpr uint8_t kMaxStartDelay = 4;
constexpr uint8_t kMaxResamplerPos = 63;
// Section offsets at which the part digests split. The 24 hardware voice records take 114 bytes
// each, so 512 + 24 * 114 = 3248; both must move with any change to what visit walks first.
constexpr uint32_t kRegistersEnd = 512;
constexpr uint32_t kHwVoicesEnd = 3248;

// The saved fields of the SPU's state, named once per part in wire order: the record is
// declared from these lists, gather and apply copy through them, and the one visit that
// writes, reads and validates a section walks them. Voices and private voices go on the
// wire in records of their own (below), the tail after everything.
// clang-format off
#define SPU_SAVED_HW(X) X(regs) X(voice) X(voice_sweep)
// Adding a name to a list changes the section's length, so the SPU_SNAPSHOT_*_BYTES constants must
// change with it: parse refuses a section whose walk does not end exactly at its last byte.
#define SPU_SAVED_GLOBALS(X) \
    X(transfer_addr) X(key_on_count) X(endx) X(kon_copy) X(koff_copy) X(irq_flag) X(noise) \
    X(noise_timer) X(reverb_cur) X(reverb_toggle) X(reverb_saved) X(reverb_out) X(capture_pos) \
    X(main_sweep)
#define SPU_SAVED_PRIVATE(X) X(private_regs) X(private_mode)
#define SPU_SAVED_SOURCE(X) X(pending_kon) X(pending_koff) X(start_delay) X(src) X(rs_in) X(rs_out) X(rs_pos)
// clang-format on

struct Saved {
// decltype keeps array members as arrays of the same size, which copy needs for its whole-object
// memcpy and field for its element count.
#define SPU_SAVED_DECLARE(name) decltype(State::name) name;
    SPU_SAVED_HW(SPU_SAVED_DECLARE)
    SPU_SAVED_GLOBALS(SPU_SAVED_DECLARE)
    SPU_SAVED_PRIVATE(SPU_SAVED_DECLARE)
    SPU_SAVED_SOURCE(SPU_SAVED_DECLARE)
#undef SPU_SAVED_DECLARE
    uint32_t magic;
    uint64_t sample_last_cycle, sample_cycle_carry;
    uint32_t elapsed;
};

// Emitter and Parser offer the same method names, so one visit serves both directions. Their
// methods return the stream call's success, which lets a chain of && stop at the first failure.
struct Emitter {
    PstWriter* w;
    bool u8(uint8_t x) { return pst_w_u8(w, x); }
    bool u16(uint16_t x) { return pst_w_u16(w, x); }
    bool i16(int16_t x) { return pst_w_i16(w, x); }
    bool u32(uint32_t x) { return pst_w_u32(w, x); }
    bool i32(int32_t x) { return pst_w_i32(w, x); }
    bool u64(uint64_t x) { return pst_w_u64(w, x); }
    // The envelope travels as its low 16 bits. Parser::env sign-extends them, so -1 goes out as
    // 0xFFFF and comes back as -1.
    bool env(int32_t x) { return pst_w_u16(w, (uint16_t)x); }
};

struct Parser {
    PstReader* r;
    bool u8(uint8_t& x) { return pst_r_u8(r, &x); }
    bool u16(uint16_t& x) { return pst_r_u16(r, &x); }
    bool i16(int16_t& x) {
        uint16_t v = 0;
        // The comma expression yields true whatever the value, so a stored 0 is not taken for a
        // failed read; x stays as it was when the read fails.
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

// One field by its type; arrays element by element.
template <typename V>
bool field(V& v, uint8_t& x) {
    return v.u8(x);
}
template <typename V>
bool field(V& v, uint16_t& x) {
    return v.u16(x);
}
template <typename V>
bool field(V& v, int16_t& x) {
    return v.i16(x);
}
template <typename V>
bool field(V& v, uint32_t& x) {
    return v.u32(x);
}
template <typename V>
bool field(V& v, int32_t& x) {
    return v.i32(x);
}
template <typename V>
bool field(V& v, uint64_t& x) {
    return v.u64(x);
}
template <typename V>
bool field(V& v, Sweep& x) {
    return v.i16(x.level) && v.u32(x.counter);
}
template <typename V, typename T, size_t N>
bool field(V& v, T (&a)[N]);
template <typename V>
bool field(V& v, SourceDecode& d) {
    return field(v, d.ring) && v.u8(d.rd) && v.u8(d.wr) && v.u8(d.avail) && v.u8(d.shift) && v.u8(d.filter) &&
           v.u8(d.repeat_written);
}
template <typename V, typename T, size_t N>
bool field(V& v, T (&a)[N]) {
    for (T& x : a)
        if (!field(v, x)) return false;
    return true;
}

// The 28 samples of the current block go first and the three carried over from the block before go
// last, though they lie first in the window. Swapping the loops would keep the length and scramble
// the samples.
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

// Expands to a leading &&, so a list has to follow an operand: true for the globals, the magic's
// read for the source part.
#define SPU_SAVED_VISIT(name) &&field(v, s.name)
template <typename V>
bool visit(V& v, Saved& s, bool with_private, bool with_source) {
    if (!field(v, s.regs)) return false;
    for (int i = 0; i < kHwVoices; ++i)
        if (!voice_record(v, s.voice[i], s.voice_sweep[i])) return false;
    if (!(true SPU_SAVED_GLOBALS(SPU_SAVED_VISIT))) return false;
    if (with_private) {
        for (int p = 0; p < kPrivateVoices; ++p) {
            // Private voices sit behind the hardware ones in the same voice arrays, while their
            // registers and modes are indexed from 0.
            const int i = kHwVoices + p;
            if (!(field(v, s.private_regs[p]) && v.u8(s.private_mode[p]) &&
                  voice_record(v, s.voice[i], s.voice_sweep[i])))
                return false;
        }
    }
    if (with_source && !(v.u32(s.magic) SPU_SAVED_SOURCE(SPU_SAVED_VISIT))) return false;
    return v.u64(s.sample_last_cycle) && v.u64(s.sample_cycle_carry) && v.u32(s.elapsed);
}
#undef SPU_SAVED_VISIT

template <typename T>
void copy(T& to, const T& from) {
    // Arrays cannot be assigned, so their bytes are copied, which demands trivially copyable
    // elements.
    if constexpr (std::is_array_v<T>)
        std::memcpy(&to, &from, sizeof to);
    else
        to = from;
}
#define SPU_SAVED_TO_RECORD(name) copy(s.name, g.name);
#define SPU_SAVED_TO_STATE(name) copy(g.name, s.name);

bool with_private_now() { return g_spu.private_in_use != 0; }

uint32_t length_for(bool with_private, bool with_source) {
    return SPU_SNAPSHOT_BASE_BYTES + (with_private ? SPU_SNAPSHOT_PRIVATE_BYTES : 0) +
           (with_source ? SPU_SNAPSHOT_SOURCE_BYTES : 0);
}

void gather(Saved& s) {
    const State& g = g_spu;
    SPU_SAVED_HW(SPU_SAVED_TO_RECORD)
    SPU_SAVED_GLOBALS(SPU_SAVED_TO_RECORD)
    SPU_SAVED_PRIVATE(SPU_SAVED_TO_RECORD)
    SPU_SAVED_SOURCE(SPU_SAVED_TO_RECORD)
    s.magic = SPU_SNAPSHOT_SOURCE_MAGIC;
    s.sample_last_cycle = spu_sample_last_cycle;
    s.sample_cycle_carry = spu_sample_cycle_carry;
    const uint64_t now = psx_cycle_count;
    // Distance from the frame origin, reduced to less than one frame: two and a half frames give
    // half a frame. An unset or later origin gives 0, since the unsigned subtraction would wrap.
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
        // One bit a voice: with 24 voices, a set bit 24 or above refuses the section.
        if ((s.pending_kon | s.pending_koff) >> kHwVoices) return false;
        for (uint8_t d : s.start_delay)
            if (d > kMaxStartDelay) return false;
        // rd and wr index a ring of 32. avail cannot exceed 14 because a voice decodes four more
        // samples only while it holds fewer than 11: 10 + 4 = 14.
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
    // The length check above leaves two candidates, so a length other than the short one means the
    // private part is present.
    with_private = length != length_for(false, with_source);
    gather(s); // fields a layout leaves out keep the live values
    PstReader r{data, data + length};
    Parser v{&r};
    if (!visit(v, s, with_private, with_source) || r.cur != r.end) return false;
    return saved_ok(s, with_private, with_source);
}

void apply(const Saved& s, bool with_private) {
    State& g = g_spu;
    SPU_SAVED_HW(SPU_SAVED_TO_STATE)
    SPU_SAVED_GLOBALS(SPU_SAVED_TO_STATE)
    if (with_private) {
        SPU_SAVED_PRIVATE(SPU_SAVED_TO_STATE)
        g.private_in_use = 1;
    } else {
        // Must follow the copies: the voice arrays written above include the private slots, filled
        // with the live values gather put into the record.
        private_voices_reset(); // nothing private was playing when the section was written
    }
    if (g.source_model) {
        SPU_SAVED_SOURCE(SPU_SAVED_TO_STATE)
    }
    spu_sample_last_cycle = s.sample_last_cycle;
    spu_sample_cycle_carry = s.sample_cycle_carry;
    const uint64_t now = psx_cycle_count;
    const uint64_t back = s.elapsed % kCyclesPerFrame;
    // The origin is not stored, only its distance, so it is rebuilt from the cycle counter as it
    // stands at this call. With now 100 and back 500 the subtraction would wrap, so now itself is
    // taken.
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
    // Runs even for a null buffer. It has to come before gather, or the record would describe an
    // SPU behind the cycle counter that elapsed is measured from.
    spu_catch_up();
    if (!buffer) return;
    // Static storage is shared by all calls, so two calls must not overlap.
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
    // Starting from all ones and inverting the result is the usual CRC-32 form. The three ranges
    // cover the section without gap or overlap; the last one's length varies with the private and
    // source parts.
    out[0] = ~crc32_update(0xFFFFFFFFu, b, spu::kRegistersEnd);
    out[1] = ~crc32_update(0xFFFFFFFFu, b + spu::kRegistersEnd, spu::kHwVoicesEnd - spu::kRegistersEnd);
    out[2] = ~crc32_update(0xFFFFFFFFu, b + spu::kHwVoicesEnd, n - spu::kHwVoicesEnd);
}

} // extern "C"
