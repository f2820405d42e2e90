// The last-run report. Built whole in one static buffer and written with plain system
// calls through a temporary name, so that a crash signal can write it (no allocation, no
// stream) and a crash while the file is replaced leaves the previous report intact.
#include "debug/reports/last_run_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "codegen/capture/overlay_capture.h"
#include "codegen/loader/autocompile.h"
#include "codegen/loader/loader_diagnostics.h"
#include "codegen/loader/overlay_loader.h"
#include "codegen/seams/netplay.h"
#include "debug/reports/crash_rings.h"
#include "debug/reports/crash_trace.h"
#include "debug/rings/debug_hooks.h"
#include "debug/reports/guest_peeks.h"
#include "debug/reports/interp_report.h"
#include "debug/reports/report_text.h"
#include "machine/core/fatal_halt.h"
#include "devices/cdrom/cdrom_debug.h"
#include "machine/cpu/trace/crossing_probe.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/dispatch/watched_entries.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/frontend.h"

namespace {

using psx::debug::ReportText;
using ull = unsigned long long;

// A relative name, so the report lands in the process's current folder, and the temporary next to
// it. Sharing one folder lets rename replace the report in a single step.
constexpr const char* kReportFile = "psx_last_run_report.json";
// The temporary carries the writer's pid: two copies in one folder never write one file.
constexpr const char* kReportTempPrefix = "psx_last_run_report.json.tmp.";
// This goes into the JSON through %s without escaping, so the wording must stay free of double
// quotes, backslashes and line breaks.
constexpr const char* kSettingsNotice =
    "settings.toml has fast_boot or bios_hle lines but no settings_format = 2 line. The two lines are ignored and "
    "the game's own values are used. To choose a value yourself, save the settings once in the launcher and add the "
    "line again.";

// Every area is static: the report is built on failing threads and in signal handlers.
char s_report[8u << 20];
char s_start_refusal[7072];
char s_launcher_status[3904];
char s_disc_warning[6148];
char s_interp_detail[16384];
char s_reentry[8192];
char s_stack_profile[24576];
// 1,048,576 bytes, an eighth of s_report. The areas here come to less than 1.2 million bytes
// together, so s_report can hold a copy of each even when they are full.
char s_xprobe[1u << 20];
char s_ce_profile[49152];
char s_capture_queue[1024];
char s_reason[384];
char s_degraded[640];
PsxInterpReportInput s_interp_input;
// The 50 slots match the limit passed to psx_segment_miss_summary in tails; change both together.
uint32_t s_miss_pcs[50], s_miss_homes[50], s_miss_kinds[50];
uint64_t s_miss_counts[50];

// Null until set_run_report_sources copies the caller's struct in, so build tests each pointer it
// uses. The functions and the build string are borrowed and must stay valid until the last report.
psx::debug::RunReportSources s_sources;
// Set while a crash signal builds the report: producers that take a lock are left out,
// since the interrupted thread may hold it.
bool s_from_signal = false;
// Set by psx_run_report_leave_to_other_copy and not cleared again here, so the refusal holds for
// the rest of the process.
volatile int s_report_left_to_other_copy = 0;

// UTC in ISO 8601 form. tm counts years from 1900 and months from 0, hence the two additions:
// tm_mon 0 prints as 01. When the time can't be converted the text stays empty and the report
// carries an empty timestamp.
void timestamp(char out[64]) {
    out[0] = '\0';
    const time_t now = std::time(nullptr);
    struct tm t;
    if (!gmtime_r(&now, &t)) return;
    std::snprintf(out, 64, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
}

// A nested object its owner builds; the fallback ("null" or "{}") when it produced nothing.
template <typename Size>
void nested(ReportText& out, const char* key, char* area, Size produced, const char* fallback) {
    // The producer ran while the arguments were evaluated, so area is already filled here. The
    // template takes both size_t and int lengths; an int of -1 fails the test below and selects
    // the fallback. The comma written at the end means a nested object can't be the last member of
    // the report.
    out.fmt("  \"%s\": ", key);
    if (produced > 0 && area[0]) {
        out.put(area);
    } else {
        out.put(fallback);
    }
    out.put(",\n");
}

// Without a CPU the whole object becomes null, so a reader can tell a missing machine from
// registers that hold zero.
void cpu_object(ReportText& out) {
    const CPUState* cpu = debug_cpu_ptr;
    if (!cpu) {
        out.put("  \"cpu\": null,\n");
        return;
    }
    const uint32_t sr = cpu->cop0[12];
    out.fmt("  \"cpu\": {\n    \"pc\": \"0x%08X\",\n    \"hi\": \"0x%08X\",\n    \"lo\": \"0x%08X\",\n"
            "    \"sr\": \"0x%08X\",\n    \"cause\": \"0x%08X\",\n    \"epc\": \"0x%08X\",\n    \"iec\": %u,\n"
            "    \"im2\": %u,\n    \"gpr\": [",
            cpu->pc, cpu->hi, cpu->lo, sr, cpu->cop0[13], cpu->cop0[14], sr & 1u, (sr >> 10) & 1u);
    for (int r = 0; r < 32; ++r) out.fmt("%s\"0x%08X\"", r ? "," : "", cpu->gpr[r]);
    out.put("]\n  },\n");
}

// Gathers the loader's counters into locals first, then prints them with some derived values. The
// overlay figures are what remains of the totals after the kernel window's share is taken off: 900
// native dispatches with 250 in the kernel window give disp_native_overlay 650.
void overlay_loader_object(ReportText& out) {
    uint32_t loads = 0, zero = 0, sm_pc = 0, sm_addr = 0, sm_len = 0, loads_again = 0;
    uint64_t invalidations = 0, native = 0, interp = 0, stale = 0, revalidations = 0;
    overlay_loader_get_counters(&loads, &invalidations, &zero, &native, &interp, &stale, &sm_pc, &sm_addr, &sm_len,
                                &loads_again, &revalidations);
    int active = 0, file_found = 0;
    int32_t valid = 0;
    uint32_t regions = 0, last_crc = 0;
    // The null pointers and zero sizes stand for outputs the report doesn't print.
    overlay_loader_get_status(&active, &valid, &regions, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &last_crc,
                              &file_found);
    uint64_t native_kernel = 0, interp_kernel = 0;
    overlay_loader_get_kernel_window_dispatch(&native_kernel, &interp_kernel);
    PsxPcTablePreload pre = {};
    dirty_ram_pc_table_preload(&pre);
    // The preload share of interpreted dispatches is the sum of the snapshot's miss counters over
    // each block and reason.
    uint64_t preload = 0;
    for (const auto& block : pre.loader_misses)
        for (uint64_t m : block) preload += m;
    // Netplay resimulation is kept apart from other holds: load_freeze is 1 only when loads are
    // not allowed and no resimulation is running. Until the game has started, the whole
    // interpreted total counts as preload. With interp 1000 and a preload sum of 300, a started
    // game reports 300 and 700, one not yet started 1000 and 0.
    const int resimulating = psx_netplay_is_resimulating() ? 1 : 0;
    const int allowed = overlay_loads_allowed() ? 1 : 0;
    out.fmt("  \"overlay_loader\": {\n    \"inprogress\": \"0x%08X\",\n    \"load_freeze\": %d,\n"
            "    \"resimulating\": %d,\n    \"loads_allowed\": %d,\n    \"active\": %d,\n    \"valid_count\": %d,\n"
            "    \"registered\": %d,\n    \"regions_checked\": %u,\n    \"last_crc\": \"0x%08X\",\n"
            "    \"last_file_found\": %d,\n    \"loads\": %u,\n    \"invalidations\": %llu,\n"
            "    \"revalidations\": %llu,\n    \"stale_blocked\": %llu,\n    \"disp_native\": %llu,\n"
            "    \"disp_interp\": %llu,\n    \"disp_interp_preload\": %llu,\n    \"disp_interp_after_game_entry\": %llu,\n"
            "    \"disp_native_kernel\": %llu,\n    \"disp_interp_kernel\": %llu,\n    \"disp_native_overlay\": %llu,\n"
            "    \"disp_interp_overlay\": %llu\n  },\n",
            overlay_loader_native_inprogress(), !allowed && !resimulating ? 1 : 0, resimulating, allowed, active ? 1 : 0,
            valid, overlay_loader_registered_count(), regions, last_crc, file_found ? 1 : 0, loads, ull(invalidations),
            ull(revalidations), ull(stale), ull(native), ull(interp),
            ull(pre.game_started ? preload : interp), ull(psx_interp_after_entry(interp, preload, pre.game_started)),
            ull(native_kernel), ull(interp_kernel), ull(native - native_kernel), ull(interp - interp_kernel));
}

// Writes the last members and closes the report, so it must run last. Each tail lists its entries
// oldest first and gives the running total beside the number shown, which tells a reader how many
// were left out.
void tails(ReportText& out) {
    const uint64_t dispatch_total = crash_trace_dispatch_seq_get();
    const uint32_t* dispatch_ring = crash_trace_dispatch_ring_get();
    uint64_t n = dispatch_total < 256 ? dispatch_total : 256;
    // With no ring the list is empty, but the total is still reported.
    if (!dispatch_ring) n = 0;
    out.fmt("  \"dispatch_tail\": {\n    \"total\": %llu,\n    \"count\": %llu,\n    \"addrs\": [", ull(dispatch_total),
            ull(n));
    // Sequence numbers run from total - n to total - 1, and the modulo maps each to its ring slot.
    // A total of 300 shows numbers 44 to 299.
    for (uint64_t i = 0; i < n; ++i)
        out.fmt("%s\"0x%08X\"", i ? "," : "", dispatch_ring[(dispatch_total - n + i) % PSX_CRASH_RING_SIZE]);
    out.put("]\n  },\n");

    const uint64_t unknown_total = crash_trace_unknown_seq_get();
    n = unknown_total < 50 ? unknown_total : 50;
    out.fmt("  \"unknown_dispatch_tail\": {\n    \"total\": %llu,\n    \"count\": %llu,\n    \"entries\": [",
            ull(unknown_total), ull(n));
    // Here the accessor takes the sequence number itself, so there is no modulo: a total of 120
    // asks for 70 to 119.
    for (uint64_t i = 0; i < n; ++i) {
        const PsxUnknownDispatchEntry e = crash_trace_unknown_get(unknown_total - n + i);
        out.fmt("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\","
                "\"a1\":\"0x%08X\",\"frame\":%u}",
                i ? "," : "", ull(e.seq), e.target, e.phys, e.ra, e.a0, e.a1, static_cast<uint32_t>(e.frame));
    }
    out.put("]\n  },\n");

    const uint32_t top = psx_segment_miss_summary(s_miss_pcs, s_miss_homes, s_miss_counts, s_miss_kinds, 50);
    out.fmt("  \"segment_misses\": {\n    \"total\": %llu,\n    \"unique\": %u,\n    \"top\": [",
            ull(psx_segment_miss_total()), psx_segment_miss_unique());
    for (uint32_t i = 0; i < top; ++i)
        out.fmt("%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}", i ? "," : "", s_miss_pcs[i],
                s_miss_homes[i], ull(s_miss_counts[i]), psx_segment_miss_kind_name(s_miss_kinds[i]));
    out.put("]\n  },\n");

    // This build keeps no dirty-RAM block log: its tail is always empty.
    out.put("  \"dirty_block_tail\": {\n    \"total\": 0,\n    \"count\": 0,\n    \"entries\": [");
    // No comma follows: the braces end this object and then the report's root object.
    out.put("]\n  }\n}\n");
}

// Fills s_report from its start on each call and returns the length; the ReportText constructor
// resets it. The static areas are reused as well, so a later call overwrites the text of the
// earlier one. Members are written in file order, each bringing its own trailing comma, up to
// tails, which ends the document.
size_t build(const char* reason_in) {
    ReportText out(s_report, sizeof s_report);
    char stamp[64];
    timestamp(stamp);
    const char* degraded = autocompile_degraded_reason();
    // s_degraded is written only when there is a reason, and the print below uses it under the
    // same test, so text from an earlier build can't appear. Control characters become spaces
    // here, while those in the run's reason are dropped.
    if (degraded) psx::debug::escape_json_text(s_degraded, sizeof s_degraded, degraded, true);
    psx::debug::escape_json_text(s_reason, sizeof s_reason, reason_in, false);
    const char* origin = psx_crash_trace_exit_origin();

    out.fmt("{\n  \"reason\": \"%s\",\n  \"exit_origin\": \"%s\",\n  \"autocompile_degraded\": %d,\n"
            "  \"autocompile_degraded_reason\": \"%s\",\n  \"build\": \"%s\",\n  \"timestamp\": \"%s\",\n"
            "  \"frame\": %llu,\n  \"dispatch_depth\": %d,\n  \"last_func_addr\": \"0x%08X\",\n"
            "  \"last_store_pc\": \"0x%08X\",\n",
            s_reason[0] ? s_reason : "(unknown)", origin && *origin ? origin : "unknown", degraded ? 1 : 0,
            degraded ? s_degraded : "", s_sources.build ? s_sources.build : "", stamp, ull(s_frame_count),
            g_psx_dispatch_depth, g_debug_current_func_addr, g_debug_last_store_pc);
    const PsxUnsupportedRecord& u = g_dirty_ram_last_unsupported;
    out.fmt("  \"interp_unsupported\": {\n    \"midblock_count\": %llu,\n    \"pc\": \"0x%08X\",\n"
            "    \"insn\": \"0x%08X\",\n    \"reason\": \"%s\",\n    \"block_entry\": \"0x%08X\",\n"
            "    \"entry_ra\": \"0x%08X\",\n    \"entry_sp\": \"0x%08X\",\n    \"insns_into_block\": %llu\n  },\n",
            ull(g_dirty_ram_unsupported_midblock), u.pc, u.word, u.reason ? u.reason : "(none)", u.entry_pc, u.ra, u.sp,
            ull(u.insns));

    // The areas still hold the text of an earlier build. Clearing the first byte makes nested fall
    // back to null if a producer returns a length but writes nothing.
    s_start_refusal[0] = s_launcher_status[0] = s_disc_warning[0] = '\0';
    nested(out, "start_refused", s_start_refusal,
           s_sources.start_refusal_json ? s_sources.start_refusal_json(s_start_refusal, sizeof s_start_refusal) : 0,
           "null");
    nested(out, "launcher_status", s_launcher_status,
           s_sources.launcher_status_json ? s_sources.launcher_status_json(s_launcher_status, sizeof s_launcher_status)
                                          : 0,
           "null");
    nested(out, "disc_warning", s_disc_warning,
           s_sources.disc_warning_json ? s_sources.disc_warning_json(s_disc_warning, sizeof s_disc_warning) : 0, "null");

    PsxChangeThreadInHandlerStats ct = {};
    psx_changethread_in_handler_stats(&ct);
    out.fmt("  \"changethread_in_handler\": {\n    \"switches\": %u,\n    \"same_thread\": %u,\n    \"not_taken\": %u,\n"
            "    \"first_epc\": \"0x%08X\",\n    \"first_frame\": %u,\n    \"first_target\": \"0x%08X\"\n  },\n",
            ct.switches, ct.same_thread, ct.refusals, ct.first_epc, ct.first_frame, ct.first_target);

    psx::debug::interp_report_input_now(&s_interp_input);
    s_interp_detail[0] = '\0';
    nested(out, "interp_detail", s_interp_detail,
           psx_interp_report_json(s_interp_detail, sizeof s_interp_detail, &s_interp_input), "{}");
    s_capture_queue[0] = '\0';
    // Skipped in a signal because this producer takes a lock; the 0 makes nested write {} instead.
    nested(out, "overlay_capture_queue", s_capture_queue,
           s_from_signal ? 0 : overlay_capture_queue_report_json(s_capture_queue, sizeof s_capture_queue), "{}");

    // The notice text is included only when the boot keys were ignored; otherwise it is an empty
    // string.
    int file_format = 0, current_format = 0, ignored = 0;
    psx::debug::crash_trace_settings_note(&file_format, &current_format, &ignored);
    out.fmt("  \"settings\": {\"file_format\": %d, \"current_format\": %d, \"boot_keys_ignored\": %d, \"notice\": \"%s\"},\n",
            file_format, current_format, ignored, ignored ? kSettingsNotice : "");

    uint32_t bless_entries = 0, bless_capacity = 0;
    const int fits = psx_kernel_bless_table_fits(&bless_entries, &bless_capacity);
    uint64_t bless[8] = {}, paranoid[5] = {};
    psx_kernel_bless_stats(bless);
    psx_kernel_bless_paranoid_stats(paranoid);
    const char* off = psx_kernel_bless_off_reason();
    // disabled_by_overflow is the inverse of fits. Only bless[1] to bless[5] are printed, in the
    // order of the names from clean to invalidations, while all five paranoid values are.
    out.fmt("  \"kbless\": {\n    \"table_entries\": %u,\n    \"capacity\": %u,\n    \"disabled_by_overflow\": %d,\n"
            "    \"state\": %d,\n    \"off_reason\": \"%s\",\n    \"clean\": %llu,\n    \"mismatch\": %llu,\n"
            "    \"native_hits\": %llu,\n    \"verifies\": %llu,\n    \"invalidations\": %llu,\n    \"paranoid\": %llu,\n"
            "    \"paranoid_checks\": %llu,\n    \"paranoid_bytes\": %llu,\n    \"paranoid_stale_clean\": %llu,\n"
            "    \"paranoid_stale_mismatch\": %llu\n  },\n",
            bless_entries, bless_capacity, fits ? 0 : 1, psx_kernel_bless_state(), off ? off : "", ull(bless[1]),
            ull(bless[2]), ull(bless[3]), ull(bless[4]), ull(bless[5]), ull(paranoid[0]), ull(paranoid[1]),
            ull(paranoid[2]), ull(paranoid[3]), ull(paranoid[4]));

    uint32_t brk[3] = {};
    psx_break_guest_vector_stats(brk);
    out.fmt("  \"break_guest_vector\": {\n    \"count\": %u,\n    \"first_pc\": \"0x%08X\",\n    \"first_code\": \"0x%05X\"\n  },\n",
            brk[0], brk[1], brk[2]);

    cpu_object(out);
    out.put("  \"ram_peeks\": {");
    psx::debug::PeekPlan plan[5];
    psx::debug::guest_peek_plan(debug_cpu_ptr, plan);
    for (int i = 0; i < 5; ++i) psx::debug::append_peek(out, plan[i], i == 0);
    out.put("},\n");

    uint8_t low[16];
    // The 16 bytes print as four groups of four in array order, not as words: the bytes 00 00 1a
    // 3c read 00001a3c. When there is no copy the value is null.
    if (memory_low_ram_at_entry(low)) {
        out.put("  \"low_ram_at_entry\": \"");
        for (int g = 0; g < 4; ++g) {
            if (g) out.put(" ");
            out.hex(low + 4 * g, 4);
        }
        out.put("\",\n");
    } else {
        out.put("  \"low_ram_at_entry\": null,\n");
    }

    uint64_t starts = 0, silent = 0, run_max = 0;
    cdrom_silent_read_stats(&starts, &silent, &run_max);
    out.fmt("  \"cdrom\": {\"read_starts\": %u, \"silent_reads\": %u, \"silent_run_max\": %u},\n",
            static_cast<unsigned>(starts), static_cast<unsigned>(silent), static_cast<unsigned>(run_max));
    overlay_loader_object(out);
    out.fmt("  \"recursion_func\": \"0x%08X\",\n", g_psx_recursion_func);
    // The running total is also the next slot to fill, modulo 64. A total of 70 gives a count of
    // 64 and starts at slot 6, the oldest entry, going round through slot 63 to slot 5.
    const uint32_t total = g_psx_recent_fn_i;
    const uint32_t count = total < 64 ? total : 64;
    out.fmt("  \"recent_fn\": {\n    \"total\": %u,\n    \"count\": %u,\n    \"addrs\": [", total, count);
    for (uint32_t i = 0; i < count; ++i) out.fmt("%s\"0x%08X\"", i ? "," : "", g_psx_recent_fn[(total - count + i) % 64]);
    out.put("]\n  },\n");

    // This text goes in as it comes, so it must carry its own key and trailing comma, unlike the
    // three parts below, whose keys are added here. Each of the four is left out entirely, key
    // included, when its producer returns nothing.
    if (dirty_ram_re954_json(s_reentry, sizeof s_reentry) > 0) out.put(s_reentry);
    const int stack = s_sources.stack_profile_json ? s_sources.stack_profile_json(s_stack_profile, sizeof s_stack_profile) : 0;
    if (stack > 0) out.fmt("  \"stack_profile\": %s,\n", s_stack_profile);
    if (dirty_ram_xprobe_json(s_xprobe, sizeof s_xprobe) > 0) {
        out.put("  \"xprobe\": ");
        out.put(s_xprobe);
        out.put(",\n");
    }
    if (ce_profile_json(s_ce_profile, sizeof s_ce_profile) > 0) out.fmt("  \"ce_profile\": %s,\n", s_ce_profile);
    tails(out);
    return out.len;
}

} // namespace

extern "C" {

uint32_t g_psx_recent_fn[64] = {};
uint32_t g_psx_recent_fn_i = 0;
uint32_t g_psx_recursion_func = 0;

// Builds first, then writes the temporary, closes it and renames it over the report. Returns 1
// only when each step succeeded, and 0 without building anything once the report was left to
// another copy.
int psx_crash_trace_dump(const char* reason) {
    if (s_report_left_to_other_copy) return 0;
    const size_t len = build(reason);
    char temp[96];
    std::snprintf(temp, sizeof temp, "%s%ld", kReportTempPrefix, static_cast<long>(::getpid()));
    // O_TRUNC empties a leftover from an earlier process with the same pid, and O_NOFOLLOW makes
    // the open fail if the name is a symbolic link.
    const int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return 0;
    const bool ok = psx::debug::write_whole(fd, s_report, len);
    // close stands first so that the descriptor is released even after a failed write. rename is
    // reached only when both the close and the write succeeded, so an incomplete temporary never
    // replaces the report; it is removed instead.
    if (::close(fd) != 0 || !ok || ::rename(temp, kReportFile) != 0) {
        ::unlink(temp);
        return 0;
    }
    return 1;
}

// Stops the file only; build_run_report still returns a text.
void psx_run_report_leave_to_other_copy(void) { s_report_left_to_other_copy = 1; }

} // extern "C"

namespace psx::debug {

// Copies the struct, so the caller's may go away afterwards. Reports built before this call lack
// these values.
void set_run_report_sources(const RunReportSources& sources) { s_sources = sources; }
const RunReportSources& run_report_sources() { return s_sources; }

// The flag is up only around this dump, so a later ordinary report includes the capture queue
// again.
int crash_trace_dump_from_signal(const char* reason) {
    s_from_signal = true;
    const int written = psx_crash_trace_dump(reason);
    s_from_signal = false;
    return written;
}

// text may be null when only the length matters. The pointer handed out is s_report itself: it
// must not be freed, and the next build or dump overwrites what it shows.
size_t build_run_report(const char* reason, const char** text) {
    const size_t len = build(reason);
    if (text) *text = s_report;
    return len;
}

} // namespace psx::debug
