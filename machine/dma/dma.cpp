/*
 * Models the DMA controller: register accesses start, stop or change channels, and dma_advance
 * moves the data as guest time passes. write_chcr leads to try_execute, which hands the channel to
 * a source model or to its own run or start function. Some transfers move their words at once and
 * merely delay completion; others keep an AsyncRecord or the linked-list walker in g_dma and earn
 * words from cycles. Transfers that end normally pass through complete_transfer, which updates
 * CHCR and DICR and raises the interrupt. The distance functions tell the clock how far it may
 * run, and the snapshot functions save and restore g_dma.
 */
#include "machine/dma/dma.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "machine/clock/clock_units.h"
#include "machine/clock/guest_clock.h"
#include "machine/clock/store_gate.h"
#include "machine/core/fatal_halt.h"
#include "machine/dma/dma_internal.h"
#include "machine/dma/dma_source_model.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/io_dispatch.h"
#include "machine/memory/io_ports.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/render.h"

namespace psx::dma {

DmaState g_dma = {{}, 0x07654321u, 0, {}, {}, {}, {}, 0, 0, false, false, 0};

namespace {

constexpr uint32_t kBase = 0x1F801080u;
constexpr uint32_t kDpcr = 0x1F8010F0u;
constexpr uint32_t kDicr = 0x1F8010F4u;
// 0x80000 words are 2 MB; try_execute halts on a block-mode or CD length above that.
constexpr uint32_t kMaxPacedWords = 0x80000u;
constexpr uint32_t kMaxQueueWaits = 1u << 20;

// Either model changes the rules for DPCR at reset, the trigger bit, channel 5 and interrupt
// flags.
bool any_model() { return g_dma.source_model || g_dma.mdec_model; }
uint32_t sync_mode(uint32_t chcr) { return (chcr >> 9) & 3u; }
bool from_ram(uint32_t chcr) { return chcr & 1u; }
bool backwards(uint32_t chcr) { return chcr & 2u; }

// Guest addresses and counts come from the game: every RAM access is masked into the
// array and bounds-checked, whatever the registers hold.
uint32_t ram_addr(uint32_t a) { return a & g_psx_ram_mask & 0x7FFFFCu; }
// Wraps at the ends of RAM: with a mask of 0x1FFFFF, a step back from 0 gives 0x1FFFFC.
uint32_t ram_step(uint32_t a, bool back) { return ram_addr(back ? a - 4u : a + 4u); }
// The size test comes first because size - 4 would wrap for a RAM smaller than one word.
bool ram_ok(uint32_t idx) { return g_psx_ram && g_psx_ram_size >= 4 && idx <= g_psx_ram_size - 4; }
uint32_t ram_load(uint32_t a) {
    const uint32_t idx = ram_addr(a);
    return ram_ok(idx) ? psx::le::load(g_psx_ram + idx, 4) : 0;
}
void ram_store(uint32_t a, uint32_t v) {
    const uint32_t idx = ram_addr(a);
    // Published before the bounds check, so g_dma_cur_madr names the address even when the store
    // is dropped.
    g_dma_cur_madr = idx;
    if (ram_ok(idx)) psx::le::store(g_psx_ram + idx, v, 4);
}
// 0 when start lies outside RAM, which callers use as an empty length.
uint32_t ram_size_from(uint32_t start) { return start < g_psx_ram_size ? g_psx_ram_size - start : 0; }

// The RAM spans of a run of words stored from first on (stepping down when back), which
// wraps at the end of RAM as the addresses do.
template <typename Fn>
void for_each_ram_span(uint32_t first, uint32_t words, bool back, Fn&& fn) {
    const uint32_t size = g_psx_ram_size;
    if (!words || size < 4 || first >= size) return;
    // A run as long as RAM touches every word, so it is reported once as the whole and the sums
    // below cannot overflow.
    if ((uint64_t)words * 4u >= size) {
        fn(0u, size);
        return;
    }
    const uint32_t bytes = words * 4u;
    // A backward run is turned into its lowest address. With 2 MB of RAM, first 4 and four words
    // back, start is 0x1FFFF8, and the spans are 8 bytes there and 8 bytes at 0.
    const uint32_t start = back ? (first + size - (bytes - 4u)) % size : first;
    if (bytes <= size - start) {
        fn(start, bytes);
    } else {
        fn(start, size - start);
        fn(0u, bytes - (size - start));
    }
}
// A run of words a device stored into RAM: once per run, not per word, the written pages
// advance their generations so no compiled code keeps a verdict on the old bytes.
void note_ram_run(uint32_t first, uint32_t words, bool back) {
    for_each_ram_span(first, words, back, [](uint32_t at, uint32_t len) { dirty_ram_note_host_block(at, len); });
}
// The kernel's own load window: its CD reads are not game code.
bool capture_excluded(uint32_t start) { return start >= 0x1C0000u && start <= 0x1FFFFFu; }
// An unsigned sum smaller than an operand has wrapped, so the result stays at the maximum instead.
uint32_t sat_add(uint32_t a, uint32_t b) { return a + b < a ? 0xFFFFFFFFu : a + b; }
uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Publishes the running channel, its registers and the PC that started it for as long as a
// transfer touches memory or devices. The previous values are kept and put back, so scopes can
// nest.
struct ExecScope {
    uint32_t ch, madr, bcr, pc;
    explicit ExecScope(int channel)
        : ch(g_dma_cur_ch), madr(g_dma_cur_madr), bcr(g_dma_cur_bcr), pc(g_dma_initiator_pc) {
        g_dma_cur_ch = (uint32_t)channel;
        g_dma_cur_madr = g_dma.ch[channel].madr;
        g_dma_cur_bcr = g_dma.ch[channel].bcr;
        g_dma_initiator_pc = g_dma.start_pc[channel];
        ++g_dma_exec_depth;
        // The gate follows the depth, so the end of an inner scope leaves it set for the outer
        // one.
        psx_store_gate_set(PSX_STORE_GATE_DMA, g_dma_exec_depth != 0);
    }
    ~ExecScope() {
        --g_dma_exec_depth;
        psx_store_gate_set(PSX_STORE_GATE_DMA, g_dma_exec_depth != 0);
        g_dma_cur_ch = ch;
        g_dma_cur_madr = madr;
        g_dma_cur_bcr = bcr;
        g_dma_initiator_pc = pc;
    }
    ExecScope(const ExecScope&) = delete;
    ExecScope& operator=(const ExecScope&) = delete;
};

// Length in words as BCR gives it: a block size of 0 means 0x10000, or for the CD channel what the
// drive reports. Sync mode 1 multiplies by the block count, with 0 counted as 1: BCR 0x00100020
// gives 32 * 16 = 512.
uint64_t word_count(int ch) {
    const Channel& c = g_dma.ch[ch];
    const uint32_t bs = c.bcr & 0xFFFFu;
    uint64_t n = bs ? bs : 0x10000u;
    if (ch == kCdrom && bs == 0) n = g_ports.cdrom.sector_word_count();
    if (sync_mode(c.chcr) == 1) n *= c.bcr < 0x10000u ? 1u : (c.bcr >> 16);
    return n;
}

// For transfers whose words have already moved: only the completion waits. 16 SPU words at 48
// cycles each complete after 768 cycles. Without words, or during a render pass, completion comes
// at once.
void schedule_delayed_complete(int ch, uint32_t words, uint32_t cycles_per_word) {
    if (!words || g_psx_render_pass_active) {
        complete_transfer(ch);
        return;
    }
    const uint64_t cycles = (uint64_t)words * cycles_per_word;
    // A product beyond 32 bits is held at the largest countdown.
    g_dma.pending[ch] = {1, words, cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)cycles};
    psx::machine_debug_seams.event_ring_record_aux(8, (uint8_t)ch, g_dma.ch[ch].chcr);
}

void start_async_mdec(int ch, uint32_t words) {
    AsyncRecord& r = g_dma.async[ch];
    // A record already running is left as it is, so a repeated start does not reset its progress.
    if (r.active) return;
    r = {1, 0, words, words, 0, 0};
    const uint32_t a = ram_addr(g_dma.ch[ch].madr);
    if (ch == kMdecIn)
        g_ports.mdec.in_start(a, words);
    else
        g_ports.mdec.out_start(a, words);
    r.started = 1;
}

void start_async_cdrom(uint32_t words) {
    AsyncRecord& r = g_dma.async[kAsyncCdrom];
    if (r.active) return;
    // The start address is kept apart from MADR, which moves on with the words; finish_async_cdrom
    // needs it to describe the loaded range.
    r = {1, 1, words, words, 0, ram_addr(g_dma.ch[kCdrom].madr)};
    cd_history_open(words);
    // An empty transfer closes its history entry and completes here, as advance_cdrom completes a
    // transfer only after moving a word.
    if (words == 0) {
        cd_history_close(g_dma.ch[kCdrom].madr, 0, true);
        r = {};
        g_dma.pending[kCdrom] = {};
        complete_transfer(kCdrom);
    }
}

// Ends the CD transfer with next as the final MADR. The record is cleared last but for the
// completion, since the log, the capture and the history all read it.
void finish_async_cdrom(uint32_t next) {
    AsyncRecord& r = g_dma.async[kAsyncCdrom];
    const uint32_t start = ram_addr(r.start); // a loaded state may carry any value here
    // A backward run is not captured, because the captured range is taken as rising from start.
    if (!backwards(g_dma.ch[kCdrom].chcr) && r.total && !capture_excluded(start) && start < g_psx_ram_size) {
        const uint64_t bytes = (uint64_t)r.total * 4u;
        // Cuts the range at the end of RAM: the part that wrapped to address 0 is not captured.
        const uint32_t len = (uint32_t)(bytes < ram_size_from(start) ? bytes : ram_size_from(start));
        cd_log_append(g_ports.cdrom.setloc_lba(), start, len);
        psx::machine_codegen_seams.overlay_capture_on_dma(start, len, g_psx_ram + start);
    }
    cd_history_close(next, r.total - r.remaining, false);
    g_dma.ch[kCdrom].madr = next;
    r = {};
    g_dma.pending[kCdrom] = {};
    complete_transfer(kCdrom);
}

// Drops what is under way without complete_transfer, so no flag is set and no interrupt raised.
// Words already moved stay in memory, and MADR stays where the transfer stopped.
void cancel_async_transfer(int ch) {
    switch (ch) {
        case kMdecIn:
        case kMdecOut: g_dma.async[ch] = {}; break;
        case kGpu:
            g_dma.async[kAsyncGpu] = {};
            if (g_dma.walker.active) ll_record_cancel();
            break;
        case kCdrom: {
            const AsyncRecord& r = g_dma.async[kAsyncCdrom];
            cd_history_close(g_dma.ch[kCdrom].madr, r.total - r.remaining, false);
            g_dma.async[kAsyncCdrom] = {};
            break;
        }
        default: break;
    }
    g_dma.pending[ch] = {};
}

[[noreturn]] void insane_length(int ch, uint64_t words) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "DMA ch%d insane transfer length 0x%X words (MADR=0x%08X BCR=0x%08X CHCR=0x%08X)",
                  ch, (unsigned)(words > 0xFFFFFFFFu ? 0xFFFFFFFFu : words), g_dma.ch[ch].madr, g_dma.ch[ch].bcr,
                  g_dma.ch[ch].chcr);
    psx_fatal_halt(msg);
}

void run_gpu(uint32_t words) {
    Channel& c = g_dma.ch[kGpu];
    if (from_ram(c.chcr) && sync_mode(c.chcr) == 2) {
        // A walker still standing at MADR was paused, so it goes on from there; any other MADR
        // begins a new list.
        if (!g_dma.walker.active || c.madr != g_dma.walker.current) ll_start();
        // Makes the next device service due at once, so the new transfer is taken into account.
        psx_next_service_cycle = 0;
        // In a render pass the list is walked to its end here instead of being paced by cycles.
        if (g_psx_render_pass_active) ll_run_to_end();
        ll_hold_cpu();
        return;
    }
    if (from_ram(c.chcr)) {
        // Block writes to the GPU only get a record here; advance_gpu_block sends the words as the
        // queue takes them.
        g_dma.async[kAsyncGpu] = {1, 1, words, words, 0, 0};
        psx_next_service_cycle = 0;
        return;
    }
    // GPUREAD into RAM: sync mode 1 only, BS x BA exactly as written.
    uint32_t n = 0;
    // Unlike word_count, a zero block size or count means no words here. 0xFFFF * 0xFFFF still
    // fits 32 bits.
    if (sync_mode(c.chcr) == 1) n = (c.bcr & 0xFFFFu) * (c.bcr >> 16);
    if (n) {
        const uint32_t first = ram_addr(c.madr);
        const bool back = backwards(c.chcr);
        uint32_t a = first;
        for (uint32_t i = 0; i < n; ++i) {
            ram_store(a, g_ports.gpu.read_gpuread());
            a = ram_step(a, back);
        }
        // Marked after the stores, from the first address: c.madr has not moved yet, but a already
        // has.
        note_ram_run(first, n, back);
        c.madr = a;
    }
    schedule_delayed_complete(kGpu, n, 1);
}

// Moves at least one word, all at once, and delays the completion by 48 cycles a word.
void run_spu(uint32_t words) {
    Channel& c = g_dma.ch[kSpu];
    const uint32_t n = words ? words : 1;
    const bool back = backwards(c.chcr);
    const uint32_t start = ram_addr(c.madr);
    uint32_t a = start;
    if (from_ram(c.chcr)) {
        for (uint32_t i = 0; i < n; ++i, a = ram_step(a, back)) {
            // ram_load does not publish its address as ram_store does, so the read direction sets
            // it here.
            g_dma_cur_madr = a;
            g_ports.spu.write_word(ram_load(a));
        }
    } else {
        for (uint32_t i = 0; i < n; ++i, a = ram_step(a, back)) ram_store(a, g_ports.spu.read_word());
        note_ram_run(start, n, back);
    }
    c.madr = a;
    g_ports.spu.trace(from_ram(c.chcr) ? 8u : 11u, (int32_t)n, start);
    schedule_delayed_complete(kSpu, n, 48);
}

// No device answers on this channel: reads from RAM are discarded, writes store zeros, and the
// transfer completes at once.
void run_pio(uint32_t words) {
    Channel& c = g_dma.ch[kPio];
    const uint32_t n = words ? words : 1;
    const bool back = backwards(c.chcr);
    const uint32_t first = ram_addr(c.madr);
    uint32_t a = first;
    for (uint32_t i = 0; i < n; ++i, a = ram_step(a, back)) {
        if (from_ram(c.chcr))
            (void)ram_load(a);
        else
            ram_store(a, 0);
    }
    if (!from_ram(c.chcr)) note_ram_run(first, n, back);
    c.madr = a;
    complete_transfer(kPio);
}

// Builds an empty ordering table downwards from MADR, each word holding the address of the one
// below it. With MADR 0x100 and 3 words, 0x100 gets 0xFC, 0xFC gets 0xF8 and 0xF8 gets the end
// mark 0xFFFFFF. MADR itself is left unchanged.
void run_otc() {
    Channel& c = g_dma.ch[kOtc];
    const uint32_t bs = c.bcr & 0xFFFFu;
    const uint32_t n = bs ? bs : 0x10000u;
    uint32_t a = c.madr & g_psx_ram_mask & 0x7FFFFFu;
    for (uint32_t i = 0; i < n; ++i) {
        ram_store(a, i + 1 == n ? 0xFFFFFFu : (a - 4u) & 0xFFFFFCu);
        a = (a - 4u) & g_psx_ram_mask & 0x7FFFFCu;
    }
    note_ram_run(ram_addr(c.madr), n, true);
    complete_transfer(kOtc);
}

// Starts a channel if its start bit and its DPCR enable are both set. When it is not enabled, it
// returns with the start bit still set in CHCR.
void try_execute(int ch) {
    Channel& c = g_dma.ch[ch];
    if (!(c.chcr & kChcrStart)) return;
    if (ch == kPio && any_model()) return;
    if (!dpcr_enabled(ch)) return;
    if (!any_model()) c.chcr &= ~kChcrTrigger;
    const uint64_t words64 = word_count(ch);
    const uint32_t words = words64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)words64;
    const uint32_t dicr = dicr_read();
    trace(kTraceStart, (uint32_t)ch, words, 0, 0, 0, dicr, dicr, i_stat, i_stat);
    psx::machine_debug_seams.event_ring_record_aux(5, (uint8_t)ch, c.chcr);
    psx::machine_debug_seams.event_ring_record_aux(9, (uint8_t)(ch + 1), words);
    // Other lengths come from the 16-bit block size and cannot exceed 0x10000 words, so they need
    // no limit.
    if ((sync_mode(c.chcr) == 1 || (ch == kCdrom && (c.bcr & 0xFFFFu) == 0)) && words64 > kMaxPacedWords)
        insane_length(ch, words64);
    // Has to be stored before the scope is built, since ExecScope publishes this channel's
    // start_pc.
    g_dma.start_pc[ch] = g_debug_last_store_pc;
    ExecScope scope(ch);
    // A source model that claims the channel takes over the whole transfer; the MDEC channels
    // choose their model in the switch below.
    if (ch != kMdecIn && ch != kMdecOut && dsm_claim(ch) >= 0) {
        dsm_start(ch);
        return;
    }
    switch (ch) {
        case kMdecIn:
        case kMdecOut:
            if (g_dma.mdec_model)
                mdec_row_start(ch);
            else
                start_async_mdec(ch, words);
            break;
        case kGpu: run_gpu(words); break;
        case kCdrom:
            if (from_ram(c.chcr))
                c.chcr &= kChcrDoneMask; // the drive takes nothing: the channel just stops
            else
                start_async_cdrom(words);
            break;
        case kSpu: run_spu(words); break;
        case kPio: run_pio(words); break;
        case kOtc: run_otc(); break;
        default: {
            char msg[96];
            std::snprintf(msg, sizeof msg, "DMA ch%d: transfer triggered but not implemented (CHCR=0x%08X)", ch,
                          c.chcr);
            psx_fatal_halt(msg);
        }
    }
}

// A stop request while the walker sends a node's words lets that node finish first.
// Returns false when the queue never drains (the caller then stores CHCR and leaves).
bool finish_current_node() {
    // The wait covers this one node: the loop ends when the walker moves to another, leaves phase
    // 3 or stops.
    const uint32_t node = g_dma.walker.current;
    // A queue that keeps promising to drain but never does is treated as never draining.
    uint32_t waits = 0;
    while (g_dma.walker.active && g_dma.walker.phase == 3 && g_dma.walker.current == node) {
        const bool space = g_ports.gpu.queue_has_space() != 0;
        // With room in the queue time moves one cycle, otherwise straight to the queue's next
        // event.
        const uint32_t step = space ? 1u : g_ports.gpu.queue_cycles_to_event();
        if (step == kNone || (!space && ++waits > kMaxQueueWaits)) return false;
        // Comparing the step count afterwards tells whether the device service already moved the
        // walker; if it did not, the walker is advanced by hand.
        const uint32_t before = g_dma.walker.steps;
        psx_advance_cycles(step);
        psx_devices_service_to_now();
        // Inside the device service or with time frozen nothing walks for us.
        if (space && g_dma.walker.active && g_dma.walker.steps == before) {
            ExecScope scope(kGpu);
            dma_gpu_ll_advance(&g_dma.walker, dma_gpu_ll_cycles_to_event(&g_dma.walker), &gpu_ll_ops, nullptr);
        }
    }
    return true;
}

// Merges the written lanes into CHCR and acts on the start bit. The source model, the MDEC model
// and an active list walker have rules of their own and are tested before the plain case.
void write_chcr(int ch, uint32_t value, uint32_t mask) {
    Channel& c = g_dma.ch[ch];
    if (g_dma.source_model && !(g_dma.mdec_model && (ch == kMdecIn || ch == kMdecOut))) {
        // A true result means the model has dealt with the write. Otherwise the value is cut to
        // the bits the model allows and goes on below.
        if (dsm_write_chcr(ch, value, mask)) return;
        value &= dsm_chcr_bits(ch);
        if (ch == kOtc) value |= 2u;
    }
    if (g_dma.mdec_model && (ch == kMdecIn || ch == kMdecOut)) {
        const uint32_t before = c.chcr;
        c.chcr = ((c.chcr & ~mask) | (value & mask)) & 0x71770703u;
        // A running row is told of the change; an idle one starts only when the start bit goes
        // from 0 to 1.
        if (mdec_row_running(ch))
            mdec_row_chcr_written(ch);
        else if ((c.chcr & kChcrStart) && !(before & kChcrStart))
            try_execute(ch);
        return;
    }
    if (ch == kGpu && g_dma.walker.active) {
        const bool touches_start = mask & kChcrStart;
        // The walk is already paused and stays so: the bits are stored without cancelling it,
        // which lets a later start resume.
        if (touches_start && !(c.chcr & kChcrStart) && !(value & kChcrStart)) {
            c.chcr = (c.chcr & ~mask) | (value & mask);
            return;
        }
        // The node's words are still going out, so time is advanced until the node is done before
        // the stop takes effect.
        if (touches_start && dpcr_enabled(kGpu) && !(value & kChcrStart) && g_dma.walker.phase == 3) {
            if (!finish_current_node()) {
                c.chcr = (c.chcr & ~mask) | (value & mask);
                // MADR is set to the unfinished node, the address run_gpu compares when deciding
                // whether to resume.
                c.madr = g_dma.walker.current;
                psx_next_service_cycle = 0;
                return;
            }
            if (g_dma.walker.active && g_dma.walker.phase == 1) c.madr = g_dma.walker.current;
        }
        const uint32_t merged = (c.chcr & ~mask) | (value & mask);
        // Restarting a paused walk in another sync mode or at another address drops the old walk
        // first, so try_execute begins afresh.
        if (g_dma.walker.active && (value & mask & kChcrStart) && !(c.chcr & kChcrStart) &&
            (sync_mode(merged) != 2 || c.madr != g_dma.walker.current))
            cancel_async_transfer(kGpu);
    }
    c.chcr = (c.chcr & ~mask) | (value & mask);
    // A narrow write that misses the start bit's lane changes the register but neither starts nor
    // cancels.
    if (mask & kChcrStart) {
        if (value & kChcrStart)
            try_execute(ch);
        else
            cancel_async_transfer(ch);
    }
}

void write_dicr(uint32_t value, uint32_t mask) {
    if (g_dma.source_model) value &= ~0x40u;
    const uint32_t before = dicr_read();
    const uint32_t istat_before = i_stat;
    // The ordinary writable bits, limited to the lanes written; the flags in bits 24 to 30 are
    // handled apart.
    const uint32_t w = mask & 0x00FF807Fu;
    uint32_t d = (g_dma.dicr & ~w) | (value & w);
    // Writing 1 to a flag clears it, and writing 0 keeps it. With flags 0x0C000000, a write of
    // 0x04000000 leaves 0x08000000. The OR shields every other bit from this clearing.
    d &= ~(value & mask) | 0x80FFFFFFu;
    // Bit 31 is kept out of the stored word; register reads go through dicr_read instead.
    g_dma.dicr = d & 0x7FFFFFFFu;
    // Raised on the change from no request to a request, so a write that leaves the request
    // standing raises nothing new.
    if (!dicr_irq(before) && dicr_irq(g_dma.dicr)) psx_irq_raise(3, (g_dma.dicr >> 24) & 0x7Fu);
    trace(kTraceDicrWrite, 0xFFFFFFFFu, 0, kDicr, value, mask, before, dicr_read(), istat_before, i_stat);
}

// MDEC pacing: input costs 1 cycle a word, output 14.
void advance_mdec_channel(int ch, uint32_t cycles) {
    AsyncRecord& r = g_dma.async[ch];
    Channel& c = g_dma.ch[ch];
    if (!r.active || !(c.chcr & kChcrStart) || !dpcr_enabled(ch)) return;
    const uint32_t cost = ch == kMdecIn ? 1u : 14u;
    const bool wrong_way = ch == kMdecIn ? !from_ram(c.chcr) : from_ram(c.chcr);
    // The device is told the end address and the words really moved, so this has to run before the
    // record is cleared.
    auto finish = [&] {
        const uint32_t a = ram_addr(c.madr);
        if (ch == kMdecIn)
            g_ports.mdec.in_end(a, r.total - r.remaining);
        else
            g_ports.mdec.out_end(a, r.total - r.remaining);
        r = {};
        g_dma.pending[ch] = {};
        complete_transfer(ch);
    };
    // A direction that does not fit the channel ends the transfer at once, with no words moved in
    // this step.
    if (wrong_way) {
        finish();
        return;
    }
    // Returns before the credit is added, so cycles spent waiting for the decoder do not pay for
    // words later.
    if (ch == kMdecIn ? !g_ports.mdec.in_ready() : !g_ports.mdec.out_ready()) return;
    r.credit = sat_add(r.credit, cycles);
    const uint32_t batch = r.credit / cost;
    // Waits until 32 words, or the rest if fewer, can be paid for together: on output that is 32 *
    // 14 = 448 cycles.
    if (batch < min_u32(r.remaining, 32)) return;
    ExecScope scope(ch);
    const bool back = backwards(c.chcr);
    uint32_t a = ram_addr(c.madr);
    uint32_t moved = 0;
    const uint32_t want = min_u32(batch, r.remaining);
    // Forward input hands the decoder a pointer into RAM for a whole run. Each run stops at the
    // end of RAM, and the next goes on from the wrapped address.
    if (ch == kMdecIn && !back) {
        while (moved < want) {
            const uint32_t left_in_ram = ram_size_from(a) / 4;
            if (!left_in_ram) break;
            const uint32_t run = min_u32(want - moved, left_in_ram);
            g_dma_cur_madr = a;
            const uint32_t taken =
                min_u32(g_ports.mdec.in_words(reinterpret_cast<const uint32_t*>(g_psx_ram + a), run), run);
            // The decoder took nothing: leave the loop and keep the rest for a later step.
            if (!taken) break;
            moved += taken;
            a = ram_addr(a + taken * 4u);
        }
    } else if (ch == kMdecIn) {
        for (; moved < want; ++moved, a = ram_step(a, true)) {
            g_dma_cur_madr = a;
            g_ports.mdec.in_word(ram_load(a));
        }
    } else {
        const uint32_t first = a;
        for (; moved < want && g_ports.mdec.out_ready(); ++moved, a = ram_step(a, back))
            ram_store(a, g_ports.mdec.out_word());
        note_ram_run(first, moved, back);
    }
    // Only moved words are charged, so credit left over counts towards the next batch.
    r.credit -= moved * cost;
    r.remaining -= moved;
    c.madr = a;
    if (!r.remaining) finish();
}

void advance_gpu_linked_list(uint32_t cycles) {
    if (!g_dma.walker.active || !(g_dma.ch[kGpu].chcr & kChcrStart) || !dpcr_enabled(kGpu)) return;
    ExecScope scope(kGpu);
    uint32_t left = cycles;
    do {
        // With the queue full, the cycles left in this step are given up instead of being saved.
        if (g_dma.walker.phase == 3 && !g_ports.gpu.queue_has_space()) break;
        // Never steps past the walker's next event, so each phase is handled at its own time.
        const uint32_t step = min_u32(dma_gpu_ll_cycles_to_event(&g_dma.walker), left);
        dma_gpu_ll_advance(&g_dma.walker, step, &gpu_ll_ops, nullptr);
        left -= step;
    } while (left && g_dma.walker.active);
}

// Block writes wrap at 2 MB whatever the RAM size, as the console's address lines do.
void advance_gpu_block(uint32_t cycles) {
    AsyncRecord& r = g_dma.async[kAsyncGpu];
    Channel& c = g_dma.ch[kGpu];
    if (!r.active || !dpcr_enabled(kGpu) || !(c.chcr & kChcrStart) || !r.remaining) return;
    ExecScope scope(kGpu);
    uint32_t budget = cycles;
    // One word a cycle while the queue has room. No credit is kept, so cycles spent on a full
    // queue are lost.
    while (budget && r.remaining && g_ports.gpu.queue_has_space()) {
        const uint32_t a = c.madr & 0x1FFFFCu;
        g_dma_cur_madr = a;
        const uint32_t word = ram_load(a);
        // The source address is set before the word is written, so the GPU side can tie the word
        // to it.
        g_ports.gpu.set_gp0_source(a);
        g_ports.gpu.write_gp0(word);
        // Adding 0x1FFFFC and masking is a step of -4 within 2 MB: 0x10 becomes 0x0C, and 0
        // becomes 0x1FFFFC.
        c.madr = (c.madr + (backwards(c.chcr) ? 0x1FFFFCu : 4u)) & 0x1FFFFCu;
        --r.remaining;
        --budget;
    }
    if (!r.remaining) {
        r = {};
        complete_transfer(kGpu);
    }
}

// Under the CD model the cd row moves channel 3's words; the record only follows it.
bool cd_row_owned() { return g_dma.source_model && dsm_claim(kCdrom) >= 0; }

void advance_cdrom(uint32_t cycles) {
    if (cd_row_owned()) return;
    AsyncRecord& r = g_dma.async[kAsyncCdrom];
    Channel& c = g_dma.ch[kCdrom];
    if (!r.active || !(c.chcr & kChcrStart) || from_ram(c.chcr) || !dpcr_enabled(kCdrom)) return;
    // As with the MDEC, no credit gathers while the drive has nothing ready.
    if (!g_ports.cdrom.ready()) return;
    r.credit = sat_add(r.credit, cycles);
    ExecScope scope(kCdrom);
    const bool back = backwards(c.chcr);
    const uint32_t first = ram_addr(c.madr);
    uint32_t a = first;
    uint32_t moved = 0;
    // Readiness was tested above for the first word; from the second on it is asked again, since a
    // read may empty the drive's buffer.
    while (r.remaining && moved < r.credit && (moved == 0 || g_ports.cdrom.ready())) {
        const uint32_t start = ram_addr(r.start);
        // True before the first word alone: the capture hears of the range while the old bytes are
        // still there.
        if (r.remaining == r.total && !capture_excluded(start)) {
            const uint64_t bytes = (uint64_t)r.remaining * 4u;
            psx::machine_codegen_seams.overlay_capture_before_dma(
                start, (uint32_t)(bytes < ram_size_from(start) ? bytes : ram_size_from(start)));
        }
        const uint32_t word = g_ports.cdrom.read_word();
        ram_store(a, word);
        cd_history_word(word);
        a = ram_step(a, back);
        --r.remaining;
        ++moved;
    }
    // What the drive delivers may be code: its pages are marked as loaded code.
    for_each_ram_span(first, moved, back, [](uint32_t at, uint32_t len) {
        dirty_ram_mark_executable_range(at, len);
        dirty_ram_note_host_block(at, len);
    });
    // Here one cycle pays for one word, so the words moved are also the cycles spent.
    r.credit -= moved;
    c.madr = a;
    if (!r.remaining) finish_async_cdrom(a);
}

void advance_pending(uint32_t cycles) {
    for (int ch = 0; ch < kChannels; ++ch) {
        PendingComplete& p = g_dma.pending[ch];
        if (!p.active) continue;
        if (p.countdown <= cycles) {
            // Cleared before completing, so no entry remains for a transfer that is already done.
            p = {};
            complete_transfer(ch);
        } else {
            p.countdown -= cycles;
        }
    }
}

// Cycles still missing at one a word, or 0 when the credit already covers the rest.
uint32_t credit_gap(const AsyncRecord& r) { return r.remaining > r.credit ? r.remaining - r.credit : 0; }

// No transfer, linked list or completion under way: every channel's step is a no-op and
// none has an event of its own (the device service asks at every register access).
// Asked at every step and every event search, and nearly always true: one pass of ORs
// without a branch per record.
bool nothing_under_way() {
    uint32_t any = g_dma.walker.active;
#pragma GCC unroll 8
    for (const AsyncRecord& r : g_dma.async) any |= r.active;
#pragma GCC unroll 8
    for (const PendingComplete& p : g_dma.pending) any |= p.active;
    return !any;
}

// The shared body of the three distance estimates; which < 0 asks for the internal one.
uint32_t distance(int irq_kind) {
    // irq_kind 0 asks for the next internal step, 1 for the next completion and 2 for a completion
    // that DICR lets through. The smallest distance of all sources wins, and kNone means there is
    // none.
    const bool internal = irq_kind == 0;
    if (internal && nothing_under_way()) return kNone;
    const bool deliverable = irq_kind == 2;
    auto deliver = [&](int ch) {
        // Bit 16 + ch enables the channel and bit 23 is the master enable; without both, a
        // completion of kind 2 is left out.
        return !deliverable || (((g_dma.dicr >> (16 + ch)) & 1u) && (g_dma.dicr & 0x800000u));
    };
    uint32_t d = kNone;
    const AsyncRecord& gb = g_dma.async[kAsyncGpu];
    // With room in the queue a word can go next cycle; otherwise nothing happens before the
    // queue's own event.
    if (gb.active && dpcr_enabled(kGpu) && deliver(kGpu))
        d = min_u32(d, g_ports.gpu.queue_has_space() ? 1u : g_ports.gpu.queue_cycles_to_event());
    for (int ch : {kMdecIn, kMdecOut}) {
        const AsyncRecord& r = g_dma.async[ch];
        if (!r.active || !r.remaining) continue;
        const Channel& c = g_dma.ch[ch];
        if (internal) {
            if (!(c.chcr & kChcrStart) || !dpcr_enabled(ch)) continue;
            const bool wrong_way = ch == kMdecIn ? !from_ram(c.chcr) : from_ram(c.chcr);
            if (wrong_way) {
                d = min_u32(d, 1);
            } else if (ch == kMdecIn ? g_ports.mdec.in_ready() : g_ports.mdec.out_ready()) {
                // Mirrors the batch rule of advance_mdec_channel. Output with 32 or more words
                // left and a credit of 100 needs 448 - 100 = 348 more cycles; the result is at
                // least 1.
                const uint32_t need = min_u32(r.remaining, 32) * (ch == kMdecIn ? 1u : 14u);
                d = min_u32(d, need > r.credit + 1 ? need - r.credit : 1u);
            }
        } else if (deliver(ch)) {
            // For interrupts, one cycle a word is assumed and readiness ignored, which gives an
            // early estimate for output at 14 cycles a word.
            d = min_u32(d, credit_gap(r));
        }
    }
    const AsyncRecord& cd = g_dma.async[kAsyncCdrom];
    if (cd.active && cd.remaining && !cd_row_owned()) {
        const Channel& c = g_dma.ch[kCdrom];
        if (internal) {
            if ((c.chcr & kChcrStart) && dpcr_enabled(kCdrom) && (from_ram(c.chcr) || g_ports.cdrom.ready()))
                d = min_u32(d, 1);
        } else if (deliver(kCdrom)) {
            d = min_u32(d, credit_gap(cd));
        }
    }
    if (g_dma.walker.active) {
        if (internal) {
            // A paused or disabled walker has no step coming, so it must not hold the clock back.
            if ((g_dma.ch[kGpu].chcr & kChcrStart) && dpcr_enabled(kGpu))
                d = min_u32(d, g_dma.walker.phase == 3 && !g_ports.gpu.queue_has_space()
                                   ? g_ports.gpu.queue_cycles_to_event()
                                   : dma_gpu_ll_cycles_to_event(&g_dma.walker));
        } else if (deliver(kGpu)) {
            d = min_u32(d, dma_gpu_ll_cycles_to_event(&g_dma.walker));
        }
    }
    for (int ch = 0; ch < kChannels; ++ch)
        if (g_dma.pending[ch].active && deliver(ch)) d = min_u32(d, g_dma.pending[ch].countdown);
    // A source-profile row may complete, and interrupt, at any coming 128-cycle edge.
    if (!internal && (g_dma.dicr & 0x800000u) && (dma_source_transfer_active_mask() & (g_dma.dicr >> 16) & 0x7Fu))
        d = min_u32(d, 128u - static_cast<uint32_t>(psx_get_cycle_count() & 127u));
    return d;
}

// Save section layout.
constexpr uint32_t kBaseBytes = 271;
constexpr uint32_t kMdecTailBytes = 56;
constexpr uint32_t kSourceTailBytes = kSdb1Bytes;

// The tail also exists when the source GPU alone is active, so size, write and read must all ask
// this same question.
bool source_tail_present() { return g_dma.source_model || psx::source_gpu_runtime_on(); }

// Lays out the save section byte by byte in little-endian order. With a null p it only counts, and
// n still ends at the full length.
struct Writer {
    uint8_t* p;
    uint32_t n = 0;
    void u8(uint8_t v) {
        if (p) p[n] = v;
        n += 1;
    }
    void u32(uint32_t v) {
        if (p) psx::le::put32(p + n, v);
        n += 4;
    }
    void bytes(const char* s, uint32_t len) {
        for (uint32_t i = 0; i < len; ++i) u8(s ? (uint8_t)s[i] : 0);
    }
};

// Has no bounds check of its own: the size must have been verified before anything is parsed.
struct Reader {
    const uint8_t* p;
    uint32_t n = 0;
    uint8_t u8() { return p[n++]; }
    uint32_t u32() {
        const uint32_t v = psx::le::get32(p + n);
        n += 4;
        return v;
    }
};

// 18 bytes a record. read_async has to take the fields in the same order, as nothing in the data
// names them.
void write_async(Writer& w, const AsyncRecord& r) {
    w.u8(r.active);
    w.u8(r.started);
    w.u32(r.total);
    w.u32(r.remaining);
    w.u32(r.credit);
    w.u32(r.start);
}
AsyncRecord read_async(Reader& r) {
    AsyncRecord a;
    a.active = r.u8();
    a.started = r.u8();
    a.total = r.u32();
    a.remaining = r.u32();
    a.credit = r.u32();
    a.start = r.u32();
    return a;
}
// The order is the save format, shared with read_walker: a field added or moved on one side shifts
// everything after it.
void write_walker(Writer& w, const DmaGpuLlWalker& k) {
    w.u8(k.active);
    w.u8(k.phase);
    w.u8(k.emit);
    w.u8(k.error);
    for (uint32_t v : {k.start, k.current, k.next, k.count, k.index, k.countdown, k.headers, k.budget, k.steps})
        w.u32(v);
    w.u32((uint32_t)k.rank);
}
DmaGpuLlWalker read_walker(Reader& r) {
    DmaGpuLlWalker k = {};
    k.active = r.u8();
    k.phase = r.u8();
    k.emit = r.u8();
    k.error = r.u8();
    k.start = r.u32();
    k.current = r.u32();
    k.next = r.u32();
    k.count = r.u32();
    k.index = r.u32();
    k.countdown = r.u32();
    k.headers = r.u32();
    k.budget = r.u32();
    k.steps = r.u32();
    k.rank = (int32_t)r.u32();
    return k;
}

struct Loaded {
    Channel ch[kChannels];
    uint32_t dpcr, dicr;
    AsyncRecord async[kAsyncRecords];
    DmaGpuLlWalker walker;
    PendingComplete pending[kChannels];
};

// Reads the base section into a separate struct and leaves g_dma untouched, so a section can be
// refused without harm.
Loaded parse(const uint8_t* buffer) {
    Reader r{buffer};
    Loaded s = {};
    for (auto& c : s.ch) {
        c.madr = r.u32();
        c.bcr = r.u32();
        c.chcr = r.u32();
    }
    s.dpcr = r.u32();
    s.dicr = r.u32();
    for (auto& a : s.async) a = read_async(r);
    s.walker = read_walker(r);
    for (auto& p : s.pending) {
        p.active = r.u8();
        p.words = r.u32();
        p.countdown = r.u32();
    }
    return s;
}

// Checks the optional tails in the order they are written, MDEC first. The false argument asks for
// the check alone; dma_snapshot_read later passes true.
bool tails_valid(const uint8_t* tail, uint32_t len) {
    uint32_t off = 0;
    if (g_dma.mdec_model) {
        if (len < off + kMdecTailBytes || !mdec_rows_tail_read(tail + off, g_dma.ch, false)) return false;
        off += kMdecTailBytes;
    }
    if (source_tail_present()) {
        const uint8_t* smd1 = g_dma.mdec_model ? tail : nullptr;
        if (len < off + kSourceTailBytes || !dsm_tail_read(tail + off, smd1, false)) return false;
        off += kSourceTailBytes;
    }
    // The tails must fill the rest exactly; surplus bytes are refused as well.
    return off == len;
}

// Range checks on a parsed section, asked when a model is on: flags are 0 or 1, no record has more
// words left than its total, and the walker's index stays within its count.
bool models_accept(const Loaded& s) {
    for (const auto& a : s.async)
        if (a.active > 1 || a.started > 1 || a.remaining > a.total) return false;
    const DmaGpuLlWalker& k = s.walker;
    if (k.active > 1 || k.emit > 1 || k.error > 1 || k.phase > 3 || k.index > k.count || k.count >= 256) return false;
    // Phases 1 and 3 wait at most one cycle; the others hold no countdown.
    const uint32_t countdown_cap = (k.phase == 1 || k.phase == 3) ? 1u : 0u;
    if (k.countdown > countdown_cap) return false;
    for (const auto& p : s.pending)
        if (p.active > 1) return false;
    // Under the MDEC model those channels run as rows, so an active plain record contradicts the
    // model.
    if (g_dma.mdec_model && (s.async[kAsyncMdecIn].active || s.async[kAsyncMdecOut].active)) return false;
    return true;
}

} // namespace

uint64_t channel_word_count(int ch) { return word_count(ch); }
void cd_record_start(uint32_t words) { start_async_cdrom(words); }
void cd_record_finish(uint32_t next) { finish_async_cdrom(next); }
void cd_record_cancel() {
    const AsyncRecord& r = g_dma.async[kAsyncCdrom];
    // The history is closed with the words moved so far, which requires the record before it is
    // wiped.
    if (r.active) cd_history_close(g_dma.ch[kCdrom].madr, r.total - r.remaining, false);
    g_dma.async[kAsyncCdrom] = {};
}

// Common end of a transfer: takes the busy bits out of CHCR, sets the channel's flag in DICR and
// raises the interrupt if that creates a request.
void complete_transfer(int ch) {
    Channel& c = g_dma.ch[ch];
    const uint32_t before = dicr_read();
    const uint32_t istat_before = i_stat;
    c.chcr &= kChcrDoneMask;
    const bool enabled = (g_dma.dicr >> (16 + ch)) & 1u;
    // Without a model the flag also needs the master enable in bit 23; with one, the channel's own
    // enable is enough.
    if (enabled && (any_model() || (g_dma.dicr & 0x800000u))) g_dma.dicr |= 1u << (24 + ch);
    // Flags added while a request already stands raise no second interrupt.
    if (!dicr_irq(before) && dicr_irq(g_dma.dicr)) psx_irq_raise(3, (g_dma.dicr >> 24) & 0x7Fu);
    trace(kTraceComplete, (uint32_t)ch, 0, 0, 0, 0, before, dicr_read(), istat_before, i_stat);
    psx::machine_debug_seams.event_ring_record_aux(6, (uint8_t)ch, c.chcr);
    psx::machine_debug_seams.event_ring_record_aux(10, (uint8_t)(ch + 1), c.chcr);
}

} // namespace psx::dma

using namespace psx::dma;

void psx::dma_select_models_for_tests(bool mdec_reference, bool source_profile) {
    dma_select_source_models_for_tests(mdec_reference, source_profile ? 0x1Eu : 0u);
}

void psx::dma_select_source_models_for_tests(bool mdec_reference, uint32_t flags) {
    // The forced choice is stored in g_dma fields that dma_init reads but does not clear, so it
    // also holds for later resets.
    g_dma.force_mdec_model = mdec_reference;
    g_dma.force_source_flags = flags;
    g_dma.force_source_model = flags != 0;
    dma_init();
}

extern "C" {

uint32_t dma_cpu_read_penalty = 0;
uint32_t g_dma_cpu_read_wait = 0;

void dma_init(void) {
    // The models are chosen before anything is reset, because the DPCR value below depends on
    // them.
    g_dma.mdec_model = (psx::machine_devices_seams.mdec_source_active() || g_dma.force_mdec_model) ? 1 : 0;
    const uint32_t flags = g_dma.force_source_model ? g_dma.force_source_flags : dsm_select_from_environment();
    g_dma.source_model = flags ? 1 : 0;
    dsm_init(flags);
    std::memset(g_dma.ch, 0, sizeof g_dma.ch);
    std::memset(g_dma.async, 0, sizeof g_dma.async);
    std::memset(g_dma.pending, 0, sizeof g_dma.pending);
    std::memset(g_dma.start_pc, 0, sizeof g_dma.start_pc);
    ll_reset();
    mdec_rows_reset();
    // Without a model DPCR starts at 0x07654321; a model starts from 0 and waits for the guest to
    // set it.
    g_dma.dpcr = any_model() ? 0u : 0x07654321u;
    g_dma.dicr = 0;
    dma_cpu_read_penalty = 0;
    g_dma_cpu_read_wait = 0;
    psx_load_gate_set(PSX_LOAD_GATE_DMA_READ_WAIT, 0);
    diag_reset();
}

uint32_t dma_read(uint32_t addr) {
    const uint32_t p = addr & 0x1FFFFFFFu;
    if (p >= kBase && p < kDpcr && !(p & 3u)) {
        // Channels lie 16 bytes apart, with four words each. 0x1F8010A8 is 0x28 past the base, so
        // channel 2, and its word index 2 selects CHCR.
        const int ch = (int)((p - kBase) >> 4);
        switch ((p >> 2) & 3u) {
            case 0: return g_dma.ch[ch].madr;
            case 1: return g_dma.ch[ch].bcr;
            case 2:
                if (ch == kGpu) ll_note_chcr2_read();
                return g_dma.ch[ch].chcr;
            // The fourth word mirrors CHCR under the source model and otherwise reads 0; it is not
            // counted as an open-bus read.
            default: return g_dma.source_model ? g_dma.ch[ch].chcr : 0;
        }
    }
    if (p == kDpcr) return g_dma.dpcr;
    if (p == kDicr) return dicr_read();
    ++g_io_openbus_reads;
    return 0;
}

void dma_write(uint32_t addr, uint32_t value) { dma_write_masked(addr, value, 0xFFFFFFFFu); }

// lanes has ones in the bits the access really writes; the others keep their old value.
// dsm_write_begin and dsm_write_end bracket the whole write, and the result of the first must
// reach the second.
void dma_write_masked(uint32_t addr, uint32_t value, uint32_t lanes) {
    const uint32_t p = addr & 0x1FFFFFFFu;
    const bool served = dsm_write_begin();
    if (p >= kBase && p < kDpcr && !(p & 3u)) {
        const int ch = (int)((p - kBase) >> 4);
        Channel& c = g_dma.ch[ch];
        switch ((p >> 2) & 3u) {
            case 0:
                c.madr = (c.madr & ~lanes) | (value & lanes);
                // The source model keeps 24 address bits; otherwise all 32 are stored and masked
                // on use.
                if (g_dma.source_model) c.madr &= 0xFFFFFFu;
                break;
            case 1: c.bcr = (c.bcr & ~lanes) | (value & lanes); break;
            case 2: write_chcr(ch, value, lanes); break;
            default:
                if (g_dma.source_model) write_chcr(ch, value, lanes);
                break;
        }
    } else if (p == kDpcr) {
        g_dma.dpcr = (g_dma.dpcr & ~lanes) | (value & lanes);
    } else if (p == kDicr) {
        write_dicr(value, lanes);
    } else {
        ++g_io_openbus_writes;
    }
    dsm_write_end(served);
}

} // extern "C"

namespace {

// Out of line: the common step, with nothing under way, then needs no frame of its own.
[[gnu::noinline]] void advance_under_way(uint32_t cycles) {
    advance_mdec_channel(kMdecIn, cycles);
    advance_mdec_channel(kMdecOut, cycles);
    advance_gpu_linked_list(cycles);
    advance_gpu_block(cycles);
    advance_cdrom(cycles);
    advance_pending(cycles);
}

} // namespace

extern "C" {

void dma_advance(uint32_t cycles) {
    if (!cycles) return;
    // Served before the idle test, since the source model may have edges due while no plain record
    // is active.
    dsm_service_edges(psx_get_cycle_count());
    if (!nothing_under_way()) advance_under_way(cycles);
    // Outside any ExecScope no channel is current, which 0xFFFFFFFF stands for.
    if (!g_dma_exec_depth) g_dma_cur_ch = 0xFFFFFFFFu;
}

uint32_t dma_cycles_to_internal_event(void) {
    // Checked here as well as in distance: that call's frame costs more than the check.
    const uint32_t d = nothing_under_way() ? kNone : distance(0);
    return min_u32(d, dsm_cycles_to_edge(psx_get_cycle_count()));
}
// Bit 3 of the interrupt mask belongs to DMA; while it is clear, no distance is worth computing.
uint32_t dma_cycles_to_irq(uint32_t i_mask_value) { return (i_mask_value & 8u) ? distance(1) : kNone; }
uint32_t dma_cycles_to_deliverable_irq(uint32_t i_mask_value) { return (i_mask_value & 8u) ? distance(2) : kNone; }

uint32_t dma_get_dpcr(void) { return g_dma.dpcr; }
uint32_t dma_get_dicr(void) { return dicr_read(); }
uint32_t dma_channels_busy_mask(void) {
    uint32_t m = 0;
    for (int ch = 0; ch < kChannels; ++ch)
        if (g_dma.ch[ch].chcr & kChcrStart) m |= 1u << ch;
    return m;
}
int dma_gpu_linked_list_active(void) { return g_dma.walker.active ? 1 : 0; }
int dma_cdrom_transfer_active(void) {
    const uint32_t chcr = g_dma.ch[kCdrom].chcr;
    return g_dma.async[kAsyncCdrom].active && (chcr & kChcrStart) && dpcr_enabled(kCdrom) && !from_ram(chcr);
}

// Writes host data into RAM as if the CD channel had delivered it, with the same capture, log and
// code marking. Returns 0 for misaligned or missing data or a range beyond RAM, and 1 for an empty
// write, which changes nothing.
int dma_host_cdrom_write(uint32_t address, const void* data, uint32_t length, int32_t lba) {
    if ((address & 3u) || (length & 3u) || (!data && length)) return 0;
    const uint32_t pos = ram_addr(address);
    // Compares by subtraction, because pos + length could wrap around 32 bits.
    if (pos >= g_psx_ram_size || g_psx_ram_size - pos < length) return 0;
    if (!length) return 1;
    // Restored at the end, so the guest finds its BCR unchanged.
    const uint32_t saved_bcr = g_dma.ch[kCdrom].bcr;
    {
        ExecScope scope(kCdrom);
        g_dma_cur_bcr = length / 4u;
        const bool excluded = capture_excluded(pos);
        // The capture is told before the bytes change and again after, the second time with the
        // new contents.
        if (!excluded) psx::machine_codegen_seams.overlay_capture_before_dma(pos, length);
        const uint8_t* src = static_cast<const uint8_t*>(data);
        for (uint32_t off = 0; off < length; off += 4) {
            uint32_t w;
            std::memcpy(&w, src + off, 4);
            g_dma_cur_madr = pos + off;
            // Goes through the bus write instead of storing into RAM directly, with the DMA gate
            // held by the scope.
            psx_write_word(pos + off, w);
        }
        dirty_ram_mark_executable_range(pos, length);
        if (!excluded) {
            cd_log_append(lba, pos, length);
            psx::machine_codegen_seams.overlay_capture_on_dma(pos, length, g_psx_ram + pos);
        }
    }
    g_dma.ch[kCdrom].bcr = saved_bcr;
    return 1;
}

// The base of 271 bytes is 7 channels * 12 + 8 for DPCR and DICR + 4 records * 18 + 44 for the
// walker + 7 completions * 9. The tails depend on the active models, so a section fits only a
// matching setup.
uint32_t dma_snapshot_bytes(void) {
    return kBaseBytes + (g_dma.mdec_model ? kMdecTailBytes : 0u) + (source_tail_present() ? kSourceTailBytes : 0u);
}

void dma_snapshot_write(uint8_t* buffer) {
    Writer w{buffer};
    for (const auto& c : g_dma.ch) {
        w.u32(c.madr);
        w.u32(c.bcr);
        w.u32(c.chcr);
    }
    w.u32(g_dma.dpcr);
    w.u32(g_dma.dicr);
    for (const auto& a : g_dma.async) write_async(w, a);
    write_walker(w, g_dma.walker);
    for (const auto& p : g_dma.pending) {
        w.u8(p.active);
        w.u32(p.words);
        w.u32(p.countdown);
    }
    if (g_dma.mdec_model) {
        // A null buffer gets no tail, but its length is still counted.
        if (buffer) mdec_rows_tail_write(buffer + w.n);
        w.n += kMdecTailBytes;
    }
    if (source_tail_present()) {
        if (buffer) dsm_tail_write(buffer + w.n);
        w.n += kSourceTailBytes;
    }
}

// Changes nothing: size first, then the tails, then the models' range checks on the base. Without
// a model the base values are taken as they are, and the transfer code masks addresses on use.
int dma_snapshot_validate(const uint8_t* buffer, uint32_t size) {
    if (!buffer || size != dma_snapshot_bytes()) return 0;
    if (!tails_valid(buffer + kBaseBytes, size - kBaseBytes)) return 0;
    if (any_model() && !models_accept(parse(buffer))) return 0;
    return 1;
}

int dma_snapshot_read(const uint8_t* buffer, uint32_t size) {
    // Nothing in g_dma is written until the whole section has passed, so a refused one leaves the
    // running state intact.
    if (!dma_snapshot_validate(buffer, size)) return 0;
    const Loaded s = parse(buffer);
    // Taken before the walker is replaced, so a list the GPU side still has open can be closed
    // below.
    const bool was_walking = g_dma.walker.active;
    std::memcpy(g_dma.ch, s.ch, sizeof g_dma.ch);
    g_dma.dpcr = s.dpcr;
    // Drops bit 31 from a loaded value, keeping it out of the stored word as write_dicr does.
    g_dma.dicr = s.dicr & 0x7FFFFFFFu;
    std::memcpy(g_dma.async, s.async, sizeof g_dma.async);
    g_dma.walker = s.walker;
    std::memcpy(g_dma.pending, s.pending, sizeof g_dma.pending);
    // With both tails present, dsm_tail_read receives the MDEC tail as well, so it must not also
    // be read on its own.
    if (source_tail_present())
        dsm_tail_read(buffer + kBaseBytes + (g_dma.mdec_model ? kMdecTailBytes : 0u),
                      g_dma.mdec_model ? buffer + kBaseBytes : nullptr, true);
    else if (g_dma.mdec_model)
        mdec_rows_tail_read(buffer + kBaseBytes, g_dma.ch, true);
    // The old list is closed before the loaded one is opened, then prepared from its start and
    // given back its saved rank.
    if (was_walking) g_ports.gpu.ws_end_linked_list();
    if (g_dma.walker.active) {
        g_ports.gpu.ws_begin_linked_list();
        g_ports.gpu.ws_prepass_linked_list(g_dma.walker.start);
        g_ports.gpu.ws_restore_linked_list_rank(g_dma.walker.rank);
    }
    return 1;
}

} // extern "C"

namespace {

// The controller's register window (0x1F801080-0x1F8010FF): narrow accesses read and
// write their lanes of the word register.
uint32_t window_read16(uint32_t p) { return (dma_read(p & 0x1F8010FCu) >> ((p & 2u) * 8u)) & 0xFFFFu; }
// A byte read at 0x1F8010F6 fetches the word at 0x1F8010F4 and shifts it by 16.
uint32_t window_read8(uint32_t p) { return (dma_read(p & 0x1F8010FCu) >> ((p & 3u) * 8u)) & 0xFFu; }
// The value and its lanes are shifted alike: 0x0100 written to 0x1F8010AA becomes 0x01000000 with
// lanes 0xFFFF0000.
void window_write16(uint32_t p, uint32_t v) {
    const uint32_t s = (p & 2u) * 8u;
    dma_write_masked(p & 0x1F8010FCu, v << s, 0xFFFFu << s);
}
void window_write8(uint32_t p, uint32_t v) {
    const uint32_t s = (p & 3u) * 8u;
    dma_write_masked(p & 0x1F8010FCu, v << s, 0xFFu << s);
}
// Reading an address, count, control or DPCR word changes nothing, apart from channel 2's
// control, which the linked-list walker notes.
bool read_keeps_events(uint32_t p) {
    // Rounded down to its word first, so narrow reads get the same answer. DICR lies outside both
    // tests and yields false.
    p &= 0x1F8010FCu;
    if (p == kDpcr) return true;
    return p >= kBase && p < kDpcr && (p - kBase) != 16u * kGpu + 8u;
}
const psx::IoPort kWindow{"DMA",    0x1F801080u,   0x1F8010FFu,    window_read8, window_read16,
                          dma_read, window_write8, window_write16, dma_write,    nullptr, read_keeps_events};
// Attached by static initialisation, so the register window and the clock slot below are set up
// without a call from elsewhere.
[[maybe_unused]] const bool s_window_attached = psx::io_attach(kWindow);
[[maybe_unused]] const psx::ClockUnit s_replaced_unit =
    psx::clock_attach(psx::ClockSlot::Dma, {dma_advance, dma_cycles_to_internal_event, nullptr});

} // namespace
