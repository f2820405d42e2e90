// The SPU as the guest's registers see it: the register file, key on and off, the
// transfer port, the sound-RAM interrupt, the event ring and the debug getters.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu_cd_input.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_shadow.h"
#include "devices/spu/spu_switches.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/seams/frontend.h"

namespace psx::spu {

// Turns guest register accesses into changes of g_spu, the state shared by the functions here.
// spu_read, spu_write and the DMA functions first call spu_catch_up, so samples due before the
// access are produced from the old state; register_read or register_write then picks the effect by
// halfword index. Key writes reach key_on and key_off at once or, with source_model set, are
// gathered in pending masks. Matches on the interrupt address end in irq_fire, which also logs to
// the event ring. spu_init has to run first, since it settles source_model for the rest.
State g_spu;

namespace {

constexpr uint32_t kWindowFirst = 0x1F801C00u;
constexpr uint32_t kWindowLast = 0x1F801DFFu;
constexpr uint32_t kVolumeWindowFirst = 0x1F801E00u;
constexpr uint32_t kVolumeWindowLast = 0x1F801E5Fu;
constexpr uint32_t kIrqLine = 9;

// The ring is large (32 MiB); it is allocated at the first event as zero pages the
// system maps only once they are written (a boot's first key-on touches one), and a reset
// zeroes only the records written since the last one.
struct FreeEvents {
    // The records come from calloc, so they must go back through free; the default delete[] would
    // not match.
    void operator()(SpuEvent* p) const { std::free(p); }
};
struct EventRing {
    std::unique_ptr<SpuEvent[], FreeEvents> rec;
    // Runs on without being reduced to the capacity; it is masked at each use, which needs a
    // capacity that is a power of two.
    uint32_t write = 0;
    // Events logged since the last reset, including those already overwritten; it also supplies
    // each record's seq.
    uint64_t total = 0;
};
EventRing s_events;

// Takes the address in 8-byte units, as the interrupt register holds it, and reports it in bytes.
// It tests nothing itself: callers decide whether the interrupt is armed and the address matches.
void irq_fire(uint32_t unit) {
    g_spu.irq_flag = 1;
    psx_irq_raise(kIrqLine, unit * 8);
    event_log(SPU_EVENT_IRQ, -1, unit * 8);
}

void log_voice_event(uint8_t kind, int v, uint32_t addr) {
    if (!s_events.rec) {
        s_events.rec.reset(static_cast<SpuEvent*>(std::calloc(kEventCapacity, sizeof(SpuEvent))));
        if (!s_events.rec) return; // no memory for a diagnostic: the event is not kept
    }
    SpuEvent& e = s_events.rec[s_events.write & (kEventCapacity - 1)];
    // After the ring wraps, the slot holds an old record. Clearing it keeps that record's pitch
    // and volumes out of an event that has no voice.
    e = {};
    e.seq = s_events.total;
    e.frame = (uint32_t)s_frame_count;
    e.kind = kind;
    // Events without a voice, such as the interrupt's -1, are stored as 255.
    e.v = v < 0 ? 255 : (uint8_t)v;
    e.addr = addr;
    if (v >= 0 && v < kVoiceRecords) {
        const uint16_t* regs = voice_regs(v);
        e.pitch = regs[kPitch];
        e.adsr_lo = regs[kAdsrLo];
        e.adsr_hi = regs[kAdsrHi];
        e.vol_l = regs[kVolL];
        e.vol_r = regs[kVolR];
    }
    ++s_events.write;
    ++s_events.total;
}

// Sweep-mode volumes read back their level; fixed ones their register.
uint16_t volume_read(uint16_t reg, const Sweep& s) { return (reg & 0x8000) ? (uint16_t)s.level : reg; }

// Builds the status from the low six bits of the stored register, the live interrupt flag in bit
// 6, and two bits whose rule depends on source_model.
uint16_t status_read() {
    const uint16_t slot = g_spu.regs[kStatus];
    uint16_t v = (uint16_t)((slot & 0x3F) | (g_spu.irq_flag ? 0x40 : 0));
    if (g_spu.source_model) {
        // Both bits 4 and 5 are compared, so a slot of 0x30 leaves bit 7 clear here, while the
        // other branch sets it from bit 5 alone.
        if ((slot & 0x30) == 0x20) v |= 0x80;
        // The half-buffer bit follows a position two steps back, wrapped to 0..0x3FF: capture_pos
        // 0x200 gives 0x1FE and a clear bit, and 0 gives 0x3FE and a set one.
        if (((g_spu.capture_pos - 2) & 0x3FF) & 0x200) v |= 0x800;
    } else {
        if (slot & 0x20) v |= 0x80;
        if (g_spu.capture_pos & 0x200) v |= 0x800;
    }
    return v;
}

// Decodes in order: the current-volume window, the range check, the source_model special cases,
// then the general cases. The source_model block returns only for some registers; envelope and end
// flags fall through to the shared code below.
uint16_t register_read(uint32_t addr) {
    if (addr >= kVolumeWindowFirst && addr <= kVolumeWindowLast) {
        // Four bytes per voice, left then right: 0x1F801E06 is offset 6, so voice 1, side 1.
        const int v = (int)((addr - kVolumeWindowFirst) / 4);
        const int side = (addr >> 1) & 1;
        const uint16_t reg = voice_reg(v, side ? kVolR : kVolL);
        // A fixed volume is reported at twice its register value, the scale that levels use:
        // 0x3FFF reads as 0x7FFE.
        if (!g_spu.source_model && !(reg & 0x8000)) return (uint16_t)((reg & 0x7FFF) * 2);
        return (uint16_t)g_spu.voice_sweep[v][side].level;
    }
    if (addr < kWindowFirst || addr > kWindowLast) return 0;
    // Registers are indexed by halfword, which is why the constants below are byte offsets divided
    // by two.
    const uint32_t i = (addr - kWindowFirst) >> 1;
    if (g_spu.source_model) {
        if (i == kStatus) return status_read();
        if (i == 0x1B8 / 2 || i == 0x1BA / 2) return (uint16_t)g_spu.main_sweep[i - 0x1B8 / 2].level;
        // With source_model set, volume registers read back as written, even in sweep mode; the
        // level is visible through the current-volume addresses instead.
        if ((i < kHwVoices * 8 && (i & 7) <= kVolR) || i == kMainVolL || i == kMainVolR) return g_spu.regs[i];
    }
    if (i == 0x1B8 / 2 || i == 0x1BA / 2) {
        const int side = (int)(i - 0x1B8 / 2);
        const uint16_t reg = g_spu.regs[kMainVolL + side];
        return (reg & 0x8000) ? (uint16_t)g_spu.main_sweep[side].level : (uint16_t)(reg * 2);
    }
    if (i == kStatus) return status_read();
    if (i < kHwVoices * 8) {
        const int v = (int)(i / 8);
        switch (i & 7) {
            case kVolL:
            // The lowest index bit picks the side, matching the left and right order of
            // voice_sweep.
            case kVolR: return volume_read(g_spu.regs[i], g_spu.voice_sweep[v][i & 1]);
            // The live envelope is returned, not the halfword last written to this register.
            case kEnvelope: return (uint16_t)g_spu.voice[v].env;
            default: return g_spu.regs[i];
        }
    }
    if (i == kMainVolL || i == kMainVolR) return volume_read(g_spu.regs[i], g_spu.main_sweep[i - kMainVolL]);
    if (i == 0x19C / 2) return (uint16_t)(g_spu.endx & 0xFFFF);
    if (i == 0x19E / 2) return (uint16_t)(g_spu.endx >> 16);
    return g_spu.regs[i];
}

// A fixed volume takes effect at once, doubled to the level scale. A sweep value leaves the level
// alone, so the sweep sets out from wherever the volume stands; the step counter restarts in both
// cases.
void volume_written(uint16_t value, Sweep& s) {
    if (!(value & 0x8000)) s.level = (int16_t)(value * 2);
    s.counter = 0;
}

void register_write(uint32_t addr, uint16_t value) {
    if (addr < kWindowFirst || addr > kWindowLast) return;
    const uint32_t i = (addr - kWindowFirst) >> 1;
    // Stored before any side effect, because the interrupt checks and key_on read the new values
    // back from the registers.
    g_spu.regs[i] = value;
    if (i < kHwVoices * 8) {
        const int v = (int)(i / 8);
        switch (i & 7) {
            case kEnvelope:
                // Without source_model the write changes just the stored halfword, and reads go on
                // returning the voice's own envelope.
                if (g_spu.source_model) g_spu.voice[v].env = (int16_t)value;
                break;
            case kRepeat:
                // Dropping the lowest bit aligns the address to a 16-byte ADPCM block: 0x0203
                // becomes 0x0202, times 8 is 0x1010.
                g_spu.voice[v].repeat_addr = (uint32_t)(value & 0xFFFE) * 8;
                if (g_spu.source_model) g_spu.src[v].repeat_written = 1;
                break;
            case kVolL:
            case kVolR:
                if (!g_spu.source_model) volume_written(value, g_spu.voice_sweep[v][i & 1]);
                break;
            default: break;
        }
        return;
    }
    switch (i) {
        case kMainVolL:
        case kMainVolR:
            if (!g_spu.source_model) volume_written(value, g_spu.main_sweep[i - kMainVolL]);
            break;
        case 0x188 / 2:
        case 0x18A / 2: {
            const bool hi = i == 0x18A / 2;
            // Each write replaces one half of the copy and keeps the other, so the debug getter
            // can show both halves as last written.
            g_spu.kon_copy =
                hi ? (g_spu.kon_copy & 0xFFFF) | ((uint32_t)value << 16) : (g_spu.kon_copy & 0xFFFF0000u) | value;
            // The upper register holds voices 16 to 23, so its high byte is dropped: writing
            // 0x0005 there gives 0x50000, voices 16 and 18.
            const uint32_t mask = hi ? (uint32_t)(value & 0xFF) << 16 : value;
            if (g_spu.source_model)
                g_spu.pending_kon |= mask;
            else
                key_on(mask);
            break;
        }
        case 0x18C / 2:
        case 0x18E / 2: {
            const bool hi = i == 0x18E / 2;
            g_spu.koff_copy =
                hi ? (g_spu.koff_copy & 0xFFFF) | ((uint32_t)value << 16) : (g_spu.koff_copy & 0xFFFF0000u) | value;
            const uint32_t mask = hi ? (uint32_t)(value & 0xFF) << 16 : value;
            if (g_spu.source_model)
                g_spu.pending_koff |= mask;
            else
                key_off(mask);
            break;
        }
        // Writing the base also moves the reverb work position back to the start of the area.
        case kReverbBase: g_spu.reverb_cur = (uint32_t)value * 8; break;
        // A new interrupt address may already match the current transfer position, so it is
        // compared right away.
        case kIrqAddr: irq_check(g_spu.transfer_addr, 2); break;
        case kTransferAddr:
            g_spu.transfer_addr = (uint32_t)value * 8;
            // The new position lies exactly on an 8-byte unit, so comparing the raw register
            // values is enough.
            if (irq_armed() && value == g_spu.regs[kIrqAddr]) irq_fire(value);
            break;
        case 0x1A8 / 2:
            // The check uses the address about to be written, so it has to come before the address
            // advances.
            irq_check(g_spu.transfer_addr, 2);
            if (g_spu.transfer_addr + 1 < kRamBytes) ram_store_half(g_spu.transfer_addr, value);
            g_spu.transfer_addr = (g_spu.transfer_addr + 2) & kRamMask;
            break;
        case kCtrl:
            // Clearing bit 6 acknowledges the interrupt. Writing it as 1 keeps the flag and tests
            // the current transfer position at once.
            if (!(value & 0x40))
                g_spu.irq_flag = 0;
            else
                irq_check(g_spu.transfer_addr, 2);
            break;
        default: break;
    }
}

} // namespace

// Compares whole 8-byte units, so an access matches in any unit it touches: 4 bytes at 0x1006
// cover units 0x200 and 0x201. bytes must be at least 1, since the last unit is found from addr +
// bytes - 1.
void irq_match(uint32_t addr, uint32_t bytes) {
    const uint32_t unit = g_spu.regs[kIrqAddr];
    if (unit >= addr / 8 && unit <= (addr + bytes - 1) / 8) irq_fire(unit);
}

void irq_match_unit(uint32_t unit) {
    if (unit == g_spu.regs[kIrqAddr]) irq_fire(unit);
}

void event_log(uint8_t kind, int voice, uint32_t addr) { log_voice_event(kind, voice, addr); }

// Restarts each voice in the mask from its registers, whether or not it is already sounding; bits
// past the 24 hardware voices are ignored.
void key_on(uint32_t mask) {
    mask &= 0xFFFFFF;
    for (int v = 0; v < kHwVoices; ++v) {
        if (!(mask & (1u << v))) continue;
        Voice& vc = g_spu.voice[v];
        // Saved before the voice is wiped. The wipe also resets next_bank, so a bound bank serves
        // a single key on.
        const uint32_t bank = vc.next_bank;
        vc = {};
        vc.bank = bank;
        vc.active = 1;
        vc.cur_addr = (uint32_t)(voice_reg(v, kStart) & 0xFFFE) * 8;
        vc.repeat_addr = (uint32_t)(voice_reg(v, kRepeat) & 0xFFFE) * 8;
        // One past the last index of a 28-sample ADPCM block, so the voice starts with no decoded
        // samples left to play.
        vc.sample_idx = 28;
        vc.phase = kAttack;
        g_spu.endx &= ~(1u << v);
        ++g_spu.key_on_count;
        if (g_spu.source_model) {
            g_spu.src[v] = {};
            // key_off reads this delay to decide whether a voice has only just been started.
            g_spu.start_delay[v] = 4;
        }
        event_log(SPU_EVENT_KEYON, v, vc.cur_addr);
    }
}

// Moves voices into release and leaves active set, so they are not cut off here. Voices already in
// release, or inactive without source_model, are skipped and log no event.
void key_off(uint32_t mask) {
    mask &= 0xFFFFFF;
    for (int v = 0; v < kHwVoices; ++v) {
        if (!(mask & (1u << v))) continue;
        Voice& vc = g_spu.voice[v];
        if (g_spu.source_model) {
            if (vc.phase == kRelease) continue;
            // With the delay at 4 or 3, right after a key on, the key off is dropped for that
            // voice unless keyoff_1_11_9 is set.
            if (!g_spu.keyoff_1_11_9 && g_spu.start_delay[v] >= 3) continue;
        } else if (!vc.active) {
            continue;
        }
        event_log(SPU_EVENT_KEYOFF, v, vc.cur_addr);
        vc.phase = kRelease;
        vc.env_counter = 0;
    }
}

} // namespace psx::spu

using psx::spu::g_spu;
namespace spu = psx::spu;

extern "C" {

void spu_init(void) {
    spu_sample_last_cycle = 0;
    spu_sample_cycle_carry = 0;
    spu::banks_reset();
    std::memset(g_spu.ram, 0, sizeof g_spu.ram);
    std::memset(g_spu.regs, 0, sizeof g_spu.regs);
    for (auto& v : g_spu.voice) v = {};
    for (auto& side : g_spu.voice_sweep) side[0] = side[1] = {};
    g_spu.main_sweep[0] = g_spu.main_sweep[1] = {};
    for (auto& d : g_spu.src) d = {};
    std::memset(g_spu.start_delay, 0, sizeof g_spu.start_delay);
    g_spu.src_prev_out = 0;
    // The switches are sampled here, ahead of the source_model test further down that sets the
    // voices' starting phase.
    g_spu.source_model = psx::switches::kSpuSourceModel.get();
    g_spu.keyoff_1_11_9 = psx::switches::kSpuKeyoffModel1119.get();
    g_spu.kon_copy = g_spu.koff_copy = g_spu.pending_kon = g_spu.pending_koff = 0;
    g_spu.endx = 0;
    g_spu.transfer_addr = 0;
    g_spu.irq_flag = 0;
    g_spu.key_on_count = 0;
    spu::private_voices_reset();
    // key_off skips voices in release when source_model is set, so a voice that was never keyed on
    // ignores a key off.
    if (g_spu.source_model)
        for (int v = 0; v < spu::kHwVoices; ++v) g_spu.voice[v].phase = spu::kRelease;
    spu_event_reset();
    spu::cd_audio_clear();
    spu_shadow_reset();
    spu::mix_reset();
}

uint32_t spu_read(uint32_t addr) {
    spu_catch_up();
    return spu::register_read(addr);
}

// The trace entry and the catch-up come before the register changes; catching up afterwards would
// render earlier samples with the new value. Only the low 16 bits are written.
void spu_write(uint32_t addr, uint32_t value) {
    psx_devices_note_change(); // mod code writes here directly too; control bit 6 starts sample events
    audio_trace_event(AUDIO_TRACE_REG, (int32_t)addr, value & 0xFFFF);
    spu_catch_up();
    spu::register_write(addr, (uint16_t)value);
}

uint32_t spu_ctrl_read(void) { return g_spu.regs[spu::kCtrl]; }

void spu_dma_write(uint32_t word) {
    spu_catch_up();
    const uint32_t a = g_spu.transfer_addr;
    // Covers all four bytes at the old address, before anything is stored or advanced.
    spu::irq_check(a, 4);
    // A word that would run past the end of sound RAM is dropped whole, but the address still
    // advances and wraps.
    if (a + 3 < spu::kRamBytes) {
        spu::ram_store_half(a, (uint16_t)word);
        spu::ram_store_half(a + 2, (uint16_t)(word >> 16));
    }
    g_spu.transfer_addr = (a + 4) & spu::kRamMask;
}

uint32_t spu_dma_read(void) {
    spu_catch_up();
    const uint32_t a = g_spu.transfer_addr;
    spu::irq_check(a, 4);
    uint32_t word = 0;
    // The lower address supplies the low half; a read that would cross the end of sound RAM gives
    // 0.
    if (a + 3 < spu::kRamBytes) word = spu::ram_half(a) | ((uint32_t)spu::ram_half(a + 2) << 16);
    g_spu.transfer_addr = (a + 4) & spu::kRamMask;
    return word;
}

int spu_dma_ready(void) { return 1; }

uint8_t* spu_get_ram(void) { return g_spu.ram; }
uint8_t* spu_get_ram_ptr(void) { return g_spu.ram; }
uint32_t spu_get_ram_bytes(void) { return spu::kRamBytes; }

// Copies without catching up, testing the interrupt address or moving the transfer address, so
// looking does not disturb the guest. A range past the end is shortened: 16 bytes asked for 4
// before the end returns 4.
uint32_t spu_ram_peek(uint32_t addr, uint8_t* out, uint32_t len) {
    if (!out || addr >= spu::kRamBytes) return 0;
    const uint32_t n = std::min(len, spu::kRamBytes - addr);
    std::memcpy(out, g_spu.ram + addr, n);
    return n;
}

uint64_t spu_event_total(void) { return spu::s_events.total; }

// Copies the newest records, oldest of them first, limited by max, the events logged and the
// ring's capacity.
uint32_t spu_event_get(SpuEvent* out, uint32_t max) {
    if (!out || !spu::s_events.rec) return 0;
    const uint64_t n64 = std::min<uint64_t>({max, spu::s_events.total, spu::kEventCapacity});
    const uint32_t n = (uint32_t)n64;
    // May wrap below zero, which the mask undoes. With write at 5 and n at 3 it gives slots 2, 3
    // and 4.
    const uint32_t first = spu::s_events.write - n;
    for (uint32_t k = 0; k < n; ++k) out[k] = spu::s_events.rec[(first + k) & (spu::kEventCapacity - 1)];
    return n;
}

// Uses write and total to find the records to clear, so both are zeroed last.
void spu_event_reset(void) {
    if (spu::s_events.rec) {
        const uint64_t used = std::min<uint64_t>(spu::s_events.total, spu::kEventCapacity);
        if (used == spu::kEventCapacity) {
            std::fill_n(spu::s_events.rec.get(), spu::kEventCapacity, SpuEvent{});
        } else {
            // Walks back from the newest record: with three events logged it clears slots 2, 1 and
            // 0 and leaves the untouched pages alone.
            for (uint32_t k = 0; k < used; ++k)
                spu::s_events.rec[(spu::s_events.write - 1 - k) & (spu::kEventCapacity - 1)] = {};
        }
    }
    spu::s_events.write = 0;
    spu::s_events.total = 0;
}

// Reports the state as it stands, without catching up first, as do the two getters below.
void spu_debug_info(SpuDebugInfo* out) {
    if (!out) return;
    *out = {};
    out->ctrl = g_spu.regs[spu::kCtrl];
    for (int v = 0; v < spu::kHwVoices; ++v)
        if (g_spu.voice[v].active) out->active_mask |= 1u << v;
    out->main_l = (int16_t)(spu::current_volume(g_spu.regs[spu::kMainVolL], g_spu.main_sweep[0]) / 2);
    out->main_r = (int16_t)(spu::current_volume(g_spu.regs[spu::kMainVolR], g_spu.main_sweep[1]) / 2);
    out->cd_l = g_spu.regs[spu::kCdVolL];
    out->cd_r = g_spu.regs[spu::kCdVolR];
    out->key_on_count = g_spu.key_on_count;
    out->render_frames = g_spu.render_frames;
    out->nonzero_frames = g_spu.nonzero_frames;
    out->last_peak = g_spu.last_peak;
    out->peak = g_spu.peak;
    const spu::CdAudioStats cd = spu::cd_audio_stats();
    out->cd_frames = cd.frames;
    out->cd_push_frames = cd.pushed;
    out->cd_overflow_frames = cd.overflow;
    out->cd_underflow_frames = cd.underflow;
}

void spu_get_voice_state(uint32_t voice, SpuVoiceState* out) {
    if (!out) return;
    *out = {};
    // An unknown voice yields the all-zero state, not stale caller data.
    if (voice >= (uint32_t)spu::kHwVoices) return;
    const int v = (int)voice;
    const spu::Voice& vc = g_spu.voice[v];
    out->active = vc.active;
    out->vol_l = spu::voice_reg(v, spu::kVolL);
    out->vol_r = spu::voice_reg(v, spu::kVolR);
    out->pitch = spu::voice_reg(v, spu::kPitch);
    out->start = spu::voice_reg(v, spu::kStart);
    out->adsr_lo = spu::voice_reg(v, spu::kAdsrLo);
    out->adsr_hi = spu::voice_reg(v, spu::kAdsrHi);
    out->loop = spu::voice_reg(v, spu::kRepeat);
    out->cur_addr = vc.cur_addr;
    out->repeat_addr = vc.repeat_addr;
    out->flags = vc.flags;
    out->sample_idx = (uint8_t)vc.sample_idx;
    // This is the low 16 bits of the voice's counter; the envelope stage is reported separately as
    // env_phase.
    out->phase = (uint16_t)vc.counter;
    out->env = (uint16_t)vc.env;
    out->env_phase = vc.phase;
    out->vol_cur_l = spu::current_volume(out->vol_l, g_spu.voice_sweep[v][0]);
    out->vol_cur_r = spu::current_volume(out->vol_r, g_spu.voice_sweep[v][1]);
}

void spu_get_global_state(SpuGlobalState* out) {
    if (!out) return;
    *out = {};
    const uint16_t* r = g_spu.regs;
    out->ctrl = r[spu::kCtrl];
    out->main_l = r[spu::kMainVolL];
    out->main_r = r[spu::kMainVolR];
    // The halves as last written, cut to 24 voices; they do not tell which voices are sounding,
    // which active_mask does.
    out->kon = g_spu.kon_copy & 0xFFFFFF;
    out->koff = g_spu.koff_copy & 0xFFFFFF;
    out->pmon = r[spu::kPmonLo] | ((uint32_t)r[spu::kPmonLo + 1] << 16);
    out->non = r[spu::kNonLo] | ((uint32_t)r[spu::kNonLo + 1] << 16);
    out->eon = r[spu::kEonLo] | ((uint32_t)r[spu::kEonLo + 1] << 16);
    out->endx = g_spu.endx & 0xFFFFFF;
    for (int v = 0; v < spu::kHwVoices; ++v) {
        if (g_spu.voice[v].active) out->active_mask |= 1u << v;
        // Bit 15 of a volume register selects sweep mode.
        if (spu::voice_reg(v, spu::kVolL) & 0x8000) out->sweep_l_mask |= 1u << v;
        if (spu::voice_reg(v, spu::kVolR) & 0x8000) out->sweep_r_mask |= 1u << v;
    }
    out->irq_flag = g_spu.irq_flag;
    out->reverb_on = (r[spu::kCtrl] >> 7) & 1;
    out->irq_addr = (uint32_t)r[spu::kIrqAddr] * 8;
    out->reverb_mbase = (uint32_t)r[spu::kReverbBase] * 8;
    out->reverb_cur = g_spu.reverb_cur;
    out->capture_pos = g_spu.capture_pos;
    out->noise_lfsr = g_spu.noise;
    // Bit 0 is the left main volume in sweep mode, bit 1 the right.
    out->sweep_main = ((r[spu::kMainVolL] >> 15) & 1) | (((r[spu::kMainVolR] >> 15) & 1) << 1);
}

} // extern "C"
