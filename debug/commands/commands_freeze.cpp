// The freeze check, the capture-freeze marker, interrupt and DMA-hold statistics and the
// machine core's fixed diagnostic rings. They only read: a stalled run can be looked at
// without being disturbed.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/server/reply_text.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_trace.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/dma/dma_gpu_walker.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/precise_slice.h"
#include "machine/memory/bus.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"

using psx::debug::append_fmt;
using psx::debug::json_get_int;
using psx::debug::send_error;

namespace {

using ull = unsigned long long;

// Marker set and read by handle_capture_freeze alone. 0 means no marker, which is why the frozen
// test there also asks for a value of at least 1.
uint32_t s_capture_freeze_frame = 0;

// count by the rings' rule: absent -> fallback, below 2 -> 1, above cap -> cap.
uint64_t ring_count(const char* line, long long fallback, long long cap) {
    // Values below 2, zero and negative counts included, become 1, so a caller gets at least one
    // entry whenever the ring holds one. The lower bound is applied before the cap and before the
    // cast, so the unsigned result cannot come from a negative number.
    long long n = json_get_int(line, "count", fallback);
    if (n < 2) n = 1;
    if (n > cap) n = cap;
    return static_cast<uint64_t>(n);
}

// A reply area allocated per request, as a string with reserved room: "oom" when the
// room cannot be had.
struct Walk {
    // Sequence numbers rather than slots: first is the oldest entry to show, total is one past the
    // newest, and n is total minus first. Callers turn a sequence number into a slot by taking it
    // modulo the ring size.
    uint64_t total, first, n;
};
// Picks the newest n entries of a ring whose counter keeps growing past its size. With total 1000,
// wanted 128 and capacity 256 it returns first 872 and n 128; with total 5 and wanted 128 it
// returns first 0 and n 5. A total of 0 gives an empty walk.
Walk walk_last(uint64_t total, uint64_t wanted, uint64_t capacity) {
    uint64_t n = wanted < total ? wanted : total;
    // Older entries have been overwritten by this point, so going further back than the capacity
    // would show newer records under old numbers.
    if (n > capacity) n = capacity;
    return {total, total - n, n};
}

// Both bounds are inclusive and a negative bound is no bound, which matches the -1 the handlers
// use for a missing frame_lo or frame_hi. With lo 100 and hi 200, frames 100 and 200 are kept and
// 99 and 201 are dropped.
bool frame_kept(uint32_t frame, long long lo, long long hi) {
    // The bound is known to be non-negative before the cast, so the unsigned comparison cannot
    // turn -1 into a huge limit.
    if (lo >= 0 && frame < static_cast<unsigned long long>(lo)) return false;
    if (hi >= 0 && frame > static_cast<unsigned long long>(hi)) return false;
    return true;
}

} // namespace

// Gathers one snapshot from the exception counters, the serial port and the machine globals, then
// builds a single JSON line in three appended pieces. The format strings and their argument lists
// are matched by position, so a new field has to be added to both at the same place.
void handle_freeze_check(int id, const char* line) {
    // The window is held to 1..65536 and echoed in the reply; it does not narrow any of the
    // figures reported here.
    long long window = json_get_int(line, "window", 256);
    if (window < 1) window = 1;
    if (window > 65536) window = 65536;
    uint64_t total_checks = 0, exc_entries = 0, reentry_blocks = 0, cooldown = 0;
    uint32_t dispatches = 0;
    int in_exception = 0;
    psx_get_freeze_diag(&total_checks, &dispatches, &in_exception, &cooldown, &exc_entries, &reentry_blocks);
    int32_t irq_pending = 0, irq_countdown = 0, card_busy = 0;
    uint32_t sio_stat = 0, sio_ctrl = 0;
    sio_get_freeze_diag(&irq_pending, &irq_countdown, &sio_stat, &sio_ctrl, &card_busy);
    const SioIrqRecord* irq_ring = nullptr;
    uint32_t irq_index = 0;
    const uint32_t sio_irq_total = sio_get_irq_ring(&irq_ring, &irq_index);

    // Static, so the 8 KB stay off the stack, and each request overwrites the text of the one
    // before it.
    static char area[8192];
    int n = std::snprintf(
        area, sizeof area,
        "{\"id\":%d,\"ok\":true,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"total_checks\":%llu,"
        "\"dispatch_count\":%u,\"in_exception\":%d,\"post_exception_cooldown\":%d,\"exception_entries\":%llu,"
        "\"exception_reentry_blocks\":%llu,\"sio_irq_pending\":%d,\"sio_irq_countdown\":%d,\"sio_stat\":\"0x%04X\","
        "\"sio_ctrl\":\"0x%04X\",\"sio_card_active\":%d,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\","
        "\"async_rfe_resume_pc\":\"0x%08X\",\"dirty_safe_resume_pc\":\"0x%08X\",\"async_rfe_set\":\"0x%08llX\","
        "\"async_rfe_fire\":\"0x%08llX\",\"reach_dirty\":\"0x%08llX\",\"reach_traps\":\"0x%08llX\","
        "\"reach_async\":\"0x%08llX\",",
        id, g_debug_current_func_addr, g_debug_last_store_pc, ull(total_checks), dispatches, in_exception,
        static_cast<int>(cooldown), ull(exc_entries), ull(reentry_blocks), irq_pending, irq_countdown,
        sio_stat & 0xFFFFu, sio_ctrl & 0xFFFFu, card_busy, i_stat, i_mask, g_async_rfe_resume_pc,
        g_dirty_safe_resume_pc, ull(g_async_rfe_set_count), ull(g_async_rfe_fire_count),
        ull(g_sentinel_reach_dirty), ull(g_sentinel_reach_traps), ull(g_sentinel_reach_async));
    // Starts writing at the terminator of the first piece, which ended in a comma. Several members
    // here are literals and do not follow the run: fn_entry_total, paused, step_count, run_to,
    // client_connected, recent_total and the two recent_func bounds are 0 in each reply.
    n += std::snprintf(
        area + n, sizeof area - static_cast<size_t>(n),
        "\"dirty_ram_blocks\":%llu,\"dirty_ram_insns\":%llu,\"dirty_ram_aborts\":%llu,\"dirty_ram_guard_yields\":%llu,"
        "\"slice_fired\":%llu,\"slice_irq_taken\":%llu,\"slice_block\":\"0x%08X\",\"slice_first_pc\":\"0x%08X\","
        "\"slice_first_insn\":\"0x%08X\",\"slice_committed\":\"0x%08X\",\"slice_istat\":\"0x%08X\","
        "\"slice_imask\":\"0x%08X\",\"slice_sr\":\"0x%08X\",\"slice_entry_deliverable\":\"0x%08X\","
        "\"fn_entry_total\":0,\"sio_irq_total\":%u,\"sio_byte_seq\":%u,\"mc_max_state\":%d,\"mc_aborts\":%u,"
        "\"mc_read_done\":%u,\"tx_writes\":%d,\"psx_cycle_count\":%llu,\"frame_count\":%llu,"
        "\"paused\":0,\"step_count\":0,\"run_to\":0,\"client_connected\":0,\"window\":%lld,"
        "\"recent_func_min\":\"0x%08X\",\"recent_func_max\":\"0x%08X\",\"recent_total\":0,",
        ull(g_dirty_ram_blocks_run), ull(g_dirty_ram_insns_run), ull(g_dirty_ram_aborts),
        ull(g_dirty_ram_guard_yields), ull(g_slice_fired), ull(g_slice_irq_taken), g_slice_last_block,
        g_slice_last_first_pc, g_slice_last_first_insn, g_slice_last_committed, g_slice_last_istat,
        g_slice_last_imask, g_slice_last_sr, g_slice_entry_deliverable, sio_irq_total, sio_get_seq(),
        static_cast<int>(sio_get_mc_max_state()), sio_get_mc_abort_count(), sio_get_mc_read_done(),
        static_cast<int>(sio_get_tx_writes()), ull(psx_get_cycle_count()), ull(s_frame_count), window, 0u, 0u);
    // The last piece carries the closing brace of the whole object; hist is a fixed empty array.
    n += std::snprintf(area + n, sizeof area - static_cast<size_t>(n),
                       "\"pczero_count\":\"0x%08llX\",\"pczero_addr\":\"0x%08X\",\"pczero_ra\":\"0x%08X\","
                       "\"pczero_in_exc\":\"0x%08X\",\"pczero_async_rfe\":\"0x%08X\","
                       "\"pczero_dirty_safe\":\"0x%08X\","
                       "\"nestgate_depth\":%llu,\"nestgate_rfepend\":%llu,\"nestgate_escreason\":%llu,"
                       "\"nestgate_iec\":%llu,\"hist\":[]}",
                       ull(g_pczero_count), g_pczero_addr, g_pczero_ra, g_pczero_in_exc, g_pczero_async_rfe,
                       g_pczero_dirty_safe, ull(g_nestgate_depth), ull(g_nestgate_rfepend),
                       ull(g_nestgate_escreason), ull(g_nestgate_iec));
    debug_server_send_line(area);
}

// Sets or queries the marker and reports whether the frame counter has reached it. Nothing is
// stopped here: frozen is worked out for the reply from the two numbers.
void handle_capture_freeze(int id, const char* line) {
    const long long frame = json_get_int(line, "frame", -1);
    // A missing or negative frame leaves the marker as it was, which makes the command a plain
    // query. Frame 0 clears it.
    if (frame >= 0) s_capture_freeze_frame = static_cast<uint32_t>(frame);
    const uint32_t current = static_cast<uint32_t>(s_frame_count);
    // With the marker at 500, frame 499 answers 0 and frame 500 and later answer 1.
    const int frozen = s_capture_freeze_frame >= 1 && s_capture_freeze_frame <= current ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_frame\":%u,\"cur_frame\":%u,\"frozen\":%d}", id,
                          s_capture_freeze_frame, current, frozen);
}

void handle_irq_exc_stats(int id, const char*) {
    // The position in this list is the index into g_exc_src_deliveries and g_exc_src_cycles, so
    // names cannot be reordered on their own. The first eleven follow the PlayStation's interrupt
    // bits 0 to 10; the twelfth slot is labelled sw.
    static const char* const kSources[12] = {"vblank", "gpu",  "cdrom", "dma",  "tmr0",     "tmr1",
                                             "tmr2",   "sio0", "sio1",  "spu",  "lightpen", "sw"};
    char area[2048];
    int n = std::snprintf(area, sizeof area,
                          "{\"id\":%d,\"ok\":true,\"cycle\":%llu,\"frame\":%llu,\"deliveries\":%llu,\"exits\":%llu,"
                          "\"exc_cycles\":%llu,\"src\":{",
                          id, ull(psx_get_cycle_count()), ull(s_frame_count), ull(g_irqctx_seq),
                          ull(g_exc_exits_total), ull(g_exc_cycles_total));
    // snprintf returns the length it wanted, which can exceed the room left. Testing n before each
    // append keeps area + n inside the buffer and keeps the unsigned subtraction from wrapping
    // round.
    for (int i = 0; i < 12 && n > 0 && static_cast<size_t>(n) < sizeof area; ++i)
        n += std::snprintf(area + n, sizeof area - static_cast<size_t>(n), "%s\"%s\":{\"n\":%llu,\"cyc\":%llu}",
                           i ? "," : "", kSources[i], ull(g_exc_src_deliveries[i]), ull(g_exc_src_cycles[i]));
    // Closes the src object and then the reply itself.
    if (n > 0 && static_cast<size_t>(n) < sizeof area) std::snprintf(area + n, sizeof area - static_cast<size_t>(n), "}}");
    debug_server_send_line(area);
}

// Fetches the totals and ignores the ring pointer that the same call returns; handle_dma_hold_ring
// uses both. The reply's words member is filled from steps and its steps member from passes, and
// the ring's entries follow the same mapping.
void handle_dma_hold_stats(int id, const char*) {
    DmaGpuHoldTotals t{};
    dma_debug_get_gpu_hold(&t);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"count\":%llu,\"held_cycles\":%llu,\"host_us\":%llu,"
                          "\"words\":%llu,\"steps\":%llu,\"exc_count\":%llu,\"exc_held_cycles\":%llu,"
                          "\"exc_host_us\":%llu}",
                          id, ull(s_frame_count), ull(t.holds), ull(t.cycles), ull(t.wall_us), ull(t.steps),
                          ull(t.passes), ull(t.exception_holds), ull(t.exception_cycles), ull(t.exception_us));
}

// Lists the last 32 watched stores, oldest first, with the DMA state recorded beside each one.
void handle_d44_ring(int id, const char*) {
    std::string out;
    out.reserve(8192);
    // The ring has 32 slots, so request size and capacity are the same number. After 100 stores
    // the walk runs from sequence 68 to 99.
    const Walk w = walk_last(g_d44_seq, 32, 32);
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(w.total));
    bool first = true;
    for (uint64_t k = w.first; k < w.total && out.size() < 7936; ++k) {
        const PsxStoreWatchEntry& e = g_d44_ring[k % 32];
        append_fmt(out,
                   "%s{\"seq\":%llu,\"frame\":%u,\"old\":%u,\"new\":%u,\"store_pc\":\"0x%08X\",\"dma_depth\":%d,"
                   "\"dma_ch\":%d,\"dma_madr\":\"0x%08X\",\"dma_bcr\":\"0x%08X\"}",
                   first ? "" : ",", ull(e.seq), e.frame, e.old_value, e.new_value, e.store_pc,
                   static_cast<int32_t>(e.dma_depth), static_cast<int32_t>(e.dma_channel), e.dma_madr, e.dma_bcr);
        first = false;
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Lists interrupt contexts oldest first, optionally limited to a frame range.
void handle_irqctx_ring(int id, const char* line) {
    const long long lo = json_get_int(line, "frame_lo", -1), hi = json_get_int(line, "frame_hi", -1);
    // The count is applied before the frame filter. With 1000 records and the default 128,
    // sequences 872 to 999 are examined, so reaching an older frame takes a larger count, not just
    // a lower frame_lo.
    const Walk w = walk_last(g_irqctx_seq, ring_count(line, 128, PSX_IRQCTX_RING_SIZE), PSX_IRQCTX_RING_SIZE);
    // Allows 480 characters per examined record. The size is tested before a record is appended,
    // so the last one may run past the budget into the 512 extra characters reserved below.
    const size_t budget = 480 * w.n;
    std::string out;
    if (!psx::debug::reserve_reply(out, budget + 512)) return send_error(id, "oom");
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(w.total));
    int emitted = 0;
    for (uint64_t k = w.first; k < w.total && out.size() < budget; ++k) {
        const IrqContextRecord& r = g_irqctx_ring[k % PSX_IRQCTX_RING_SIZE];
        // Skipped records do not raise emitted, which keeps the separating comma right when the
        // first ones are filtered out.
        if (!frame_kept(r.frame, lo, hi)) continue;
        append_fmt(out,
                   "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"vblank\":%u,\"d44\":\"0x%08X\",\"cdrom_active\":%u,"
                   "\"dma_depth\":%d,\"sr\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\","
                   "\"take_pc\":\"0x%08X\",\"real_epc\":\"0x%08X\",\"exit_pc\":\"0x%08X\",\"exit_reason\":%u,"
                   "\"same_thread\":%u,\"restored\":%u,",
                   emitted ? "," : "", ull(r.seq), ull(r.entry_cycle), r.frame, r.vblank, r.title_word,
                   r.cdrom_dma_active, static_cast<int32_t>(r.dma_depth), r.sr, r.i_stat, r.i_mask, r.resume_pc,
                   r.epc, r.exit_pc, r.exit_reason, r.same_thread, r.restored);
        // Second half of the object opened by the call above, which ended in a comma; nothing may
        // leave the loop body between the two.
        append_fmt(out,
                   "\"v0_exit\":\"0x%08X\",\"v0_saved\":\"0x%08X\",\"v1_exit\":\"0x%08X\",\"v1_saved\":\"0x%08X\","
                   "\"ra_exit\":\"0x%08X\",\"ra_saved\":\"0x%08X\",\"redirects\":%u,\"entry_sp\":\"0x%08X\","
                   "\"pump_site\":%u,\"exit_cycle\":%llu}",
                   r.r2_exit, r.r2_saved, r.r3_exit, r.r3_saved, r.r31_exit, r.r31_saved, r.redispatches,
                   r.r29_entry, r.pump_site, ull(r.exit_cycle));
        ++emitted;
    }
    // emitted tells how many records passed the filter, while total counts the records ever made.
    append_fmt(out, "],\"emitted\":%d}", emitted);
    debug_server_send_line(out.c_str());
}

void handle_dma_hold_ring(int id, const char* line) {
    const long long lo = json_get_int(line, "frame_lo", -1), hi = json_get_int(line, "frame_hi", -1);
    DmaGpuHoldTotals t{};
    const DmaGpuHoldRecord* ring = dma_debug_get_gpu_hold(&t);
    // Without a ring the walk is given a total of 0, so the loop body that indexes ring is not
    // entered. The reply's total still shows t.holds.
    const Walk w = walk_last(ring ? t.holds : 0, ring_count(line, 256, DMA_GPU_HOLD_RING_SIZE), DMA_GPU_HOLD_RING_SIZE);
    const size_t budget = 260 * w.n - 4;
    std::string out;
    if (!psx::debug::reserve_reply(out, 260 * w.n + 256)) return send_error(id, "oom");
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(t.holds));
    int emitted = 0;
    for (uint64_t k = w.first; k < w.total && out.size() < budget; ++k) {
        const DmaGpuHoldRecord& r = ring[k % DMA_GPU_HOLD_RING_SIZE];
        if (!frame_kept(r.frame, lo, hi)) continue;
        append_fmt(out,
                   "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"held_cycles\":%u,\"words\":%u,\"steps\":%u,"
                   "\"host_us\":%u,\"kick_pc\":\"0x%08X\",\"madr\":\"0x%08X\",\"in_exc\":%u,\"still_active\":%u}",
                   emitted ? "," : "", ull(r.seq), ull(r.start_cycle), r.frame, r.cycles, r.steps, r.passes,
                   r.wall_us, r.last_store_pc, r.madr2_after, r.in_exception, r.walker_active);
        ++emitted;
    }
    append_fmt(out, "],\"emitted\":%d}", emitted);
    debug_server_send_line(out.c_str());
}

// Lists the newest stack-pointer domain changes, oldest first. The target member is the record's
// pc and the tcb member is its pcb_word.
void handle_sp_ring(int id, const char* line) {
    const Walk w = walk_last(g_spdom_seq, ring_count(line, 64, PSX_SPDOM_RING_SIZE), PSX_SPDOM_RING_SIZE);
    std::string out;
    if (!psx::debug::reserve_reply(out, 200 * w.n + 256)) return send_error(id, "oom");
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(w.total));
    bool first = true;
    for (uint64_t k = w.first; k < w.total && out.size() < 200 * w.n; ++k) {
        const PsxSpDomainEntry& e = g_spdom_ring[k % PSX_SPDOM_RING_SIZE];
        append_fmt(out,
                   "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"prev_sp\":\"0x%08X\",\"new_sp\":\"0x%08X\","
                   "\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"tcb\":\"0x%08X\"}",
                   first ? "" : ",", ull(e.seq), ull(e.cycle), e.frame, e.previous_sp, e.new_sp, e.pc, e.ra,
                   e.pcb_word);
        first = false;
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Lists the newest dispatches, oldest first, numbering them from the walk.
void handle_disp_ring(int id, const char* line) {
    const Walk w = walk_last(g_disp_tail_seq, ring_count(line, 64, PSX_DISP_TAIL_SIZE), PSX_DISP_TAIL_SIZE);
    std::string out;
    if (!psx::debug::reserve_reply(out, 130 * w.n + 256)) return send_error(id, "oom");
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(w.total));
    // Counts from the start of the walk, so the entry's number is w.first + i. With 1000
    // dispatches and the default count of 64, i = 0 is sequence 936, provided the ring has at
    // least 64 slots.
    for (uint64_t i = 0; i < w.n && out.size() < 130 * w.n + 56; ++i) {
        const PsxDispTailEntry& e = g_disp_tail[(w.first + i) % PSX_DISP_TAIL_SIZE];
        append_fmt(out, "%s{\"seq\":%llu,\"cycle\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\"}",
                   i ? "," : "", ull(w.first + i), ull(e.cycle), e.pc, e.ra, e.sp);
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}
