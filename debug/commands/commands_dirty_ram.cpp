// What the interpreter did with code that has no native translation: its counters and
// per-address table, the single-record logs (only the instruction log is written), the
// function-entry trace, the unknown-dispatch ring and the BIOS-call ring.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/file_replace.h"
#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/reports/crash_rings.h"
#include "debug/rings/debug_hooks.h"
#include "debug/server/debug_server.h"
#include "debug/server/output_path.h"
#include "debug/server/reply_text.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/trace/insn_log.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"

namespace {

using psx::debug::append_fmt;
using psx::debug::json_get_addr;
using psx::debug::json_get_int;
using psx::debug::send_error;
using ull = unsigned long long;

// The return value of json_get_addr decides the result, so whatever a failed parse may leave in v
// is not used; a missing or unreadable key gives the fallback.
uint32_t addr_or(const char* line, const char* key, uint32_t fallback) {
    uint32_t v = fallback;
    return json_get_addr(line, key, &v) ? v : fallback;
}

// One bit stands for one 4096-byte page, and the page count is rounded up to whole 32-bit words.
// With 2 MB of RAM that is 512 pages and 16 words; one page more would make it 17.
uint32_t bitmap_words() { return ((g_psx_ram_size / 4096) + 31) / 32; }

// The limit applies to the whole reply built so far, not to this array alone. It is tested before
// each word, so the text can pass it by one item. The closing bracket is added regardless, so a
// shortened array is still valid JSON, merely with fewer words.
void append_words(std::string& out, uint32_t (*word)(uint32_t), size_t limit) {
    out += "[";
    const uint32_t n = bitmap_words();
    for (uint32_t i = 0; i < n && out.size() < limit; ++i) append_fmt(out, "%s\"0x%08X\"", i ? "," : "", word(i));
    out += "]";
}

// Appends one complete object without a separator, so a caller that writes several must add the
// commas. The first part ends in a comma, and so does the optional part, which lets the closing
// fields follow either one.
void append_insn(std::string& out, const PsxInsnLogRecord& r, bool full) {
    append_fmt(out,
               "{\"seq\":%llu,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"next_pc\":\"0x%08X\",\"target\":\"0x%08X\","
               "\"before_s0\":\"0x%08X\",\"after_s0\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"v0\":\"0x%08X\","
               "\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\","
               "\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\",",
               static_cast<ull>(r.seq), r.pc, r.insn, r.next_pc, r.target, r.before_s0, r.after_s0, r.sp, r.ra, r.v0,
               r.v1, r.a0, r.a1, r.a2, r.a3, r.t0, r.t1, r.t2);
    if (full)
        append_fmt(out,
                   "\"at\":\"0x%08X\",\"k0\":\"0x%08X\",\"k1\":\"0x%08X\",\"current_tcb\":\"0x%08X\","
                   "\"task_ptr\":\"0x%08X\",\"task_mode\":\"0x%08X\",\"task_submode\":\"0x%08X\",",
                   r.at, r.k0, r.k1, r.current_tcb, r.task_ptr, r.task_mode, r.task_submode);
    append_fmt(out, "\"frame\":%u,\"transferred\":%u}", r.frame, static_cast<unsigned>(r.transferred));
}

// Tests whether a block of this size can be allocated and frees it at once. Nothing stays
// reserved: the handlers use the answer only to choose the "oom" reply, and their text then grows
// in a std::string.
bool work_area(size_t bytes) {
    void* p = std::malloc(bytes);
    std::free(p);
    return p != nullptr;
}

// Answers for a log that has no records: the counts are constant zeros and the requested range is
// echoed back. The area size has no effect other than deciding whether the "oom" reply is sent
// instead.
void empty_log(int id, const char* line, size_t area) {
    if (!work_area(area)) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}", id);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"target_lo\":\"0x%08X\","
        "\"target_hi\":\"0x%08X\",\"entries\":[],\"emitted\":0}",
        id, addr_or(line, "target_lo", 0), addr_or(line, "target_hi", 0xFFFFFFFFu));
}

// Writes "[" + text + "]\n" to the client's file (inside the output folder).
void dump_file(int id, const char* line, const char* fallback, const std::string& records, int count) {
    char buf[512];
    const char* name = json_get_str(line, "path", buf, sizeof buf) ? buf : fallback;
    std::filesystem::path path;
    std::string error;
    // The name is resolved before anything is written, and a refused name is answered with the
    // resolver's own error text.
    if (!psx::debug::output_path_resolve(name, &path, &error)) return send_error(id, error.c_str());
    if (!psx::atomic_write_file(path, "[" + records + "]\n", nullptr))
        return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"open failed\"}", id);
    // The reply repeats the name as the client gave it, or the fallback, rather than the resolved
    // path. The count comes from the caller and is not derived from the records text. json_quote
    // supplies the quotation marks, which is why the format has none around the file.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":%s,\"entries\":%d}", id,
                          psx::debug::json_quote(name).c_str(), count);
}

} // namespace

void handle_dirty_ram_stats(int id, const char* line) {
    // The mask drops the top three address bits, so 0x80010000 and 0xA0010000 both become
    // 0x00010000 and the segment used by the client does not matter. The upper bound is exclusive,
    // and its default becomes 0x1FFFFFFF.
    const uint32_t lo = addr_or(line, "lo", 0) & 0x1FFFFFFFu;
    const uint32_t hi = addr_or(line, "hi", 0xFFFFFFFFu) & 0x1FFFFFFFu;
    // A negative skip would otherwise come back as a negative per_pc_skipped, because that field
    // is the smaller of skip and the match count.
    long long skip = json_get_int(line, "skip", 0);
    if (skip < 0) skip = 0;
    std::string out;
    out.reserve(65536);
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"blocks_run\":%llu,\"insns_run\":%llu,\"aborts\":%llu,\"guard_yields\":%llu,"
               "\"native_handoffs\":%llu,\"dirty_bitmap\":\"0x%08X\",\"per_pc\":[",
               id, static_cast<ull>(g_dirty_ram_blocks_run), static_cast<ull>(g_dirty_ram_insns_run),
               static_cast<ull>(g_dirty_ram_aborts), static_cast<ull>(g_dirty_ram_guard_yields),
               static_cast<ull>(g_dirty_ram_native_handoffs), dirty_ram_get_bitmap_word(0));
    int matching = 0, emitted = 0;
    // The table pointer is tested in the loop condition, so without a table the list is empty
    // while the global counters are still reported.
    for (uint32_t i = 0; g_dirty_ram_pc_table && i < PSX_DIRTY_PC_TABLE_SIZE; ++i) {
        const PsxDirtyPcEntry& e = g_dirty_ram_pc_table[i];
        if (!e.pc || !e.dispatches) continue;
        const uint32_t p = e.pc & 0x1FFFFFFFu;
        if (p < lo || p >= hi) continue;
        // The match count rises for each row in range, even when the row is skipped or the reply
        // is full, so the client learns the full number and can page. With 500 matches, skip 0 and
        // 300 rows emitted, the next request uses skip 300. The text never shrinks, so once it
        // passes 63487 characters no later row gets in and the emitted rows stay consecutive. The
        // margin leaves space for the fields that follow.
        if (matching++ < skip || out.size() > 63487) continue;
        append_fmt(out,
                   "%s{\"pc\":\"0x%08X\",\"hits\":%llu,\"insns\":%llu,\"entries\":%llu,\"occ_crc\":\"0x%08X\","
                   "\"occ_ok\":%u,\"ext_ra\":\"0x%08X\"}",
                   emitted ? "," : "", e.pc, static_cast<ull>(e.dispatches), static_cast<ull>(e.instructions),
                   static_cast<ull>(e.distinct), e.crc, static_cast<unsigned>(e.crc_companion), e.ra);
        ++emitted;
    }
    // A skip beyond the end is reported as the number of rows really passed over: skip 1000 with
    // 40 matches gives 40.
    append_fmt(out,
               "],\"per_pc_matching\":%d,\"per_pc_skipped\":%d,\"per_pc_emitted\":%d,\"dirty_bitmap_words\":", matching,
               static_cast<int>(std::min<long long>(matching, skip)), emitted);
    // This and the two later bitmaps share one limit on the total reply length, so when space runs
    // short the later arrays lose words first.
    append_words(out, dirty_ram_get_bitmap_word, 65472);
    uint64_t mismatches = 0;
    // Zeroed beforehand, so the fields printed below are defined even if the call leaves some of
    // them untouched.
    PsxTextMismatch last{};
    dirty_ram_text_exact_mismatch_stats(&mismatches, &last);
    append_fmt(
        out,
        ",\"text_native_blocked\":%llu,\"text_diverged_pages\":%u,\"text_exact_mismatches\":%llu,"
        "\"text_exact_last_range\":\"0x%08X\",\"text_exact_last_len\":%u,\"text_exact_last_mismatch\":\"0x%08X\","
        "\"text_exact_last_live\":%u,\"text_exact_last_ref\":%u,\"text_modified_bitmap_words\":",
        static_cast<ull>(dirty_ram_text_native_blocked()), dirty_ram_text_diverged_pages(),
        static_cast<ull>(mismatches), last.range_start, last.range_length, last.first_address, last.ram_byte,
        last.image_byte);
    append_words(out, dirty_ram_text_modified_bitmap_word, 65472);
    out += ",\"text_diverged_bitmap_words\":";
    append_words(out, dirty_ram_text_diverged_bitmap_word, 65472);
    out += "}";
    debug_server_send_line(out.c_str());
}

void handle_dirty_ram_unsupported(int id, const char*) {
    const PsxUnsupportedRecord& u = g_dirty_ram_last_unsupported;
    // A record without a reason prints an empty JSON string. The quoted text is a temporary that
    // lives until the end of this statement, long enough for the call to read it.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"aborts\":%llu,\"midblock\":%llu,\"entry\":\"0x%08X\","
        "\"entry_ra\":\"0x%08X\",\"entry_sp\":\"0x%08X\",\"entry_insns\":%u,\"last_pc\":\"0x%08X\","
        "\"last_insn\":\"0x%08X\",\"reason\":%s}",
        id, static_cast<ull>(g_dirty_ram_aborts), static_cast<ull>(g_dirty_ram_unsupported_midblock), u.entry_pc, u.ra,
        u.sp, static_cast<uint32_t>(u.insns), u.pc, u.word, psx::debug::json_quote(u.reason ? u.reason : "").c_str());
}

// This handler and the next read no log storage. They differ only in the size of the allocation
// they test.
void handle_dirty_block_log(int id, const char* line) { empty_log(id, line, size_t{4} << 20); }
void handle_dirty_flow_log(int id, const char* line) { empty_log(id, line, size_t{2} << 20); }

void handle_dirty_insn_log(int id, const char* line) {
    if (!work_area(size_t{16} << 20)) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}", id);
    const uint32_t lo = addr_or(line, "pc_lo", 0), hi = addr_or(line, "pc_hi", 0xFFFFFFFFu);
    const int changed_only = json_get_int(line, "changed_only", 0) != 0;
    // Taken once and used both as the reported total and as the sign that a record exists. Only
    // one record is kept, so "available" is 0 or 1 however large the total grows.
    const uint64_t total = g_dirty_ram_insn_log_seq;
    std::string out;
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\","
               "\"changed_only\":%d,\"entries\":[",
               id, static_cast<ull>(total), total ? 1ull : 0ull, lo, hi, changed_only);
    int emitted = 0;
    const PsxInsnLogRecord& r = g_dirty_ram_insn_log;
    // A zero total means the record has not been filled and must not be printed. The pc is
    // compared as recorded, without the segment mask of the statistics command, so a range around
    // 0x00010000 does not match a pc of 0x80010000. The upper bound is exclusive. With
    // changed_only set, the record passes only if the instruction altered s0.
    if (total && r.pc >= lo && r.pc < hi && (!changed_only || r.before_s0 != r.after_s0)) {
        append_insn(out, r, true);
        emitted = 1;
    }
    append_fmt(out, "],\"emitted\":%d}", emitted);
    debug_server_send_line(out.c_str());
}

// Writes the short form of the record and applies no filters. Before the first instruction is
// logged the record text is empty, so the file holds an empty array and the reply counts 0
// entries.
void handle_dirty_insn_dump_file(int id, const char* line) {
    std::string record;
    if (g_dirty_ram_insn_log_seq) append_insn(record, g_dirty_ram_insn_log, false);
    dump_file(id, line, "dirty_insn_log.json", record, g_dirty_ram_insn_log_seq ? 1 : 0);
}

void handle_dirty_block_dump_file(int id, const char* line) {
    dump_file(id, line, "dirty_block_log.json", "", 0); // the block log is never written
}

void handle_fntrace_arm(int id, const char* line) {
    uint32_t target = 0;
    if (!json_get_addr(line, "target", &target)) return send_error(id, "missing target");
    // An explicit zero target empties the armed list, whereas an absent target is an error. Zero
    // therefore cannot be armed as an address through this command.
    if (target == 0) {
        fntrace_arm_clear();
        return send_ok(id);
    }
    fntrace_arm(target);
    // The armed count is read after the arm call, so it reflects this request.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"target\":\"0x%08X\",\"armed\":%u}", id, target,
                          static_cast<unsigned>(fntrace_arm_count()));
}

void handle_fntrace_arm_clear(int id, const char*) {
    fntrace_arm_clear();
    send_ok(id);
}

void handle_fntrace_armed(int id, const char*) {
    // Read once, so the printed count and the number of listed targets agree.
    const int n = fntrace_arm_count();
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"count\":%u,\"targets\":[", id, static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i) append_fmt(out, "%s\"0x%08X\"", i ? "," : "", fntrace_arm_get(i));
    out += "]}";
    debug_server_send_line(out.c_str());
}

void handle_fntrace_clear(int id, const char*) {
    fntrace_clear();
    send_ok(id);
}

// Runs in one of two modes. If either sequence bound is given, entries are listed oldest first
// inside that window; otherwise the walk starts at the newest entry and goes back. The target
// range and the count limit apply to both.
void handle_fntrace_dump(int id, const char* line) {
    const uint32_t tlo = addr_or(line, "target_lo", 0), thi = addr_or(line, "target_hi", 0xFFFFFFFFu);
    char buf[32];
    const bool has_lo = json_get_str(line, "seq_lo", buf, sizeof buf);
    // The bounds travel as strings and are parsed as 64-bit values, with base 0 accepting decimal
    // or 0x notation. The buffer is shared, so this conversion has to finish before seq_hi is read
    // into it.
    const uint64_t seq_lo = has_lo ? std::strtoull(buf, nullptr, 0) : 0;
    const bool has_hi = json_get_str(line, "seq_hi", buf, sizeof buf);
    const uint64_t seq_hi = has_hi ? std::strtoull(buf, nullptr, 0) : 0;
    long long count = json_get_int(line, "count", 256);
    count = std::clamp<long long>(count, 1, PSX_FNTRACE_RING_SIZE);
    constexpr size_t kArea = size_t{4} << 20;
    if (!work_area(kArea)) return send_error(id, "oom");
    const uint64_t total = g_fntrace_seq;
    const uint64_t available = std::min<uint64_t>(total, PSX_FNTRACE_RING_SIZE);
    const bool window = has_lo || has_hi;
    uint64_t lo = 0, hi = 0;
    if (window) {
        // The upper bound is exclusive, and a missing, zero or too large value means the current
        // total. The lower bound is raised to the oldest entry still held, then capped at hi so
        // the window cannot turn inside out. With total 250 and 100 entries held, seq_lo 20
        // becomes 150 and seq_hi 400 becomes 250; seq_hi 100 would give lo 100 and an empty
        // window.
        hi = seq_hi >= 1 && seq_hi <= total ? seq_hi : total;
        lo = std::min(std::max(seq_lo, total - available), hi);
    }
    std::string out;
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,"
               "\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\",\"armed\":%u,\"entries\":[",
               id, static_cast<ull>(total), static_cast<ull>(available), static_cast<ull>(lo), static_cast<ull>(hi),
               tlo, thi, static_cast<unsigned>(fntrace_arm_count()));
    const PsxFntraceEntry* ring = fntrace_ring();
    int emitted = 0;
    // Returns whether the walk should go on. An entry outside the target range returns true
    // without being counted, so the limit applies to matches, not to entries looked at. The
    // sequence number picks its slot by modulo, which is valid only for numbers still within the
    // ring.
    const auto examine = [&](uint64_t s) {
        const PsxFntraceEntry& e = ring[s % PSX_FNTRACE_RING_SIZE];
        if (e.pc < tlo || e.pc >= thi) return true;
        append_fmt(out,
                   "%s{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                   "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"s3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
                   emitted ? "," : "", static_cast<ull>(s), e.pc, e.ra, e.a0, e.a1, e.a2, e.a3, e.s3, e.sp, e.frame);
        ++emitted;
        return emitted < count && out.size() <= kArea - 256;
    };
    if (ring) {
        if (window) {
            for (uint64_t s = lo; s < hi && examine(s);) ++s;
        } else {
            // Newest first: with total 10 the sequence numbers run 9, 8, 7 and so on. Since k
            // stays below available, which is at most total, the subtraction cannot wrap. Without
            // a window, the seq_lo and seq_hi in the reply stay 0.
            for (uint64_t k = 0; k < available && examine(total - 1 - k);) ++k;
        }
    }
    append_fmt(out, "],\"emitted\":%d}", emitted);
    debug_server_send_line(out.c_str());
}

void handle_unknown_dispatch_log(int id, const char* line) {
    constexpr size_t kArea = size_t{2} << 20;
    if (!work_area(kArea)) return send_error(id, "oom");
    const uint64_t total = psx_unknown_dispatch_seq();
    // Read before the rebuild at the end, so the summary reports the distinct count as it stood
    // when the command began.
    const int unique = static_cast<int>(psx_unknown_dispatch_unique());
    const long long tail = json_get_int(line, "tail", 0);
    std::string out;
    if (tail > 0) {
        // Bounding n by the total keeps total - n from wrapping below zero, and bounding it by the
        // ring size keeps the walk to entries still held. The reply echoes the requested tail, not
        // n.
        const uint64_t n = std::min<uint64_t>({static_cast<uint64_t>(tail), PSX_CRASH_RING_SIZE, total});
        append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%d,\"tail\":%d,\"entries\":[", id,
                   static_cast<ull>(total), unique, static_cast<int>(tail));
        // Entries go out oldest first, so if the text limit stops the loop it is the newest ones
        // that are left off.
        for (uint64_t s = total - n; s < total && out.size() <= kArea - 1152; ++s) {
            const PsxUnknownDispatchEntry e = crash_trace_unknown_get(s);
            append_fmt(out,
                       "%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\","
                       "\"a1\":\"0x%08X\",\"frame\":%u}",
                       s == total - n ? "" : ",", static_cast<ull>(e.seq), e.target, e.phys, e.ra, e.a0, e.a1,
                       static_cast<uint32_t>(e.frame));
        }
        out += "]}";
        return debug_server_send_line(out.c_str());
    }
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%d,\"summary\":[", id, static_cast<ull>(total),
               unique);
    uint64_t counts[1024];
    uint32_t phys[1024];
    // Works on a copy of the slots, because the selection below destroys the counts as it goes.
    for (uint32_t i = 0; i < 1024; ++i) phys[i] = psx_unknown_dispatch_slot(i, &counts[i]);
    // Picks the largest remaining count on each pass, up to 200 times, and zeroes it so the next
    // pass moves on. The comparison is strict, so a tie goes to the lower slot: counts 5, 9, 9 in
    // slots 0, 1, 2 come out as slots 1, 2, 0.
    for (int k = 0; k < 200 && out.size() <= kArea - 1024; ++k) {
        int best = -1;
        for (int i = 0; i < 1024; ++i)
            if (phys[i] && counts[i] && (best < 0 || counts[i] > counts[best])) best = i;
        if (best < 0) break;
        append_fmt(out, "%s{\"phys\":\"0x%08X\",\"count\":%llu}", k ? "," : "", phys[best],
                   static_cast<ull>(counts[best]));
        counts[best] = 0;
    }
    // The summary leaves the table describing only what the ring still holds.
    psx_unknown_dispatch_rebuild_distinct();
    out += "]}";
    debug_server_send_line(out.c_str());
}

void handle_bioscall_dump(int id, const char* line) {
    constexpr size_t kArea = size_t{2} << 20;
    if (!work_area(kArea)) return send_error(id, "oom");
    const long long tail = json_get_int(line, "tail", 0);
    const long long index = json_get_int(line, "index", -1);
    char buf[32];
    const bool has_table = json_get_str(line, "table", buf, sizeof buf);
    const uint32_t table = has_table ? static_cast<uint32_t>(std::strtoul(buf, nullptr, 0)) : 0;
    // Shared by both reply forms. A negative index and an absent table each mean no restriction.
    // The index is compared in 64 bits, so a request above the 32-bit range matches nothing
    // instead of being cut down to a valid index.
    const auto pass = [&](uint32_t t, uint32_t i) {
        return (index < 0 || i == static_cast<uint64_t>(index)) && (!has_table || t == table);
    };
    const uint64_t total = crash_trace_bioscall_seq_get();
    std::string out;
    if (tail <= 0) {
        append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%d,\"counts\":[", id, static_cast<ull>(total),
                   static_cast<int>(crash_trace_bioscall_unique()));
        bool first = true;
        // Entries appear in slot order, not sorted by count, and empty slots are passed over. The
        // "unique" field is taken directly from the tracker, so the filters do not lower it.
        for (uint32_t s = 0; s < 2048 && out.size() <= kArea - 256; ++s) {
            uint32_t t = 0, i = 0;
            const uint64_t c = crash_trace_bioscall_slot(s, &t, &i);
            if (!c || !pass(t, i)) continue;
            append_fmt(out, "%s{\"table\":\"0x%08X\",\"index\":%u,\"count\":%llu}", first ? "" : ",", t, i,
                       static_cast<ull>(c));
            first = false;
        }
        out += "]}";
        return debug_server_send_line(out.c_str());
    }
    // The tail is cut before the filters run: tail 100 with index 5 examines the last 100 calls
    // and lists only those with that index. The reply gives n, the number examined.
    const uint64_t n = std::min<uint64_t>({static_cast<uint64_t>(tail), PSX_CRASH_RING_SIZE, total});
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%d,\"entries\":[", id, static_cast<ull>(total),
               static_cast<int>(n));
    // A flag is needed for the commas because the filter may reject the first entries, so the
    // position alone does not tell which one is printed first.
    bool first = true;
    for (uint64_t s = total - n; s < total && out.size() <= kArea - 512; ++s) {
        const PsxBiosCallEntry e = crash_trace_bioscall_get(s);
        if (!pass(e.table, e.index)) continue;
        append_fmt(
            out,
            "%s{\"seq\":%llu,\"table\":\"0x%08X\",\"index\":%u,\"func\":\"0x%08X\",\"a0\":\"0x%08X\","
            "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"current_func\":\"0x%08X\","
            "\"in_exc\":%u,\"frame\":%u}",
            first ? "" : ",", static_cast<ull>(e.seq), e.table, e.index, e.function, e.a0, e.a1, e.a2, e.a3, e.ra,
            e.current_function, static_cast<unsigned>(e.in_exception), e.frame);
        first = false;
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}
