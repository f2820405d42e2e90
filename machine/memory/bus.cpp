/*
 * Decodes guest addresses to RAM, scratchpad, BIOS ROM, device ports and mod memory, and carries
 * out the reads and writes. The raw layer does the decoding and the side effects of a store; the
 * wrapped layer above it adds lockstep and shard recording, render-pass diversion and the flush of
 * pending cycles. Stores that nothing observes take a short path straight to RAM, and the rest go
 * through the full one. Host stores use the same full path under a depth counter. RAM size and
 * mask must be applied before memory is cleared and the BIOS loaded.
 */
#include "machine/memory/bus.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "machine/clock/lockstep.h"
#include "machine/clock/store_gate.h"
#include "machine/core/zero_pages.h"
#include "machine/gte/pgxp.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/bus_plain_store.h"
#include "machine/memory/data_shards.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"
#include "machine/memory/io_dispatch.h"
#include "machine/memory/io_ports.h"
#include "machine/memory/le_bytes.h"
#include "machine/memory/memory_switches.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/frontend.h"
#include "machine/seams/render.h"

namespace {

// Page-aligned so that a boot clears it by dropping its pages (untouched ones are free).
alignas(4096) uint8_t s_ram[PSX_RAM_CAPACITY];
alignas(64) uint8_t s_bios_rom[PSX_BIOS_SIZE];
// The RAM and ROM arrays and the game-entry view of low RAM.
struct BusState {
    // A request changes nothing until it is applied; the running machine keeps its current size.
    uint32_t ram_8mb_requested = 0;
    std::optional<std::array<uint8_t, 16>> low_ram_at_entry; // taken at game entry
    bool low_ram_view_old = false;
    // Set while a recorded access is carried out, so that accesses made from inside it are not
    // recorded a second time.
    bool ls_op_active = false;
};
BusState s_bus;

using psx::le::load;
using psx::le::store;

inline uint32_t open_bus_ones(unsigned width) { return width == 4 ? 0xFFFFFFFFu : width == 2 ? 0xFFFFu : 0xFFu; }

// Drops the segment bits, then folds addresses in the low 8 MB onto the installed RAM. With 2 MB,
// 0x80212345 becomes 0x00212345 and then 0x00012345. From 0x00800000 up nothing is folded, which
// keeps the mod window there distinct.
inline uint32_t phys_of(uint32_t a) {
    uint32_t p = a & 0x1FFFFFFFu;
    if ((a & 0x1F800000u) == 0) p &= g_psx_ram_mask;
    return p;
}

// The processor faults misaligned accesses before they reach the bus; aligning here keeps
// a stray one inside the region it decodes to instead of running past the array's end.
template <unsigned W>
inline uint32_t phys_aligned(uint32_t a) {
    return phys_of(a) & ~(W - 1);
}

template <unsigned W>
uint32_t raw_read(uint32_t a) {
    // The cache control register lies in KSEG2, so it must be matched before the test below
    // answers the rest of that range with 0.
    if (W == 4 && a == PSX_CACHE_CONTROL_ADDR) return g_psx_cache_control;
    if (a >= 0xC0000000u) {
        ++g_kseg2_ignored_reads;
        return 0;
    }
    const uint32_t p = phys_aligned<W>(a);
    if (p < PSX_RAM_CAPACITY) {
        uint32_t v = load(s_ram + p, W);
        if (W == 4 && g_ram_read_watch_active) psx::machine_debug_seams.debug_server_trace_ram_read_watch(p, v);
        return v;
    }
    // The whole access must fit in the used length: with a length of 6, a word at offset 4 would
    // end at 8, so it falls through to the final 0.
    if ((p & 0x1F800000u) == 0x00800000u && psx::gpu_dma_len <= PSX_MOD_GPU_DMA_ARENA_SIZE &&
        p - 0x800000u + W <= psx::gpu_dma_len)
        return load(psx::mod_gpu_dma_memory + (p - 0x800000u), W);
    // Beyond the mod's bytes this expansion area reads as all ones of the access width, or as 0
    // when the source GPU runtime is on.
    if (p >= 0x1F000000u && p < 0x1F800000u) {
        if (p - 0x1F000000u + W <= psx::mod_len) return load(psx::mod_memory + (p - 0x1F000000u), W);
        return psx::source_gpu_runtime_on() ? 0 : open_bus_ones(W);
    }
    if ((p & 0x1FFFFC00u) == 0x1F800000u) return load(g_psx_scratchpad + (p & 0x3FFu), W);
    if (p >= 0x1F801000u && p <= 0x1F803FFFu) return W == 4 ? mmio_read32(p) : W == 2 ? mmio_read16(p) : mmio_read8(p);
    if ((p & 0x1FF80000u) == 0x1FC00000u) return load(s_bios_rom + (p & 0x7FFFFu), W);
    return 0;
}

// A store comes from BIOS code that the SCPH-1001 kernel copied to RAM unchanged.
bool store_from_relocated_bios(uint32_t pc, uint32_t rom) {
    // The last store's address alone is not enough: the instruction word now in RAM must also
    // equal the ROM word, so code later loaded over the kernel at that address does not match. For
    // 0xBFC10A00 the ROM offset is 0x10A00.
    if (g_debug_last_store_pc != pc) return false;
    if (psx_bios_image.crc32 != PSX_SCPH1001_CRC32) return false;
    uint32_t p = pc & 0x1FFFFFFFu;
    // Keeps the four-byte load at p inside 8 MB.
    if (p > 0x7FFFFCu) return false;
    return load(s_ram + p, 4) == load(s_bios_rom + (rom & 0x7FFFFu), 4);
}

bool evcb_protect_enabled() { return psx::switches::kEvcbProtect.get(); }

// Stores that a retail BIOS or the hosted game makes and the runtime handles otherwise.
[[gnu::noinline]] bool store_filtered(uint32_t p, uint32_t value) {
    // A true result makes the caller drop the store. Nothing is dropped before the game has
    // started, so the boot code writes low RAM freely.
    const bool started = fntrace_is_game_started();
    if (!started) return false;
    if (!psx::source_gpu_runtime_on()) {
        if (p <= 15 && store_from_relocated_bios(0x00000F00u, 0xBFC10A00u)) return true;
        // The address lists apply to word 0 alone, while the test above covers the whole first 16
        // bytes. The first list compares only the store's address; the second also requires the
        // unchanged ROM instruction.
        if (p == 0) {
            static constexpr uint32_t kPcs[] = {0x80012434u, 0x800125ACu, 0xBFC04E90u,
                                                0xBFC04EF0u, 0xBFC05164u, 0xBFC0D634u};
            for (uint32_t pc : kPcs)
                if (g_debug_last_store_pc == pc) return true;
            static constexpr uint32_t kRelocated[][2] = {{0x80056EB4u, 0xBFC3EEB4u},
                                                         {0x800585E4u, 0xBFC405E4u},
                                                         {0x80058788u, 0xBFC40788u},
                                                         {0x80059C50u, 0xBFC41C50u}};
            for (const auto& r : kRelocated)
                if (store_from_relocated_bios(r[0], r[1])) return true;
        }
    }
    // The bounds keep the neighbours read below inside 8 MB. Since p is word-aligned, its highest
    // value is 0x7FFFF4, and p + 8 is then the last word, 0x7FFFFC.
    if (evcb_protect_enabled() && value == 0x2000u && p >= 4 && p <= 0x7FFFF7u &&
        store_from_relocated_bios(0x00001CE4u, 0xBFC117E4u)) {
        uint32_t at = load(s_ram + p, 4), before = load(s_ram + p - 4, 4);
        uint32_t after8 = load(s_ram + p + 8, 4), after4 = load(s_ram + p + 4, 4);
        // Only a change from 0x4000 to 0x2000 is dropped, and only when the words around it match
        // the expected record, so the same instruction may still write 0x2000 elsewhere.
        if (at == 0x4000u && before == 0xF0000011u && after8 == 0x2000u &&
            (after4 == 4 || after4 == 0x100 || after4 == 0x200 || after4 == 0x2000 || after4 == 0x8000))
            return true;
    }
    return false;
}

void note_watch_store(uint32_t old_value, uint32_t new_value) {
    // The ring keeps the latest 32 stores: number 33 goes to slot 1. The stored sequence number
    // never wraps with the slot, so a reader can put the entries in order.
    PsxStoreWatchEntry& e = g_d44_ring[g_d44_seq & 31];
    e.seq = g_d44_seq++;
    e.new_value = new_value;
    e.old_value = old_value;
    e.store_pc = g_debug_last_store_pc;
    e.dma_depth = g_dma_exec_depth;
    e.dma_channel = g_dma_cur_ch;
    e.dma_madr = g_dma_cur_madr;
    e.dma_bcr = g_dma_cur_bcr;
    e.frame = (uint32_t)s_frame_count;
}

template <unsigned W>
[[gnu::always_inline]] inline void raw_write(uint32_t a, uint32_t value) {
    // Counted before any decision, so stores that are filtered, ignored or kept in the isolated
    // cache are included.
    ++g_guest_store_count;
    if (g_psx_track_last_store) {
        if (W == 4) {
            g_guest_last_store_addr = a;
            g_guest_last_store_val = value;
        } else {
            // A narrower store replaces the address by all ones, so that an earlier word store is
            // not taken for the latest one. The old value stays.
            g_guest_last_store_addr = 0xFFFFFFFFu;
        }
    }
    // Bit 16 of the status register isolates the cache for the processor's own stores; DMA and
    // host stores still go to memory.
    if (g_psx_sr_ptr && (*g_psx_sr_ptr & 0x10000u) && g_dma_exec_depth == 0 && g_host_store_depth == 0) {
        // Isolated cache: the store fills the cache, RAM never sees it.
        if (g_ls_mode == 1) ls_shadow_record_unreplayable();
        psx_icache_isc_store(g_psx_cache_control, a, value);
        // With these control bits the store also reaches the scratchpad, whatever region the
        // address names. Bytes go in low to high and each offset wraps within 1 KB.
        if ((g_psx_cache_control & 0x81u) == 0x80u)
            for (unsigned i = 0; i < W; ++i) g_psx_scratchpad[(a + i) & 0x3FFu] = (uint8_t)(value >> (8 * i));
        return;
    }
    if (W == 4 && a == PSX_CACHE_CONTROL_ADDR) {
        g_psx_cache_control = value;
        return;
    }
    if (a >= 0xC0000000u) {
        ++g_kseg2_ignored_writes;
        return;
    }
    const uint32_t p = phys_aligned<W>(a);
    // Only the low 16 bytes and the event-callback value can be filtered: test those first.
    if (W == 4 && p < PSX_RAM_CAPACITY && (p <= 15 || value == 0x2000u) && store_filtered(p, value)) return;
    // PGXP keeps precise values beside memory words. A DMA or host store replaces the bytes
    // without a processor store, so the value tracked for that word is dropped further down.
    const bool dma_or_host = g_dma_exec_depth != 0 || g_host_store_depth != 0;

    // Addresses that match no branch here, the BIOS ROM among them, lose the store silently, as do
    // those past the end of a mod's memory.
    if (p >= PSX_RAM_CAPACITY) {
        if ((p & 0x1F800000u) == 0x00800000u && psx::gpu_dma_len <= PSX_MOD_GPU_DMA_ARENA_SIZE &&
            p - 0x800000u + W <= psx::gpu_dma_len) {
            store(psx::mod_gpu_dma_memory + (p - 0x800000u), value, W);
        } else if (p >= 0x1F000000u && p < 0x1F800000u) {
            if (p - 0x1F000000u + W <= psx::mod_len) store(psx::mod_memory + (p - 0x1F000000u), value, W);
        } else if ((p & 0x1FFFFC00u) == 0x1F800000u) {
            if (dma_or_host) pgxp_invalidate_word(p);
            store(g_psx_scratchpad + (p & 0x3FFu), value, W);
        } else if (p >= 0x1F801000u && p <= 0x1F803FFFu) {
            if (W == 4)
                mmio_write32(p, value);
            else if (W == 2)
                mmio_write16(p, value & 0xFFFFu);
            else
                mmio_write8(p, value & 0xFFu);
        }
        return;
    }

    // The old value has to be read here, before the bytes are replaced.
    if (W == 4 && p == 0x79D44u) note_watch_store(load(s_ram + p, 4), value);
    // A DMA transfer is blamed on the code that started it, if known; otherwise the last store
    // instruction is named.
    uint32_t blame = (g_dma_exec_depth && g_dma_initiator_pc) ? g_dma_initiator_pc : g_debug_last_store_pc;
    // These observers and the dirty-page note run before the write, so RAM still holds the old
    // contents during the calls.
    psx::machine_debug_seams.parity_trace_note_write(p, W, blame);
    psx::machine_debug_seams.card_data_writes_check(p, value, W);
    dirty_ram_note_ram_store(p, W, value);
    if (dma_or_host) pgxp_invalidate_word(p);
    store(s_ram + p, value, W);
    // The shadow copies from RAM, so it must follow the store. Stores filtered above never get
    // here, and the shadow keeps its bytes too.
    if (p <= 15) {
        uint32_t n = 16 - p < W ? 16 - p : W;
        std::memcpy(g_psx_low_ram_shadow + p, s_ram + p, n);
    }
}

template <unsigned W>
uint32_t wrapped_read(uint32_t a) {
    // In this mode the hook supplies the value and memory is not touched, so device ports see no
    // second read.
    if (g_ls_mode == 2) return ls_read_hook(a, W, 0);
    if (g_ds_recording && g_dma_exec_depth == 0 && !psx_get_in_exception()) ds_note_read(a, W);
    // The read is made first because the hook records its value. Reads inside an exception are
    // carried out in the same way but not recorded.
    if (g_ls_mode == 1 && !s_bus.ls_op_active && !g_ls_suppress_record && g_dma_exec_depth == 0) {
        s_bus.ls_op_active = true;
        uint32_t v = raw_read<W>(a);
        s_bus.ls_op_active = false;
        if (!psx_get_in_exception()) ls_read_hook(a, W, v);
        return v;
    }
    return raw_read<W>(a);
}

using psx::bus::cache_not_isolated;
using psx::bus::plain_address;

// A guest RAM store that would do nothing but write (and forget the executed-code marks of
// its page): no observer of stores is on, no cycles wait to be flushed, neither DMA nor the
// host makes it, and its target is plain. Reads each observer's own state, so that code and
// tests that set those directly still see the full store.
template <unsigned W, bool kFlushed>
[[gnu::always_inline]] inline bool store_only_writes(uint32_t a, uint32_t value) {
    // The address first: device stores leave here without reading any observer.
    if (!plain_address<W>(a, value)) return false;
    // A pending-cycle hook rules out the short path only before the flush. The pointer may remain
    // set afterwards, so the flushed variant ignores it; otherwise that variant could never
    // succeed.
    if (g_psx_render_pass_active || g_ls_mode || g_ds_recording || g_psx_track_last_store || g_dma_exec_depth ||
        g_host_store_depth || g_psx_store_probes || (!kFlushed && g_overlay_flush_pending_cycles))
        return false;
    return cache_not_isolated();
}

template <unsigned W>
[[gnu::noinline]] void observed_write(uint32_t a, uint32_t value);

// The pending cycles are flushed first: that may service devices, which may turn observers on.
template <unsigned W>
[[gnu::noinline]] void flushing_write(uint32_t a, uint32_t value) {
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    // The test is repeated because the flush may have switched an observer on or changed the cache
    // state.
    if (store_only_writes<W, true>(a, value))
        psx::bus::plain_write<W>(s_ram, a, value);
    else
        observed_write<W>(a, value);
}

// The expected case stays inline at the call site, while everything else is kept out of line.
template <unsigned W>
[[gnu::always_inline]] inline void wrapped_write(uint32_t a, uint32_t value) {
    if (__builtin_expect(store_only_writes<W, false>(a, value), 1))
        psx::bus::plain_write<W>(s_ram, a, value);
    else
        flushing_write<W>(a, value);
}

// Everything a store can do besides the write, after the pending cycles were flushed.
template <unsigned W>
[[gnu::noinline]] void observed_write(uint32_t a, uint32_t value) {
    // During a render pass the store is handed over whole: guest memory, counters and recorders
    // below see nothing of it.
    if (g_psx_render_pass_active) {
        render_pass_store(a, value, W);
        return;
    }
    // As with reads in this mode, the hook takes the store and memory is not written here.
    if (g_ls_mode == 2) {
        ls_write_hook(a, W, value);
        return;
    }
    // Recording only notes the range; the store still goes on below. Processor stores made inside
    // an exception are not noted.
    if (g_ds_recording) {
        if (g_dma_exec_depth)
            ds_note_dma_write(a, W);
        else if (!psx_get_in_exception())
            ds_note_write(a, W);
    }
    // Unlike a read, a store has its value already, so the hook is called before the write. The
    // flag covers only the write, during which a device may make accesses of its own.
    if (g_ls_mode == 1 && !s_bus.ls_op_active && !g_ls_suppress_record && g_dma_exec_depth == 0) {
        if (!psx_get_in_exception()) ls_write_hook(a, W, value);
        s_bus.ls_op_active = true;
        raw_write<W>(a, value);
        s_bus.ls_op_active = false;
        return;
    }
    raw_write<W>(a, value);
}

// A store the host makes on the guest's behalf: the full guest store path, marked as the host's.
template <unsigned W>
void host_write(uint32_t a, uint32_t value) {
    // A depth is used instead of a flag so that nested host stores work: when an inner one ends
    // the depth is still 1 and the gate stays set. A nonzero depth also forces the full path and
    // bypasses cache isolation.
    ++g_host_store_depth;
    psx_store_gate_set(PSX_STORE_GATE_HOST_STORE, g_host_store_depth != 0);
    wrapped_write<W>(a, value);
    --g_host_store_depth;
    psx_store_gate_set(PSX_STORE_GATE_HOST_STORE, g_host_store_depth != 0);
}

// Adds little-endian words modulo 2^32. A tail shorter than a word is left out, so 10 bytes give
// the sum of two words.
uint32_t word_sum(const uint8_t* p, size_t bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= bytes; i += 4) sum += load(p + i, 4);
    return sum;
}

// The full capacity is cleared, not just the installed size, so no old bytes appear if the larger
// size is chosen. The instruction cache is given the current size, which must therefore be settled
// beforehand.
void clear_machine_memory() {
    psx::zero_pages(s_ram, sizeof s_ram);
    psx_icache_attach_ram(s_ram, g_psx_ram_size);
    std::memset(g_psx_low_ram_shadow, 0, sizeof g_psx_low_ram_shadow);
    s_bus.low_ram_at_entry.reset();
    std::memset(g_psx_scratchpad, 0, sizeof g_psx_scratchpad);
    std::memset(g_psx_mem_ctrl, 0, sizeof g_psx_mem_ctrl);
    g_psx_ram_size_reg = 0;
    psx::io_reset_windows();
    dirty_ram_reset_for_boot();
    psx_kernel_bless_reset_for_boot();
}

} // namespace

extern "C" {

uint8_t* g_psx_ram = s_ram;
uint32_t g_psx_ram_size = 0x200000u;
// The mask must be the size minus one, and the size a power of two, for mirroring to work. Both
// are changed together when a size request is applied.
uint32_t g_psx_ram_mask = 0x1FFFFFu;
uint8_t g_psx_scratchpad[PSX_SCRATCHPAD_SIZE];
uint32_t g_psx_mem_ctrl[16];
uint32_t g_psx_ram_size_reg = 0;
uint32_t g_psx_cache_control = 0;
// While this is null, no store is treated as going to an isolated cache.
uint32_t* g_psx_sr_ptr = nullptr;
uint8_t g_psx_low_ram_shadow[16];
uint32_t g_bios_checksum = 0;
int g_host_store_depth = 0;
uint32_t g_psx_track_last_store = 0;
// Any nonzero value sends all stores through the full path.
uint32_t g_psx_store_probes = 0;
uint64_t g_guest_store_count = 0;
uint64_t g_kseg2_ignored_reads = 0;
uint64_t g_kseg2_ignored_writes = 0;
uint32_t g_guest_last_store_addr = 0;
uint32_t g_guest_last_store_val = 0;
PsxStoreWatchEntry g_d44_ring[32];
uint64_t g_d44_seq = 0;

// The raw entries skip the recorders, the render-pass diversion and the cycle flush, but keep
// decoding, device effects and dirty-page notes.
uint32_t psx_read_word_raw(uint32_t addr) { return raw_read<4>(addr); }
uint32_t psx_read_half_raw(uint32_t addr) { return raw_read<2>(addr); }
uint32_t psx_read_byte_raw(uint32_t addr) { return raw_read<1>(addr); }
void psx_write_word_raw(uint32_t addr, uint32_t value) { raw_write<4>(addr, value); }
void psx_write_half_raw(uint32_t addr, uint32_t value) { raw_write<2>(addr, value); }
void psx_write_byte_raw(uint32_t addr, uint32_t value) { raw_write<1>(addr, value); }

uint32_t psx_read_word(uint32_t addr) { return wrapped_read<4>(addr); }
uint32_t psx_read_half(uint32_t addr) { return wrapped_read<2>(addr); }
uint32_t psx_read_byte(uint32_t addr) { return wrapped_read<1>(addr); }
uint32_t psx_guest_read_word(uint32_t addr) { return wrapped_read<4>(addr); }
uint32_t psx_guest_read_half(uint32_t addr) { return wrapped_read<2>(addr); }
uint32_t psx_guest_read_byte(uint32_t addr) { return wrapped_read<1>(addr); }
void psx_write_word(uint32_t addr, uint32_t value) { wrapped_write<4>(addr, value); }
void psx_write_half(uint32_t addr, uint32_t value) { wrapped_write<2>(addr, value); }
void psx_write_byte(uint32_t addr, uint32_t value) { wrapped_write<1>(addr, value); }
// A width other than 1, 2 or 4 stores nothing and returns 0.
int psx_write_plain(uint32_t addr, uint32_t value, uint32_t width) {
    // One word summarises every observer; the page, the word and the cache mode go by address.
    switch (width) {
        case 4: return psx::bus::plain_store<4>(s_ram, addr, value);
        case 2: return psx::bus::plain_store<2>(s_ram, addr, value);
        case 1: return psx::bus::plain_store<1>(s_ram, addr, value);
        default: return 0;
    }
}

void psx_host_write_word(uint32_t addr, uint32_t value) { host_write<4>(addr, value); }
void psx_host_write_half(uint32_t addr, uint32_t value) { host_write<2>(addr, value); }
void psx_host_write_byte(uint32_t addr, uint32_t value) { host_write<1>(addr, value); }

// Skips the recording hooks, yet a device port is still really read, with its side effects, and an
// active RAM read watch still sees the access. The next function avoids both.
uint32_t psx_peek_word_untraced(uint32_t addr) { return raw_read<4>(addr); }

// Reads only plain storage, so looking has no effect on the machine. Misaligned, KSEG2, device and
// mod addresses return 0 and leave the output alone; a null output just asks whether the word is
// readable.
int psx_peek_word(uint32_t addr, uint32_t* out) {
    if ((addr & 3) || addr >= 0xC0000000u) return 0;
    const uint32_t p = phys_of(addr);
    const uint8_t* src = nullptr;
    if (p < PSX_RAM_CAPACITY) {
        // The size is tested first so that the subtraction cannot wrap below zero.
        if (g_psx_ram_size < 4 || p > g_psx_ram_size - 4) return 0;
        src = s_ram + p;
    } else if ((p & 0x1FFFFC00u) == 0x1F800000u) {
        src = g_psx_scratchpad + (p & 0x3FFu);
    } else if ((p & 0x1FF80000u) == 0x1FC00000u) {
        src = s_bios_rom + (p & 0x7FFFFu);
    } else {
        return 0;
    }
    if (out) *out = load(src, 4);
    return 1;
}

int memory_peek_instruction_word(uint32_t addr, uint32_t* out) {
    if (!out || addr >= 0xC0000000u || (addr & 3)) return 0;
    // RAM mirrors are not folded here: with 2 MB installed, 0x80200000 is refused, while
    // psx_peek_word would read word 0 for it.
    uint32_t p = addr & 0x1FFFFFFCu;
    if (p < g_psx_ram_size) {
        *out = load(s_ram + p, 4);
        return 1;
    }
    if ((addr & 0x1FF80000u) == 0x1FC00000u) {
        *out = load(s_bios_rom + (addr & 0x7FFFCu), 4);
        return 1;
    }
    return 0;
}

uint8_t* memory_get_ram_ptr(void) { return s_ram; }
uint8_t* memory_get_scratchpad_ptr(void) { return g_psx_scratchpad; }
const uint8_t* memory_get_bios_ptr(void) { return s_bios_rom; }
uint32_t memory_get_ram_bytes(void) { return g_psx_ram_size; }
int psx_ram_8mb_active(void) { return g_psx_ram_size > 0x200000u; }
uint32_t memory_get_bios_checksum(void) { return g_bios_checksum; }
void memory_set_sr_ptr(uint32_t* sr) { g_psx_sr_ptr = sr; }
uint32_t memory_get_sr(void) { return g_psx_sr_ptr ? *g_psx_sr_ptr : 0; }

// Keeps the first 16 bytes of RAM as they are when the game takes over. Without the source GPU
// runtime the shadow is then zeroed, so from here on it shows only what later stores put there.
void memory_note_game_entry(void) {
    s_bus.low_ram_at_entry.emplace();
    std::memcpy(s_bus.low_ram_at_entry->data(), s_ram, 16);
    if (!psx::source_gpu_runtime_on()) std::memset(g_psx_low_ram_shadow, 0, sizeof g_psx_low_ram_shadow);
}

// Returns 0 until game entry has been noted, and again after a boot clears memory. A null buffer
// only asks whether the bytes exist.
int memory_low_ram_at_entry(uint8_t out16[16]) {
    if (!s_bus.low_ram_at_entry) return 0;
    if (out16) std::memcpy(out16, s_bus.low_ram_at_entry->data(), 16);
    return 1;
}

void memory_set_low_ram_view_old(int flag) { s_bus.low_ram_view_old = flag != 0; }
// The result points at live memory. After the flag changes it has to be fetched again.
const uint8_t* memory_low_ram_view(void) { return s_bus.low_ram_view_old ? g_psx_low_ram_shadow : s_ram; }

// Writes RAM and shadow directly, past the store path, so the dirty-page tracking has to be told
// about the block.
void memory_clear_low_boot_scratch(void) {
    std::memset(s_ram, 0, 16);
    std::memset(g_psx_low_ram_shadow, 0, 16);
    dirty_ram_note_host_block(0, 16);
}

int psx_mod_set_main_ram_8mb(int flag) {
    s_bus.ram_8mb_requested = flag ? 1 : 0;
    return 1;
}
void psx_ram_reset_size_request(void) { s_bus.ram_8mb_requested = 0; }
// An 8 MB request gives size 0x800000 and mask 0x7FFFFF, so addresses in the low 8 MB no longer
// fold.
void psx_ram_apply_size_request(void) {
    g_psx_ram_size = s_bus.ram_8mb_requested ? 0x800000u : 0x200000u;
    g_psx_ram_mask = g_psx_ram_size - 1;
}

void memory_init(const char* bios_path) {
    // The size goes first because the clearing passes it on to the instruction cache. A missing or
    // wrongly sized BIOS file ends the process, so a return means the ROM is loaded.
    psx_ram_apply_size_request();
    clear_machine_memory();
    FILE* f = bios_path ? std::fopen(bios_path, "rb") : nullptr;
    if (!f) {
        std::fprintf(stderr, "FATAL: cannot open BIOS file: %s\n", bios_path ? bios_path : "(null)");
        std::exit(1);
    }
    // One byte more than the image tells a long file from an exact one.
    static uint8_t buf[PSX_BIOS_SIZE + 1];
    size_t got = std::fread(buf, 1, sizeof buf, f);
    if (got > PSX_BIOS_SIZE) {
        // Report the whole file's size, not what the probe read.
        if (std::fseek(f, 0, SEEK_END) == 0) {
            long end = std::ftell(f);
            // If the end cannot be found, the probe's count remains; it is already above the
            // limit, so the file is still refused.
            if (end > 0) got = (size_t)end;
        }
    }
    std::fclose(f);
    if (got != PSX_BIOS_SIZE) {
        std::fprintf(stderr, "FATAL: BIOS file %s is %zu bytes (expected %d)\n", bios_path, got, (int)PSX_BIOS_SIZE);
        std::exit(1);
    }
    std::memcpy(s_bios_rom, buf, PSX_BIOS_SIZE);
    g_bios_checksum = word_sum(s_bios_rom, PSX_BIOS_SIZE);
}

uint32_t memory_control_snapshot_bytes(void) { return PSX_MEMORY_CONTROL_SECTION_SIZE; }

void memory_control_snapshot_write(uint8_t* buf) {
    if (!buf) return;
    // The layout is 16 control words at bytes 0 to 63, the RAM size register at 64 and cache
    // control at 68. The reader below must use the same offsets.
    for (int i = 0; i < 16; ++i) store(buf + 4 * i, g_psx_mem_ctrl[i], 4);
    store(buf + 64, g_psx_ram_size_reg, 4);
    store(buf + 68, g_psx_cache_control, 4);
}

int memory_control_snapshot_read(const uint8_t* buf, size_t size) {
    // The size must match exactly, and it is checked before anything is assigned, so a refused
    // section leaves the registers unchanged.
    if (!buf || size != PSX_MEMORY_CONTROL_SECTION_SIZE) return 0;
    for (int i = 0; i < 16; ++i) g_psx_mem_ctrl[i] = load(buf + 4 * i, 4);
    g_psx_ram_size_reg = load(buf + 64, 4);
    g_psx_cache_control = load(buf + 68, 4);
    return 1;
}

// Clears the memories only: the BIOS image, RAM size and control registers keep their values.
void psx_memory_reset(void) {
    psx::zero_pages(s_ram, sizeof s_ram);
    std::memset(g_psx_scratchpad, 0, sizeof g_psx_scratchpad);
    std::memset(g_psx_low_ram_shadow, 0, sizeof g_psx_low_ram_shadow);
    // Compiled code validated against the old bytes must be checked again.
    overlay_watch_invalidate_after_ram_restore();
}

} // extern "C"

namespace psx {
// Unlike the file loader, a bad size is reported to the caller, with the present ROM and checksum
// left as they were.
bool memory_load_bios_bytes(const uint8_t* data, size_t size) {
    if (!data || size != PSX_BIOS_SIZE) return false;
    std::memcpy(s_bios_rom, data, PSX_BIOS_SIZE);
    g_bios_checksum = word_sum(s_bios_rom, PSX_BIOS_SIZE);
    return true;
}
} // namespace psx
