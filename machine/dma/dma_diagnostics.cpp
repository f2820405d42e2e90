/*
 * Keeps three fixed-size logs of DMA activity in one static state and copies live controller
 * registers out for a debugger. The trace and history writers mask a running count to find a slot,
 * so new records overwrite the oldest and readers receive the ring together with that count. A CD
 * transfer's history is built in a scratch record: cd_history_open fills the start fields,
 * cd_history_word adds data words and cd_history_close publishes the result. The last two do
 * nothing unless a record is open. Nothing here changes g_dma.
 */
#include "machine/dma/dma_diagnostics.h"

#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/core/ring_records.h"
#include "machine/dma/dma_internal.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/frontend.h"

namespace psx::dma {
namespace {

struct CdDmaLogEntry {
    uint32_t lba, address, length;
};

// The DMA trace ring, the CD transfer log and the CD word history.
struct DiagnosticsState {
    DmaTraceRecord trace[DMA_TRACE_RING_SIZE] = {};
    uint64_t trace_count = 0;
    CdDmaLogEntry cd_log[CD_DMA_LOG_SIZE] = {};
    // Being 16 bits wide, this indexes the 65,536 entries without a mask; another CD_DMA_LOG_SIZE
    // would need an explicit wrap.
    uint16_t cd_log_head = 0;
    uint32_t cd_log_total = 0;
    CdDmaHistoryRecord history[CD_DMA_HISTORY_SIZE] = {};
    uint64_t history_count = 0;
    bool history_recording = false;
    CdDmaHistoryRecord history_open = {};
};
DiagnosticsState s_diag;

} // namespace

// The DICR and interrupt-status pairs are taken from the caller, while the channel registers,
// cycle, frame and code addresses are sampled at the moment of the call.
void trace(uint32_t kind, uint32_t ch, uint32_t arg, uint32_t addr, uint32_t value, uint32_t mask, uint32_t dicr_before,
           uint32_t dicr_after, uint32_t istat_before, uint32_t istat_after) {
    // The mask works only for a power-of-two ring. With 16,384 slots, the record with seq 16384
    // goes back to slot 0.
    DmaTraceRecord& r = s_diag.trace[s_diag.trace_count & (DMA_TRACE_RING_SIZE - 1)];
    r.seq = s_diag.trace_count;
    r.cycle = psx_get_cycle_count();
    r.frame = (uint32_t)s_frame_count;
    r.kind = kind;
    r.channel = ch;
    r.arg = arg;
    r.address = addr;
    r.value = value;
    r.mask = mask;
    // A channel number past the last one is recorded as given, but its registers read as 0 instead
    // of indexing beyond g_dma.ch.
    const bool channel = ch < (uint32_t)kChannels;
    r.madr = channel ? g_dma.ch[ch].madr : 0;
    r.bcr = channel ? g_dma.ch[ch].bcr : 0;
    r.chcr = channel ? g_dma.ch[ch].chcr : 0;
    r.dpcr = g_dma.dpcr;
    r.dicr_before = dicr_before;
    r.dicr_after = dicr_after;
    r.istat_before = istat_before;
    r.istat_after = istat_after;
    r.func = g_debug_current_func_addr;
    r.last_store_pc = g_debug_last_store_pc;
    ++s_diag.trace_count;
}

void cd_log_append(int32_t lba, uint32_t address, uint32_t length) {
    // A negative sector number leaves both the log and its total unchanged.
    if (lba < 0) return;
    s_diag.cd_log[s_diag.cd_log_head] = {(uint32_t)lba, address, length};
    ++s_diag.cd_log_head; // 16-bit: wraps with the ring
    ++s_diag.cd_log_total;
}

void cd_history_open(uint32_t words) {
    CdromDebugSnapshot drive = {};
    psx::machine_devices_seams.cdrom_debug_snapshot(&drive);
    CdDmaHistoryRecord& r = s_diag.history_open;
    r = {};
    // The number is used up at opening, so a record that is never closed leaves older contents in
    // its slot. A reader can tell by comparing seq with the number it expected.
    r.seq = s_diag.history_count++;
    r.frame_start = (uint32_t)s_frame_count;
    r.start_address = g_dma.ch[kCdrom].madr & g_psx_ram_mask & 0x7FFFFCu;
    r.words_requested = words;
    r.bcr = g_dma.ch[kCdrom].bcr;
    r.chcr = g_dma.ch[kCdrom].chcr;
    r.dpcr = g_dma.dpcr;
    r.dicr_start = dicr_read();
    r.istat_start = i_stat;
    r.func = g_debug_current_func_addr;
    r.last_store_pc = g_debug_last_store_pc;
    r.delivered_lba = drive.delivered_lba;
    // Falls back to the length last delivered when the drive's FIFO is empty.
    r.sector_len = drive.fifo_count > 0 ? drive.fifo_count : drive.delivered_length;
    r.fifo_pos_start = drive.fifo_pos;
    r.mode = drive.mode;
    r.pending_start = drive.data_ready_pending;
    s_diag.history_recording = true;
}

// Keeps both ends of a transfer: the first 16 words are stored once, the last 16 slide. After 20
// words, first_words holds words 0 to 15 and last_words holds words 4 to 19.
void cd_history_word(uint32_t word) {
    if (!s_diag.history_recording) return;
    CdDmaHistoryRecord& r = s_diag.history_open;
    if (r.first_count < 16) r.first_words[r.first_count++] = word;
    if (r.last_count < 16) {
        r.last_words[r.last_count++] = word;
    } else {
        std::memmove(r.last_words, r.last_words + 1, 15 * sizeof(uint32_t));
        r.last_words[15] = word;
    }
}

void cd_history_close(uint32_t end_address, uint32_t words_moved, bool ended_at_once) {
    if (!s_diag.history_recording) return;
    CdromDebugSnapshot drive = {};
    psx::machine_devices_seams.cdrom_debug_snapshot(&drive);
    CdDmaHistoryRecord& r = s_diag.history_open;
    r.frame_end = (uint32_t)s_frame_count;
    r.end_address = end_address & g_psx_ram_mask & 0x7FFFFCu;
    r.words_moved = words_moved;
    r.dicr_end = dicr_read();
    r.istat_end = i_stat;
    r.fifo_pos_end = drive.fifo_pos;
    r.pending_end = drive.data_ready_pending;
    r.ended_at_once = ended_at_once ? 1 : 0;
    // The slot comes from the record's own seq, because history_count already moved on when the
    // record was opened.
    s_diag.history[r.seq & (CD_DMA_HISTORY_SIZE - 1)] = r;
    s_diag.history_recording = false;
}

// The CD load log is left alone, so its entries and total carry on.
void diag_reset() {
    dma_debug_clear_trace();
    dma_debug_clear_cdrom_history();
}

} // namespace psx::dma

using namespace psx::dma;

extern "C" {

// Returns how many records were written since the last clear, which can exceed the ring size.
uint64_t dma_debug_get_trace(const DmaTraceRecord** out_ptr) {
    if (out_ptr) *out_ptr = s_diag.trace;
    return s_diag.trace_count;
}

void dma_debug_clear_trace(void) { psx::clear_written_records(s_diag.trace, &s_diag.trace_count); }

uint64_t dma_debug_get_cdrom_history(const CdDmaHistoryRecord** out_ptr) {
    if (out_ptr) *out_ptr = s_diag.history;
    return s_diag.history_count;
}

void dma_debug_clear_cdrom_history(void) {
    psx::clear_written_records(s_diag.history, &s_diag.history_count);
    s_diag.history_open = {};
    // Also abandons a transfer being recorded, so its later words and its close are ignored.
    s_diag.history_recording = false;
}

uint32_t cd_dma_log_get_total(void) { return s_diag.cd_log_total; }

void cd_dma_log_get_entry(uint32_t i, uint32_t* lba, uint32_t* address, uint32_t* length) {
    // The first test keeps the subtraction from wrapping below zero. With a total of 65,537, entry
    // 0 has been overwritten and entry 1 is the oldest still kept.
    const bool kept = i < s_diag.cd_log_total && s_diag.cd_log_total - i <= CD_DMA_LOG_SIZE;
    if (!kept) {
        // Only lba signals a missing entry; address and length stay as the caller set them.
        if (lba) *lba = 0xFFFFFFFFu;
        return;
    }
    const CdDmaLogEntry& e = s_diag.cd_log[i & (CD_DMA_LOG_SIZE - 1)];
    if (lba) *lba = e.lba;
    if (address) *address = e.address;
    if (length) *length = e.length;
}

DmaDebugState* dma_debug_get_state(DmaDebugState* out) {
    if (!out) return nullptr;
    *out = {};
    out->dpcr = g_dma.dpcr;
    out->dicr = dicr_read();
    for (int ch = 0; ch < kChannels; ++ch) {
        DmaDebugChannel& c = out->ch[ch];
        c.madr = g_dma.ch[ch].madr;
        c.bcr = g_dma.ch[ch].bcr;
        c.chcr = g_dma.ch[ch].chcr;
        // Progress comes from the first source that applies: the list walker for the GPU channel,
        // then an active async record, then the pending completion.
        const AsyncRecord* rec = nullptr;
        if (ch == kMdecIn) rec = &g_dma.async[kAsyncMdecIn];
        if (ch == kMdecOut) rec = &g_dma.async[kAsyncMdecOut];
        if (ch == kCdrom) rec = &g_dma.async[kAsyncCdrom];
        const PendingComplete& p = g_dma.pending[ch];
        if (ch == kGpu && g_dma.walker.active) {
            c.busy = 1;
            // Words left in the current node, not in the whole list.
            c.progress_a = g_dma.walker.count - g_dma.walker.index;
            c.progress_b = g_dma.walker.countdown;
        } else if (rec && rec->active) {
            c.busy = 1;
            c.progress_a = rec->remaining;
            c.progress_b = rec->credit;
        } else {
            c.busy = p.active ? 1 : 0;
            c.progress_a = p.words;
            c.progress_b = p.countdown;
        }
    }
    return out;
}

} // extern "C"
