// State digests. Each device digest runs the device's own section writer into a scratch
// buffer that only ever grows, so after the first round nothing is allocated; RAM, VRAM,
// SPU RAM and the scratchpad are hashed where they lie.
#include "savestate/selfcheck/state_digests.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_snapshot.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/pst_writer.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/checksums.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"
#include "netplay/netplay_session.h"
#include "savestate/container/boot_state_format.h"
#include "savestate/selfcheck/selfcheck_switches.h"

namespace psx::savestate {

namespace {

constexpr uint32_t kVramBytes = 1024u * 512u * 2u;
// The first 16 bytes of RAM can be seen through a separate view; ram_part takes them from there.
constexpr size_t kLowView = 16;

// A CRC-32 fed piece by piece.
class Crc {
  public:
    // A zero length never touches the pointer, so a caller may pass null together with 0.
    Crc& bytes(const void* p, size_t n) {
        if (n) c_ = crc32_update(c_, p, n);
        return *this;
    }
    // The value is laid out by put32 before hashing, so it enters the CRC in the containers' byte
    // layout.
    Crc& word(uint32_t v) {
        uint8_t b[4];
        boot_state::put32(b, v);
        return bytes(b, 4);
    }
    Crc& dword(uint64_t v) {
        uint8_t b[8];
        boot_state::put64(b, v);
        return bytes(b, 8);
    }
    // Inverts a copy and leaves the running value alone. With nothing fed in, the result is
    // ~0xFFFFFFFF, which is 0.
    uint32_t done() const { return ~c_; }

  private:
    uint32_t c_ = 0xFFFFFFFFu;
};

// Scratch that lives for the whole run and is only grown.
struct Scratch {
    uint8_t* data = nullptr;
    size_t capacity = 0;
    // When realloc fails the old block and its capacity stay valid, so a later, smaller request
    // still succeeds. The returned pointer holds only until the next growth of the same scratch.
    uint8_t* fit(size_t n) {
        if (n > capacity) {
            auto* grown = static_cast<uint8_t*>(std::realloc(data, n));
            if (!grown) return nullptr;
            data = grown;
            capacity = n;
        }
        return data;
    }
};

// The SPU, MDEC and DMA digests take turns in s_shared. That works because each one finishes its
// CRC before it returns; no caller may keep the bytes.
Scratch s_cdrom, s_gpu, s_shared, s_sio, s_sio_parts;

enum class SpuMode { Undecided, Full, RegsOnly };
SpuMode s_spu_mode = SpuMode::Undecided;

// The switch is consulted at the first SPU digest and the answer is kept, so digests taken later
// in the run cover the same data and remain comparable.
bool spu_regs_only() {
    if (s_spu_mode == SpuMode::Undecided) {
        s_spu_mode = psx::switches::kRbSpuDigRegsOnly.get() ? SpuMode::RegsOnly : SpuMode::Full;
        if (s_spu_mode == SpuMode::RegsOnly) {
            std::fprintf(stderr, "vavadadiz: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 \u2014 skip SPU RAM "
                                 "in spu/aux)\n");
            std::fflush(stderr);
        }
    }
    return s_spu_mode == SpuMode::RegsOnly;
}

// The writer has to fill all n bytes: the scratch is not cleared, and bytes left by an earlier
// section would otherwise enter the CRC and make equal machines look different.
template <typename Write>
uint32_t section_crc(Scratch& s, size_t n, Write write) {
    if (n == 0) return 0;
    uint8_t* buf = s.fit(n);
    if (!buf) return 0;
    write(buf, n);
    return crc32_compute(buf, n);
}

uint32_t cpu_part(const CPUState& c) {
    Crc h;
    h.bytes(c.gpr, sizeof c.gpr).word(c.pc).word(c.hi).word(c.lo);
    // Of coprocessor 0 only Status (12), Cause (13) and EPC (14) take part; a difference in
    // another of its registers does not show in this digest.
    h.word(c.cop0[12]).word(c.cop0[13]).word(c.cop0[14]);
    return h.bytes(c.gte_data, sizeof c.gte_data).bytes(c.gte_ctrl, sizeof c.gte_ctrl).done();
}

// Joins the 64-bit cycle count, the interrupt status and mask, the cycles since vertical blank and
// the instruction cache array, so a pure timing drift shows here even while RAM still agrees.
uint32_t clock_part() {
    Crc h;
    h.dword(psx_cycle_count).word(i_stat).word(i_mask).word(interrupts_get_cycles_since_vblank());
    return h.bytes(g_psx_icache_tv, sizeof g_psx_icache_tv).done();
}

uint32_t timers_part() {
    uint8_t b[boot_state::kRootCounterBytes];
    boot_state::write_root_counters(b);
    return crc32_compute(b, sizeof b);
}

uint32_t ram_part() {
    const uint8_t* ram = memory_get_ram_ptr();
    const uint32_t size = memory_get_ram_bytes();
    if (!ram || size < kLowView) return 0;
    // Without a low view the same 16 bytes come from the RAM pointer. Either way exactly `size`
    // bytes are hashed, with the second piece starting at offset 16.
    const uint8_t* low = memory_low_ram_view();
    return Crc().bytes(low ? low : ram, kLowView).bytes(ram + kLowView, size - kLowView).done();
}

uint32_t dirty_part() {
    Crc h;
    const uint32_t n = dirty_ram_get_bitmap_word_count();
    for (uint32_t i = 0; i < n; ++i) h.word(dirty_ram_get_bitmap_word(i));
    return h.done();
}

// The serial port's five range ends; false when they do not climb to the section size.
bool sio_ranges(uint32_t ends[5]) {
    sio_snapshot_section_ends(ends);
    uint32_t at = 0;
    for (int i = 0; i < 5; ++i) {
        // Equal ends are allowed and mean an empty range. A falling end would make the unsigned
        // length `ends[i] - at` wrap to a huge number in netplay_sio_digest_parts.
        if (ends[i] < at) return false;
        at = ends[i];
    }
    // The buffer there is sized from the last end, so it must equal the size of the section that
    // is written.
    return ends[4] == sio_snapshot_bytes() && ends[4] != 0;
}

} // namespace

void state_digests_reset_spu_mode() { s_spu_mode = SpuMode::Undecided; }

} // namespace psx::savestate

using namespace psx::savestate;

extern "C" {

// The total is a CRC over the part digests, not over the data again, so it costs little more than
// the parts. `out` is filled even without a CPU context, then with zeros.
uint32_t netplay_core_digest_parts(const CPUState* cpu, CoreDigestParts* out) {
    CoreDigestParts p{};
    if (cpu) {
        p.cpu = cpu_part(*cpu);
        p.clock = clock_part();
        p.timers = timers_part();
        p.ram = ram_part();
        p.dirty = dirty_part();
        const bool title = psx_mod_netplay_has_state_digest() != 0;
        p.mod = title ? psx_mod_netplay_state_digest() : 0;
        Crc total;
        total.word(p.cpu).word(p.clock).word(p.timers).word(p.ram).word(p.dirty);
        // The word is added only for a title that supplies a digest, so a title whose digest
        // happens to be 0 still gets another total than one that has none.
        if (title) total.word(p.mod);
        p.total = total.done();
    }
    if (out) *out = p;
    return p.total;
}

uint32_t netplay_core_digest(const CPUState* cpu) { return netplay_core_digest_parts(cpu, nullptr); }

uint32_t netplay_av_digest(void) {
    const uint16_t* vram = gpu_get_vram();
    const size_t n = gpu_snapshot_bytes();
    // Without a GPU section the result covers VRAM alone; otherwise the section comes first and
    // VRAM follows in the same CRC.
    if (n == 0) return vram ? crc32_compute(vram, kVramBytes) : 0u;
    uint8_t* buf = s_gpu.fit(n);
    if (!buf) return 0;
    gpu_snapshot_write(buf);
    // Has to run between the write and the hash: it edits the scratch copy so that the
    // presentation helpers do not count as a difference.
    gpu_snapshot_mask_present_helpers(buf, uint32_t(n));
    Crc h;
    h.bytes(buf, n);
    if (vram) h.bytes(vram, kVramBytes);
    return h.done();
}

uint32_t netplay_cdrom_digest(void) {
    return section_crc(s_cdrom, cdrom_snapshot_bytes(), [](uint8_t* b, size_t) { cdrom_snapshot_write(b); });
}

uint32_t netplay_spu_regs_digest(void) {
    return section_crc(s_shared, spu_snapshot_bytes(), [](uint8_t* b, size_t) { spu_snapshot_write(b); });
}

uint32_t netplay_mdec_digest(void) {
    return section_crc(s_shared, mdec_snapshot_bytes(), [](uint8_t* b, size_t n) {
        // This writer takes a cursor with an end pointer, so it gets the exact bounds of the
        // section and not just a start address.
        PstWriter w{b, b + n, 0};
        mdec_snapshot_write(&w);
    });
}

uint32_t netplay_dma_digest(void) {
    return section_crc(s_shared, dma_snapshot_bytes(), [](uint8_t* b, size_t) { dma_snapshot_write(b); });
}

uint32_t netplay_spu_digest(void) {
    Crc h;
    h.word(netplay_spu_regs_digest());
    // Null SPU RAM is passed with length 0, which Crc::bytes skips, leaving just the register
    // digest in the result.
    if (!spu_regs_only()) h.bytes(spu_get_ram_ptr(), spu_get_ram_ptr() ? spu_get_ram_bytes() : 0);
    return h.done();
}

uint32_t netplay_aux_digest(void) {
    // The SPU result is already a plain number when the MDEC section overwrites the shared
    // scratch.
    const uint32_t spu = netplay_spu_digest();
    return Crc().word(spu).word(netplay_mdec_digest()).done();
}

uint32_t netplay_spad_digest(void) {
    const uint8_t* spad = memory_get_scratchpad_ptr();
    return spad ? crc32_compute(spad, psx::boot_state::kScratchpadBytes) : 0u;
}

uint32_t netplay_sio_digest(void) {
    uint32_t ends[5];
    const bool ranged = sio_ranges(ends);
    const size_t n = sio_snapshot_bytes();
    if (n == 0) return 0;
    uint8_t* buf = s_sio.fit(n);
    if (!buf || !sio_snapshot_write(buf)) return 0;
    // With ends 10, 30, 70, 80, 90 the first 80 bytes are hashed. If the ends do not fit the
    // section, there is no known place to cut and all n bytes count, metadata included.
    return crc32_compute(buf, ranged ? ends[3] : n);
}

// Slices one written section at its range ends: with ends 10, 30, 70, 80, 90 the pads are bytes 10
// to 29. Bad ends or a failed write leave all parts 0, and the return value is the register part
// alone.
uint32_t netplay_sio_digest_parts(SioDigestParts* out) {
    SioDigestParts p{};
    uint32_t ends[5];
    uint8_t* buf = nullptr;
    if (sio_ranges(ends) && (buf = s_sio_parts.fit(ends[4])) != nullptr && sio_snapshot_write(buf)) {
        uint32_t* parts[5] = {&p.regs, &p.pads, &p.cards, &p.pacing, &p.meta};
        uint32_t at = 0;
        for (int i = 0; i < 5; ++i) {
            *parts[i] = crc32_compute(buf + at, ends[i] - at);
            at = ends[i];
        }
    }
    if (out) *out = p;
    return p.regs;
}

// Covers the devices outside the core digest. The order of the words is part of the result, so two
// sides that compare it must feed them in the same order.
uint32_t netplay_baseline_ext_digest(void) {
    const uint32_t aux = netplay_aux_digest();
    const uint32_t cd = netplay_cdrom_digest();
    const uint32_t spad = netplay_spad_digest();
    const uint32_t dma = netplay_dma_digest();
    const uint32_t sio = netplay_sio_digest();
    return Crc().word(aux).word(cd).word(spad).word(dma).word(sio).done();
}

// Combines just the core and CD-ROM digests; a difference in SPU RAM or VRAM, for instance, does
// not reach it directly.
uint32_t netplay_master_digest(const CPUState* cpu) {
    if (!cpu) return 0;
    const uint32_t core = netplay_core_digest(cpu);
    return Crc().word(core).word(netplay_cdrom_digest()).done();
}

} // extern "C"
