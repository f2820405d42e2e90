// The checkpoint a render transaction restores, the hash that proves the restore, and the
// host nesting that an escape from guest code may leave behind.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codegen/loader/overlay_loader.h"
#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/spu/spu_snapshot.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/pst_writer.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/dma/dma.h"
#include "machine/gte/gte_precision.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/clock/store_gate.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"
#include "machine/memory/io_dispatch.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/mods.h"
#include "render_gl/passes/render_transaction.h"

namespace psx::gl {
namespace {

// Holds a single in-memory copy of the emulated machine, s_cp, and measures how far the live
// machine has moved from it. checkpoint_save fills the copy or, on reuse, keeps the old one;
// checkpoint_restore writes it back. nesting_balanced and nesting_describe compare live host state
// with s_cp, so they need a completed save and must run before the restore. state_hash reads the
// live machine, so two calls, before and after, have to match. Signed depths are held as uint32_t
// here and cast back on restore.
struct Bookkeeping {
    uint64_t guest_store_count, mmio_access_count;
    uint32_t last_store_pc, current_func, dispatch_depth, call_bail, call_unit_depth, dma_exec_depth, host_store_depth,
        dma_ch, dma_madr, dma_bcr, dma_initiator_pc, interp_active, exec_phase, precise_mode, safe_resume_pc;
};

// ram and dma are heap blocks owned by s_cp and kept for later saves; the rest is stored inline.
// ram_size is the length the last full save copied, while ram_capacity is what the block can hold
// and only grows.
struct RenderCheckpoint {
    CPUState cpu;
    uint32_t ram_size;
    uint8_t* ram;
    uint32_t ram_capacity;
    uint8_t scratchpad[PSX_SCRATCHPAD_SIZE];
    uint32_t icache_tv[PSX_ICACHE_WORDS];
    uint32_t i_stat, i_mask;
    uint32_t cycles_since_vblank;
    uint16_t timer_counts[3];
    uint32_t timer_modes[3];
    uint16_t timer_targets[3];
    uint32_t timer_words[3];
    uint32_t timer_remainders[3];
    uint32_t dma_size;
    uint8_t* dma;
    Bookkeeping book;
    PsxLdDelaySlot ld_delay;
    int32_t native_nesting;
    uint32_t native_entry;
    void (*shard_cycle_hook)(void);
    PsxModEntryContext mod_entry;
    int32_t host_call_depth;
    GteRenderPose pose;
    uint32_t span_lo, span_hi;
};

RenderCheckpoint s_cp{};
const char* s_error = "";

// The list is positional and must follow the field order of Bookkeeping; two swapped uint32_t
// fields would still compile. Signed globals are cast because braces reject narrowing. A depth of
// -1 is held as 0xFFFFFFFF, and book_put turns it back into -1.
Bookkeeping book_now() {
    return {g_guest_store_count,
            g_mmio_access_count,
            g_debug_last_store_pc,
            g_debug_current_func_addr,
            static_cast<uint32_t>(g_psx_dispatch_depth),
            g_psx_call_bail,
            static_cast<uint32_t>(g_call_unit_depth),
            g_dma_exec_depth,
            static_cast<uint32_t>(g_host_store_depth),
            g_dma_cur_ch,
            g_dma_cur_madr,
            g_dma_cur_bcr,
            g_dma_initiator_pc,
            static_cast<uint32_t>(g_dirty_interp_active),
            static_cast<uint32_t>(g_exec_phase),
            static_cast<uint32_t>(g_precise_mode),
            g_dirty_safe_resume_pc};
}

void book_put(const Bookkeeping& b) {
    g_guest_store_count = b.guest_store_count;
    g_mmio_access_count = b.mmio_access_count;
    g_debug_last_store_pc = b.last_store_pc;
    g_debug_current_func_addr = b.current_func;
    g_psx_dispatch_depth = static_cast<int32_t>(b.dispatch_depth);
    g_psx_call_bail = b.call_bail;
    g_call_unit_depth = static_cast<int32_t>(b.call_unit_depth);
    g_dma_exec_depth = b.dma_exec_depth;
    g_host_store_depth = static_cast<int>(b.host_store_depth);
    // The gates are not stored in the checkpoint. They are derived from the two depths, which must
    // therefore be assigned first; a depth of 0 passes false.
    psx_store_gate_set(PSX_STORE_GATE_DMA, g_dma_exec_depth != 0);
    psx_store_gate_set(PSX_STORE_GATE_HOST_STORE, g_host_store_depth != 0);
    g_dma_cur_ch = b.dma_ch;
    g_dma_cur_madr = b.dma_madr;
    g_dma_cur_bcr = b.dma_bcr;
    g_dma_initiator_pc = b.dma_initiator_pc;
    g_dirty_interp_active = static_cast<int32_t>(b.interp_active);
    g_exec_phase = static_cast<int32_t>(b.exec_phase);
    g_precise_mode = static_cast<int32_t>(b.precise_mode);
    g_dirty_safe_resume_pc = b.safe_resume_pc;
}

// FNV-1a over 64-bit little-endian words: whole words of a block first, then its tail bytes.
struct StateHash {
    uint64_t h = 0x14650FB0739D0383ull;
    void word(uint64_t v) { h = (h ^ v) * 0x100000001B3ull; }
    // An 11-byte block takes four steps: one for the first eight bytes and one for each of the
    // three left.
    void block(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v = 0;
            // Assembles the word byte by byte, so neither alignment nor host byte order matters.
            // Bytes 01 00 00 00 00 00 00 02 give 0x0200000000000001.
            for (int b = 7; b >= 0; --b) v = v << 8 | p[i + b];
            word(v);
        }
        for (; i < n; ++i) word(p[i]);
    }
    template <typename T>
    void scalar(T v) {
        // Low byte first, so 0x01020304 becomes 04 03 02 01. A type under eight bytes goes wholly
        // through the tail loop of block.
        uint8_t bytes[sizeof(T)];
        for (size_t b = 0; b < sizeof(T); ++b) bytes[b] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * b));
        block(bytes, sizeof bytes);
    }
};

// Hashes a device through its snapshot writer. write has to fill all size bytes, because malloc
// leaves the buffer unset and the whole of it is hashed.
template <typename Write>
void hash_device(StateHash& hash, uint32_t size, Write write) {
    if (!size) return;
    auto* scratch = static_cast<uint8_t*>(std::malloc(size));
    if (!scratch) return;
    write(scratch, size);
    hash.block(scratch, size);
    std::free(scratch);
}

// Has no failure path, so checkpoint_save calls it only after both buffers are large enough and
// the GPU save has succeeded.
void save_items(CPUState* ctx, uint32_t ram_size) {
    s_cp.cpu = *ctx;
    s_cp.ram_size = ram_size;
    std::memcpy(s_cp.ram, g_psx_ram, ram_size);
    std::memcpy(s_cp.scratchpad, g_psx_scratchpad, sizeof s_cp.scratchpad);
    std::memcpy(s_cp.icache_tv, g_psx_icache_tv, sizeof s_cp.icache_tv);
    s_cp.i_stat = i_stat;
    s_cp.i_mask = i_mask;
    s_cp.cycles_since_vblank = interrupts_get_cycles_since_vblank();
    timers_get_snapshot(s_cp.timer_counts, s_cp.timer_modes, s_cp.timer_targets, s_cp.timer_words,
                        s_cp.timer_remainders);
    dma_snapshot_write(s_cp.dma);
    s_cp.book = book_now();
    dirty_ram_ld_delay_save(&s_cp.ld_delay);
    overlay_loader_native_nesting(&s_cp.native_nesting, &s_cp.native_entry);
    s_cp.shard_cycle_hook = g_overlay_flush_pending_cycles;
    psx::machine_mods_seams.mod_runtime_function_entry_context_save(&s_cp.mod_entry);
    s_cp.host_call_depth = psx_snapshot_host_call_depth();
    gte_render_pose_get(&s_cp.pose);
    dirty_ram_span_get(&s_cp.span_lo, &s_cp.span_hi);
}

void append_term(char* out, int size, int* len, const char* fmt, int a = 0, int b = 0) {
    if (!out || size <= 0 || *len >= size - 1) return;
    char piece[64];
    std::snprintf(piece, sizeof piece, fmt, a, b);
    const int n = std::snprintf(out + *len, static_cast<size_t>(size - *len), "%s%s", *len ? ", " : "", piece);
    // snprintf returns the length it wanted, not what it wrote, so the result is clamped to size -
    // 1. With size 192, *len 185 and n 20, the sum 205 becomes 191 and later calls return at once.
    if (n > 0) *len = *len + n < size ? *len + n : size - 1;
}

} // namespace

const char* checkpoint_error() { return s_error; }

// Returns 1 on success, or 0 with a reason in s_error. Each refusal comes before save_items, so
// the copied CPU, RAM and device fields are never left half new.
int checkpoint_save(CPUState* ctx, int reuse) {
    const uint32_t dma_size = dma_snapshot_bytes();
    const uint32_t ram_size = memory_get_ram_bytes();
    s_error = "";
    // Reuse skips save_items and does not read ctx, so it is right only while the guest state
    // still equals the last full save. The caller has to ensure that; the test covers sizes and
    // buffers, and a miss falls through to a full save.
    if (reuse && ram_size == s_cp.ram_size && s_cp.ram && s_cp.dma && dma_size == s_cp.dma_size) {
        if (!gpu_pass_checkpoint_save()) {
            s_error = "checkpoint_gpu";
            return 0;
        }
        // Opened once nothing can fail any more; checkpoint_restore ends with the matching
        // rollback.
        gte_precision_checkpoint_begin();
        return 1;
    }
    if (s_cp.ram_capacity < ram_size) {
        void* grown = std::realloc(s_cp.ram, ram_size);
        if (!grown) {
            s_error = "checkpoint_ram";
            return 0;
        }
        s_cp.ram = static_cast<uint8_t*>(grown);
        s_cp.ram_capacity = ram_size;
    }
    if (!s_cp.dma) {
        // malloc(0) may return null, which would look like a failed allocation, so at least one
        // byte is requested.
        s_cp.dma = static_cast<uint8_t*>(std::malloc(dma_size ? dma_size : 1));
        if (!s_cp.dma) {
            s_error = "checkpoint_dma";
            return 0;
        }
        s_cp.dma_size = dma_size;
    }
    if (dma_size != s_cp.dma_size) {
        // The DMA section cannot change size inside one build; refuse rather than overrun.
        s_error = "checkpoint_dma";
        return 0;
    }
    if (!gpu_pass_checkpoint_save()) {
        s_error = "checkpoint_gpu";
        return 0;
    }
    save_items(ctx, ram_size);
    gte_precision_checkpoint_begin();
    return 1;
}

void checkpoint_restore(CPUState* ctx) {
    gpu_pass_checkpoint_restore();
    dma_snapshot_read(s_cp.dma, s_cp.dma_size);
    timers_set_snapshot(s_cp.timer_counts, s_cp.timer_modes, s_cp.timer_targets, s_cp.timer_words,
                        s_cp.timer_remainders);
    interrupts_set_cycles_since_vblank(s_cp.cycles_since_vblank);
    i_stat = s_cp.i_stat;
    i_mask = s_cp.i_mask;
    std::memcpy(g_psx_ram, s_cp.ram, s_cp.ram_size);
    // The memcpy goes around the guest store path, so the whole range is reported by hand.
    psx_kernel_bless_note_range(0, s_cp.ram_size);
    std::memcpy(g_psx_scratchpad, s_cp.scratchpad, sizeof s_cp.scratchpad);
    std::memcpy(g_psx_icache_tv, s_cp.icache_tv, sizeof s_cp.icache_tv);
    *ctx = s_cp.cpu;
    // The IP2 bit of COP0 Cause follows i_stat and i_mask, so the refresh comes after both, and
    // after *ctx, which would overwrite a refreshed Cause.
    psx_irq_refresh_cause_ip2();
    book_put(s_cp.book);
    dirty_ram_ld_delay_restore(&s_cp.ld_delay);
    overlay_loader_set_native_nesting(s_cp.native_nesting, s_cp.native_entry);
    g_overlay_flush_pending_cycles = s_cp.shard_cycle_hook;
    psx_store_gate_set(PSX_STORE_GATE_FLUSH_PENDING, g_overlay_flush_pending_cycles != nullptr);
    psx::machine_mods_seams.mod_runtime_function_entry_context_restore(&s_cp.mod_entry);
    psx_snapshot_host_call_restore(s_cp.host_call_depth);
    gte_render_pose_set(&s_cp.pose);
    dirty_ram_span_set(s_cp.span_lo, s_cp.span_hi);
    render_pass_mod_arenas_rollback();
    gte_precision_checkpoint_rollback();
}

// The set and order of sections must stay the same between two hashes that are compared. The
// CD-ROM, SPU, SIO and MDEC sections have no copy in s_cp, so a change made to them between save
// and restore shows up here as a different hash.
uint64_t state_hash(const CPUState* ctx) {
    StateHash hash;
    hash.block(ctx->gpr, sizeof ctx->gpr);
    hash.scalar(ctx->hi);
    hash.scalar(ctx->lo);
    // Packs three register files into 96 words: COP0 from 0, GTE data from 32, GTE control from
    // 64. Each may hold at most 32 words.
    uint32_t regs[96];
    std::memcpy(regs, ctx->cop0, sizeof ctx->cop0);
    std::memcpy(regs + 32, ctx->gte_data, sizeof ctx->gte_data);
    std::memcpy(regs + 64, ctx->gte_ctrl, sizeof ctx->gte_ctrl);
    hash.block(regs, sizeof regs);
    hash.block(g_psx_ram, memory_get_ram_bytes());
    hash.block(g_psx_scratchpad, PSX_SCRATCHPAD_SIZE);
    hash.word(render_pass_mod_arenas_hash());
    hash.block(g_psx_icache_tv, sizeof g_psx_icache_tv);
    hash.scalar(i_stat);
    hash.scalar(i_mask);
    hash.scalar(interrupts_get_cycles_since_vblank());
    hash.word(psx_cycle_count);
    PsxGuestCycleScaleSave scale{};
    psx_guest_cycle_scale_snapshot(&scale);
    hash.block(&scale, sizeof scale);
    uint16_t counts[3], targets[3];
    uint32_t modes[3], words[3], remainders[3];
    timers_get_snapshot(counts, modes, targets, words, remainders);
    hash.block(counts, sizeof counts);
    hash.block(modes, sizeof modes);
    hash.block(targets, sizeof targets);
    hash.block(words, sizeof words);
    hash.block(remainders, sizeof remainders);
    // Left out until the first save has allocated s_cp.dma, so a hash from before that point
    // cannot be compared with a later one.
    if (s_cp.dma) hash_device(hash, dma_snapshot_bytes(), [](uint8_t* b, uint32_t) { dma_snapshot_write(b); });
    hash.word(gpu_pass_state_hash());
    hash_device(hash, cdrom_snapshot_bytes(), [](uint8_t* b, uint32_t) { cdrom_snapshot_write(b); });
    hash_device(hash, spu_snapshot_bytes(), [](uint8_t* b, uint32_t) { spu_snapshot_write(b); });
    hash_device(hash, sio_snapshot_bytes(), [](uint8_t* b, uint32_t) { sio_snapshot_write(b); });
    hash_device(hash, mdec_snapshot_bytes(), [](uint8_t* b, uint32_t n) {
        PstWriter w{b, b + n, 0};
        mdec_snapshot_write(&w);
    });
    return hash.h;
}

// Returns 1 when the compared host nesting is as it was at the save. Store counts, dispatch depth,
// the DMA channel values and the safe resume address are not compared, so they may differ in a
// balanced result.
int nesting_balanced() {
    const Bookkeeping now = book_now();
    int depth = 0;
    uint32_t entry = 0;
    overlay_loader_native_nesting(&depth, &entry);
    uint32_t lo = 0, hi = 0;
    dirty_ram_span_get(&lo, &hi);
    // Zeroed first because the memcmp below covers padding bytes too; s_cp starts zeroed as well.
    PsxModEntryContext mod{};
    psx::machine_mods_seams.mod_runtime_function_entry_context_save(&mod);
    const Bookkeeping& cp = s_cp.book;
    return now.call_unit_depth == cp.call_unit_depth && now.dma_exec_depth == cp.dma_exec_depth &&
           now.host_store_depth == cp.host_store_depth && now.interp_active == cp.interp_active &&
           now.exec_phase == cp.exec_phase && now.precise_mode == cp.precise_mode && depth == s_cp.native_nesting &&
           g_overlay_flush_pending_cycles == s_cp.shard_cycle_hook && lo == s_cp.span_lo && hi == s_cp.span_hi &&
           std::memcmp(&mod, &s_cp.mod_entry, sizeof mod) == 0 &&
           psx_snapshot_host_call_depth() == s_cp.host_call_depth;
}

// Returns the number of differences and lists them, for instance "call unit +1, DMA depth -1".
// Terms are counted even when out is null or full.
int nesting_describe(uint32_t deferral_at_freeze, char* out, int size) {
    if (out && size > 0) out[0] = 0;
    // Limits the text to 192 bytes with its terminator. A size of 0 or less passes through and
    // append_term refuses it.
    const int cap = size < 192 ? size : 192;
    int len = 0, terms = 0;
    auto term = [&](bool differs, const char* fmt, int a = 0, int b = 0) {
        if (!differs) return;
        ++terms;
        append_term(out, cap, &len, fmt, a, b);
    };
    const Bookkeeping now = book_now();
    const Bookkeeping& cp = s_cp.book;
    int depth = 0;
    uint32_t entry = 0;
    overlay_loader_native_nesting(&depth, &entry);
    PsxLdDelaySlot ld{};
    dirty_ram_ld_delay_save(&ld);
    PsxModEntryContext mod{};
    psx::machine_mods_seams.mod_runtime_function_entry_context_save(&mod);
    uint32_t lo = 0, hi = 0;
    dirty_ram_span_get(&lo, &hi);
    const int32_t host_depth = psx_snapshot_host_call_depth();
    // Subtracts modulo 2^32 and reads the result as signed: 5 now and 7 at the freeze give
    // 0xFFFFFFFE, which is printed as -2.
    const int deferral = static_cast<int>(g_psx_cyc_bb_defer - deferral_at_freeze);
    term(deferral != 0, "cycle deferral %+d", deferral);
    term(now.call_unit_depth != cp.call_unit_depth, "call unit %+d",
         static_cast<int>(now.call_unit_depth - cp.call_unit_depth));
    term(depth != s_cp.native_nesting, "shard stack %+d", depth - s_cp.native_nesting);
    term(g_overlay_flush_pending_cycles != s_cp.shard_cycle_hook, "shard cycle hook");
    term(now.dma_exec_depth != cp.dma_exec_depth, "DMA depth %+d", static_cast<int>(now.dma_exec_depth - cp.dma_exec_depth));
    term(now.host_store_depth != cp.host_store_depth, "host store depth %+d",
         static_cast<int>(now.host_store_depth - cp.host_store_depth));
    term(now.interp_active != cp.interp_active, "interpreter flag");
    term(now.precise_mode != cp.precise_mode, "precise flag");
    term(now.exec_phase != cp.exec_phase, "exec phase %d->%d", static_cast<int>(now.exec_phase),
         static_cast<int>(cp.exec_phase));
    term(std::memcmp(&ld, &s_cp.ld_delay, sizeof ld) != 0, "pending load");
    term(mod.depth != s_cp.mod_entry.depth, "mod entries %+d", static_cast<int>(mod.depth - s_cp.mod_entry.depth));
    term(mod.mod_context != s_cp.mod_entry.mod_context, "mod owner");
    term(mod.cpu != s_cp.mod_entry.cpu || mod.replacement_depth != s_cp.mod_entry.replacement_depth,
         "mod completion context");
    term(host_depth != s_cp.host_call_depth, "host adapter depth %u->%u", static_cast<int>(s_cp.host_call_depth),
         static_cast<int>(host_depth));
    term(hi != s_cp.span_hi, "guest span");
    return terms;
}

} // namespace psx::gl
