/*
 * Turns the interpreter's counters, its per-address table and the loader's miss counts into one
 * JSON object, split into before and after game entry. interp_report_input_now gathers the live
 * values into a PsxInterpReportInput, and psx_interp_report_json works from that struct alone. One
 * pass over the table yields both the totals per place and the hottest addresses, and the sections
 * are then written in a fixed order. A report that does not fit is given up whole, never returned
 * cut short.
 */
#include "debug/reports/interp_report.h"

#include <cstdio>

#include "debug/reports/report_text.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/codegen.h"

namespace {

constexpr int kHottest = 32;
// Indexed by the miss counters' column, so the order must follow the loader's numbering.
const char* const kReasons[11] = {"miss_cached",  "no_unit",   "stale_bytes", "outside_window",
                                  "device_touch", "native_off", "diff_gate",  "rank",
                                  "bad_entry",    "modified_text_backoff", "modified_text_load_bound"};
const char* const kPlaces[3] = {"kernel", "text", "overlay"};

// Compares physical addresses, so a cached and an uncached alias land in the same place. Anything
// from kernel_end up to text_floor falls through to overlay, just like addresses at or above
// overlay_floor.
int place_of(uint32_t pc, const PsxInterpReportInput& in) {
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (phys < in.kernel_end) return 0;
    if (phys >= in.text_floor && phys < in.overlay_floor) return 1;
    return 2;
}

// Ties go to the lower address, so the list does not depend on where entries sit in the table.
bool beats(const PsxDirtyPcEntry& a, const PsxDirtyPcEntry& b) {
    return a.dispatches > b.dispatches || (a.dispatches == b.dispatches && a.pc < b.pc);
}

using psx::debug::ReportText;
using ull = unsigned long long;

// The five positions carry meaning: they must match the order in which interp_report_input_now
// fills its array.
void counters(ReportText& out, const uint64_t c[5]) {
    out.fmt("{\"blocks_run\": %llu, \"insns_run\": %llu, \"aborts\": %llu, \"guard_yields\": %llu, "
            "\"native_handoffs\": %llu}",
            ull(c[0]), ull(c[1]), ull(c[2]), ull(c[3]), ull(c[4]));
}

void places(ReportText& out, const uint32_t addresses[3], const uint64_t hits[3], const uint64_t entries[3]) {
    out.put("{");
    for (int p = 0; p < 3; ++p)
        out.fmt("%s\"%s\": {\"addresses\": %u, \"hits\": %llu, \"entries\": %llu}", p ? ", " : "", kPlaces[p],
                addresses[p], ull(hits[p]), ull(entries[p]));
    out.put("}");
}

// Row 0 is printed as "above_kernel" and row 1 as "kernel"; swapping the rows would mislabel the
// counts without any error.
void misses(ReportText& out, const uint64_t m[2][11]) {
    for (int block = 0; block < 2; ++block) {
        out.fmt("%s\"%s\": {", block ? ", " : "{", block ? "kernel" : "above_kernel");
        for (int r = 0; r < 11; ++r) out.fmt("%s\"%s\": %llu", r ? ", " : "", kReasons[r], ull(m[block][r]));
        out.put("}");
    }
    out.put("}");
}

} // namespace

extern "C" {

// With a total of 500 and a preload of 120 this gives 380. Before game entry, or if the total is
// below the preload, it gives 0 rather than wrapping to a huge number.
uint64_t psx_interp_after_entry(uint64_t total, uint64_t preload, int game_started) {
    return game_started && total >= preload ? total - preload : 0;
}

const char* psx_interp_miss_reason_name(int index) {
    return index >= 0 && index < 11 ? kReasons[index] : "unknown";
}

// Returns the length written, or -1 with an empty string when there is no input or the text does
// not fit. A null buffer or a size below 1 also gives -1, with nothing written.
int psx_interp_report_json(char* buffer, int size, const PsxInterpReportInput* in) {
    if (!buffer || size < 1) return -1;
    buffer[0] = '\0';
    if (!in) return -1;
    ReportText out(buffer, static_cast<size_t>(size));

    // Holds pointers into the caller's table, not copies, so the table must stay in place until
    // the report is finished.
    const PsxDirtyPcEntry* hot[kHottest];
    int hot_n = 0;
    uint32_t counted = 0, addresses[3] = {};
    uint64_t hits[3] = {}, entries[3] = {};
    for (uint32_t i = 0; in->table && i < in->table_size; ++i) {
        const PsxDirtyPcEntry& e = in->table[i];
        // Skips empty slots, and also addresses whose counts were cleared at game entry and have
        // not run since.
        if (!e.pc || !e.dispatches) continue;
        ++counted;
        const int p = place_of(e.pc, *in);
        ++addresses[p];
        hits[p] += e.dispatches;
        entries[p] += e.distinct;
        // A full list is sorted, so an entry that does not beat the last one cannot belong in it.
        if (hot_n == kHottest && !beats(e, *hot[kHottest - 1])) continue;
        // Takes a new slot, or the last one when full, then shifts weaker entries down. With hits
        // 90, 50, 20 in the list, a 60 moves 20 and 50 down and settles second.
        int at = hot_n < kHottest ? hot_n++ : kHottest - 1;
        while (at > 0 && beats(e, *hot[at - 1])) {
            hot[at] = hot[at - 1];
            --at;
        }
        hot[at] = &e;
    }

    const PsxPcTablePreload& pre = in->preload;
    const int started = pre.game_started != 0;
    out.put("{\n");
    out.fmt("    \"text_guard\": {\"armed\": %d, \"lo\": \"0x%08X\", \"hi\": \"0x%08X\", \"foreign_pages\": %u, "
            "\"native_blocked\": %llu, \"diverged_pages\": %u, \"exact_mismatches\": %llu, \"last_mismatch\": "
            "{\"range\": \"0x%08X\", \"len\": %u, \"at\": \"0x%08X\", \"live_byte\": %u, \"image_byte\": %u}},\n",
            in->text_guard_armed ? 1 : 0, in->text_lo, in->text_hi, in->foreign_pages, ull(in->native_blocked),
            in->diverged_pages, ull(in->exact_mismatches), in->last_mismatch[0], in->last_mismatch[1],
            in->last_mismatch[2], in->last_mismatch[3], in->last_mismatch[4]);
    // The text range is taken to end where the overlays begin, so text_hi is the overlay floor.
    out.fmt("    \"ranges\": {\"kernel_end\": \"0x%08X\", \"text_lo\": \"0x%08X\", \"text_hi\": \"0x%08X\"},\n",
            in->kernel_end, in->text_floor, in->overlay_floor);
    out.put("    \"interpreter\": ");
    counters(out, in->interpreter);
    out.put(",\n    \"interpreter_after_game_entry\": ");
    uint64_t after[5];
    for (int i = 0; i < 5; ++i) after[i] = psx_interp_after_entry(in->interpreter[i], pre.interpreter[i], started);
    counters(out, after);
    out.fmt(",\n    \"per_address\": {\"table_size\": %u, \"addresses\": %u, \"by_place\": ", in->table_size, counted);
    places(out, addresses, hits, entries);
    out.fmt(", \"preload\": {\"game_started\": %d, \"frame\": %llu, \"addresses\": %u, \"by_place\": ", started,
            ull(pre.frame), pre.addresses[0] + pre.addresses[1] + pre.addresses[2]);
    places(out, pre.addresses, pre.hits, pre.entries);
    out.put(", \"interpreter\": ");
    // Until the game starts there is no finished snapshot, so everything counted so far is shown
    // as preload. The preload misses at the end follow the same rule.
    counters(out, started ? pre.interpreter : in->interpreter);
    out.fmt("}, \"hottest_max\": %d, \"hottest\": [", kHottest);
    for (int i = 0; i < hot_n; ++i) {
        const PsxDirtyPcEntry& e = *hot[i];
        out.fmt("%s\n      {\"pc\": \"0x%08X\", \"place\": \"%s\", \"hits\": %llu, \"entries\": %llu, \"insns\": %llu, "
                "\"last_caller_ra\": \"0x%08X\", \"unit_crc\": \"0x%08X\", \"unit_valid\": %u}",
                i ? "," : "", e.pc, kPlaces[place_of(e.pc, *in)], ull(e.dispatches), ull(e.distinct),
                ull(e.instructions), e.ra, e.crc, e.crc_companion);
    }
    out.put(hot_n ? "\n    ]},\n" : "]},\n");
    out.put("    \"loader_miss\": ");
    misses(out, in->loader_misses);
    uint64_t miss_after[2][11];
    for (int b = 0; b < 2; ++b)
        for (int r = 0; r < 11; ++r)
            miss_after[b][r] = psx_interp_after_entry(in->loader_misses[b][r], pre.loader_misses[b][r], started);
    out.put(",\n    \"loader_miss_after_game_entry\": ");
    misses(out, miss_after);
    out.put(",\n    \"loader_miss_preload\": ");
    misses(out, started ? pre.loader_misses : in->loader_misses);
    out.put("\n  }");
    // Text was left out, so the JSON would be broken; the caller gets an empty string instead.
    if (out.dropped) {
        buffer[0] = '\0';
        return -1;
    }
    return static_cast<int>(out.len);
}

} // extern "C"

namespace psx::debug {

// Clears the struct first, so fields with no live source stay 0. The table is referenced rather
// than copied, while the counters are taken by value.
void interp_report_input_now(PsxInterpReportInput* in) {
    *in = PsxInterpReportInput{};
    in->text_guard_armed = dirty_ram_text_image_range(&in->text_lo, &in->text_hi);
    in->foreign_pages = dirty_ram_text_foreign_pages();
    in->native_blocked = dirty_ram_text_native_blocked();
    in->diverged_pages = dirty_ram_text_diverged_pages();
    PsxTextMismatch last = {};
    dirty_ram_text_exact_mismatch_stats(&in->exact_mismatches, &last);
    in->last_mismatch[0] = last.range_start;
    in->last_mismatch[1] = last.range_length;
    in->last_mismatch[2] = last.first_address;
    in->last_mismatch[3] = last.ram_byte;
    in->last_mismatch[4] = last.image_byte;
    // The first 64 KiB of RAM count as kernel.
    in->kernel_end = 0x10000u;
    in->text_floor = g_text_image_lo;
    in->overlay_floor = g_overlay_region_floor;
    const uint64_t now[5] = {g_dirty_ram_blocks_run, g_dirty_ram_insns_run, g_dirty_ram_aborts, g_dirty_ram_guard_yields,
                             g_dirty_ram_native_handoffs};
    for (int i = 0; i < 5; ++i) in->interpreter[i] = now[i];
    in->table = g_dirty_ram_pc_table;
    // A missing table gets size 0, and the report then shows no addresses.
    in->table_size = g_dirty_ram_pc_table ? PSX_DIRTY_PC_TABLE_SIZE : 0;
    overlay_loader_get_miss_reasons(in->loader_misses[0], in->loader_misses[1]);
    // The snapshot taken at game entry, which the report subtracts from the totals gathered above.
    dirty_ram_pc_table_preload(&in->preload);
}

} // namespace psx::debug
