// The run-time code loader's switches and dumps, capture and background compile, the
// changed-RAM dump and the event ring. The loader and the capture store answer through
// their own getters; every file a client names lands in the debug output folder.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "codegen/capture/autocapture.h"
#include "codegen/capture/overlay_capture.h"
#include "codegen/loader/autocompile.h"
#include "codegen/loader/code_provider.h"
#include "codegen/loader/loader_diagnostics.h"
#include "codegen/loader/overlay_loader.h"
#include "config/file_replace.h"
#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/rings/event_ring.h"
#include "debug/server/output_path.h"
#include "debug/server/reply_text.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"

namespace {

using psx::debug::append_fmt;
using psx::debug::json_get_int;
using psx::debug::json_quote;
using psx::debug::send_error;

// A "pc"/"addr" argument: hexadecimal after an optional 0x, at most 31 characters.
bool hex_arg(const char* line, const char* key, uint32_t* out) { return psx::debug::json_get_addr(line, key, out); }

// A JSON value written by an owner into a buffer of the given size, under key.
template <typename Fill>
void send_embedded(int id, const char* key, size_t size, Fill fill) {
    // The nothrow form lets a failed allocation end in an "oom" reply; sizes here run from 8 KiB
    // to 2 MiB, and a plain new would throw out of the handler instead.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[size]);
    if (!buf) return send_error(id, "oom");
    // Terminated before the fill runs, so a fill that writes nothing still leaves an empty string
    // for the checks below.
    buf[0] = '\0';
    const int n = fill(buf.get(), size);
    if (n < 0) return send_error(id, "oom");
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"%s\":", id, key);
    // Takes the smaller of the reported count and the terminated length. A fill that reports 70000
    // for a 65536-byte buffer is still cut at its terminator, so the fill has to leave one inside
    // the buffer.
    out.append(buf.get(), std::min(static_cast<size_t>(n), std::strlen(buf.get())));
    // A zero count or an empty buffer appended nothing above, so null fills the gap and the key
    // still has exactly one value.
    if (n == 0 || !buf[0]) out += "null";
    out += "}";
    debug_server_send_line(out.c_str());
}

// The client's file name (or the fallback) resolved inside the debug output folder.
bool client_file(int id, const char* line, const char* key, size_t max, const char* fallback,
                 std::filesystem::path* out, std::string* given) {
    // The caller gets two forms of the name: the client's own spelling here, for echoing in the
    // reply, and the resolved path in out, for opening the file.
    std::string& name = *given;
    name = fallback;
    std::unique_ptr<char[]> buf(new char[max + 1]);
    // The limit counts characters, so the buffer has one more byte for the terminator. If the key
    // is missing, the fallback set above stays.
    if (json_get_str(line, key, buf.get(), max + 1)) name = buf.get();
    std::string error;
    // On refusal the error reply has already gone out, so a caller that sees false must return
    // without sending anything more.
    if (!psx::debug::output_path_resolve(name.c_str(), out, &error)) {
        send_error(id, error.c_str());
        return false;
    }
    return true;
}

// Answers with the flag read back from the loader, so the client sees the state in force. The
// extra text lands just before the closing brace and must therefore be empty or start with a
// comma.
void send_irq_suppress(int id, const char* extra) {
    int flag = 0;
    uint32_t rate = 0;
    uint64_t suppressed = 0;
    overlay_loader_get_irq_suppress(&flag, &rate, &suppressed);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":%d%s}", id, flag ? 1 : 0, extra);
}

} // namespace

void handle_overlay_native_on(int id, const char*) {
    overlay_loader_set_native_exec(1);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_exec\":1}", id);
}

void handle_overlay_native_off(int id, const char*) {
    overlay_loader_set_native_exec(0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_exec\":0}", id);
}

// Clearing comes before adding, so one request with both clear and addr replaces the whole list
// with that single address. With neither argument the command only lists what is blocked.
void handle_overlay_native_block(int id, const char* line) {
    if (json_get_int(line, "clear", 0) != 0) overlay_loader_native_block_clear();
    uint32_t addr = 0;
    if (hex_arg(line, "addr", &addr)) overlay_loader_native_block_add(addr);
    uint32_t list[64];
    int count = overlay_loader_native_block_list(list, 64);
    // Keeps the loop below inside the array should the getter report more than it was given room
    // for. The count in the reply is therefore the number of addresses listed, at most 64.
    if (count > 64) count = 64;
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"count\":%d,\"hits\":%llu,\"blocked\":[", id, count,
               static_cast<unsigned long long>(overlay_loader_native_block_hits()));
    // The comma goes before every element but the first, which leaves no trailing comma and gives
    // a valid empty array when count is 0.
    for (int i = 0; i < count; ++i) append_fmt(out, "%s\"0x%08X\"", i ? "," : "", list[i]);
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Switches suppression on with a rate of 0, a value the ratelimit command cannot pass because its
// lowest is 1.
void handle_overlay_irq_suppress_on(int id, const char*) {
    overlay_loader_set_irq_suppress(1, 0);
    send_irq_suppress(id, "");
}

void handle_overlay_irq_suppress_off(int id, const char*) {
    int flag = 0;
    uint32_t rate = 0;
    uint64_t suppressed = 0;
    // The counter is read before the switch is turned off, so the total in the reply cannot be
    // affected by anything the switch does to it. The flag and the rate are fetched only because
    // the getter fills all three.
    overlay_loader_get_irq_suppress(&flag, &rate, &suppressed);
    overlay_loader_set_irq_suppress(0, 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":0,\"was_suppressed\":%llu}", id,
                          static_cast<unsigned long long>(suppressed));
}

void handle_overlay_irq_ratelimit(int id, const char* line) {
    long long n = json_get_int(line, "n", 1);
    // A missing n, 0, 1 and negative numbers all end up as 1, so the loader receives a rate of at
    // least 1.
    if (n < 2) n = 1;
    // Without this upper limit the cast to 32 bits would wrap: 4294967296 would turn into 0
    // instead of staying at the largest rate.
    if (n > 0xFFFFFFFFll) n = 0xFFFFFFFFll;
    overlay_loader_set_irq_suppress(1, static_cast<uint32_t>(n));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":%u}", id, static_cast<uint32_t>(n));
}

void handle_overlay_native_event_granularity(int id, const char* line) {
    char mode[32];
    // A missing mode is refused before the global is touched, so the current granularity stays as
    // it was.
    if (!json_get_str(line, "mode", mode, sizeof mode)) return send_error(id, "missing mode (conservative|normal)");
    // Only the exact word "conservative" selects that mode; any other text, such as "fast",
    // selects normal. The reply is built from the global, so the client can see which one it got.
    g_event_step_conservative = std::strcmp(mode, "conservative") == 0 ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"event_granularity\":\"%s\"}", id,
                          g_event_step_conservative ? "conservative" : "normal");
}

void handle_overlay_diff_on(int id, const char*) {
    overlay_loader_set_diff_mode(1);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"diff_mode\":1}", id);
}

void handle_overlay_diff_off(int id, const char*) {
    overlay_loader_set_diff_mode(0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"diff_mode\":0}", id);
}

void handle_overlay_zad_probe(int id, const char* line) {
    uint32_t addr = 0;
    // The mask drops the top three address bits, so 0x80098000 and 0xA0098000 both probe
    // 0x00098000. Without addr the probe is left alone, which lets a client set it once and then
    // poll it with bare requests.
    if (hex_arg(line, "addr", &addr)) overlay_loader_zad_probe_set(addr & 0x1FFFFFFFu);
    // Zeroed first, so a field the getter does not fill is printed as 0.
    OverlayZadProbe p{};
    overlay_loader_zad_probe_get(&p);
    // Several keys differ from the field names: "ci" carries chosen, "cands_in_range" carries
    // containing and "crc_matched" carries live_match. The arguments follow the order of the
    // format string.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"probe_pc\":\"0x%08X\",\"count\":%llu,\"chosen_addr\":\"0x%08X\","
        "\"ci\":%d,\"chosen_nranges\":%d,\"cands_in_range\":%d,\"crc_matched\":%d,\"outcome\":%d}",
        id, p.address, static_cast<unsigned long long>(p.hits), p.chosen_entry, p.chosen, p.chosen_ranges, p.containing,
        p.live_match, p.outcome);
}

void handle_overlay_rescan(int id, const char*) {
    overlay_loader_rescan();
    send_ok(id);
}

void handle_autocompile_run(int id, const char*) {
    const CodeProvider* p = code_provider_active();
    // Started is 1 only when a provider is active, has a request hook and that hook returned true.
    // The backend name falls back to "gcc", so "gcc" together with started 0 can also mean that no
    // provider is active.
    const int started = p && p->request ? (p->request() ? 1 : 0) : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"started\":%d,\"backend\":%s}", id, started,
                          json_quote(p && p->name ? p->name : "gcc").c_str());
}

void handle_overlay_capture_dump(int id, const char*) {
    overlay_capture_write_json();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capture_entries\":%u}", id, overlay_capture_count());
}

// Builds one flat JSON object by asking one getter after another and appending each answer. From
// the checked list onwards each block brings its own leading comma, so a new block has to start
// with one and must come before the closing brace.
void handle_overlay_loader_status(int id, const char*) {
    int active = 0, file_found = 0;
    int32_t registered = 0;
    // The array has the eight slots promised to the getter below; the zeros keep the reply defined
    // for outputs that are not filled in.
    uint32_t regions_checked = 0, checked[8] = {}, checked_n = 0, last_crc = 0;
    char cache_dir[768] = "", game_id[64] = "";
    overlay_loader_get_status(&active, &registered, &regions_checked, cache_dir, sizeof cache_dir, game_id,
                              sizeof game_id, checked, 8, &checked_n, &last_crc, &file_found);
    std::string out;
    out.reserve(4096);
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"active\":%d,\"registered\":%d,\"regions_checked\":%u,\"last_crc\":\"0x%08X\","
               "\"file_found\":%d,",
               id, active, registered, regions_checked, last_crc, file_found);
    // These are free text, and a cache path may contain backslashes, so they go through the
    // quoting helper. The message is cut to 511 characters before quoting, so the cut cannot split
    // an escape sequence.
    out += "\"cache_dir\":" + json_quote(cache_dir) + ",\"game_id\":" + json_quote(game_id) +
           ",\"last_msg\":" + json_quote(std::string(overlay_loader_last_msg()).substr(0, 511).c_str());
    // With nothing checked the key is left out altogether, so a client must not expect an empty
    // array. The loop has its own limit of eight, because checked_n may be larger than the array.
    if (checked_n > 0) {
        out += ",\"checked\":[";
        for (uint32_t i = 0; i < checked_n && i < 8; ++i) append_fmt(out, "%s\"0x%08X\"", i ? "," : "", checked[i]);
        out += "]";
    }
    uint32_t loads = 0, zero = 0, wpc = 0, waddr = 0, wlen = 0, regions = 0;
    uint64_t inval = 0, native = 0, fallback = 0, stale = 0, reval = 0;
    // The outputs are positional and their order is not that of the reply: regions comes last but
    // one here and is printed first, and the value held in zero is printed as
    // "unregistered_funcs".
    overlay_loader_get_counters(&loads, &inval, &zero, &native, &fallback, &stale, &wpc, &waddr, &wlen, &regions,
                                &reval);
    // The casts are needed because uint64_t is unsigned long on some platforms, while %llu expects
    // unsigned long long.
    append_fmt(out,
               ",\"regions\":%u,\"loads\":%u,\"invalidations\":%llu,\"revalidations\":%llu,\"unregistered_funcs\":%u,"
               "\"dispatch_native\":%llu,\"dispatch_interp_fallback\":%llu,\"stale_blocked\":%llu,"
               "\"last_write_pc\":\"0x%08X\",\"last_write_addr\":\"0x%08X\",\"last_write_size\":%u",
               regions, loads, static_cast<unsigned long long>(inval), static_cast<unsigned long long>(reval), zero,
               static_cast<unsigned long long>(native), static_cast<unsigned long long>(fallback),
               static_cast<unsigned long long>(stale), wpc, waddr, wlen);
    int32_t r0_valid = 0, r0_writes = 0, r0_lo = 0, r0_hi = 0;
    uint32_t r0_crc = 0, last_reval_crc = 0;
    uint64_t attempts = 0, misses = 0;
    overlay_loader_get_reload_debug(&r0_valid, &r0_writes, &r0_lo, &r0_hi, &r0_crc, &attempts, &misses,
                                    &last_reval_crc);
    append_fmt(
        out,
        ",\"r0_valid\":%d,\"r0_writes_since_invalid\":%d,\"r0_fn_lo\":%d,\"r0_fn_hi\":%d,"
        "\"r0_crc_live\":\"0x%08X\",\"reval_attempts\":%llu,\"reval_crc_miss\":%llu,\"last_reval_crc\":\"0x%08X\"",
        r0_valid, r0_writes, r0_lo, r0_hi, r0_crc, static_cast<unsigned long long>(attempts),
        static_cast<unsigned long long>(misses), last_reval_crc);
    append_fmt(out,
               ",\"gen_fastpath\":%llu,\"range_links\":%d,\"range_index_overflow\":%d,\"lazy_manifests\":%d,"
               "\"lazy_manifest_overflow\":%d,\"candidate_overflow\":%llu,\"pair_aliases\":%llu,"
               "\"segment_alias_interp\":%llu,\"segment_native\":%llu",
               static_cast<unsigned long long>(overlay_loader_gen_fastpath()), overlay_loader_range_link_count(),
               overlay_loader_range_index_overflow(), overlay_loader_lazy_manifest_count(),
               overlay_loader_lazy_manifest_overflow(),
               static_cast<unsigned long long>(overlay_loader_candidate_overflow()),
               static_cast<unsigned long long>(overlay_loader_pair_aliases()),
               static_cast<unsigned long long>(overlay_loader_segment_alias_interp()),
               static_cast<unsigned long long>(overlay_loader_segment_native()));
    // The slots have no names of their own, so the argument order of the call decides which key
    // gets which number: slot 0 is printed as "irq_need_defer" and slot 5 as "irq_skip_nested".
    uint64_t irq[6] = {};
    psx_interrupt_delivery_diag(&irq[0], &irq[1], &irq[2], &irq[3], &irq[4], &irq[5]);
    append_fmt(out,
               ",\"irq_need_defer\":%llu,\"irq_need_delivery\":%llu,\"irq_skip_none\":%llu,\"irq_skip_sr\":%llu,"
               "\"irq_skip_cooldown\":%llu,\"irq_skip_nested\":%llu",
               static_cast<unsigned long long>(irq[0]), static_cast<unsigned long long>(irq[1]),
               static_cast<unsigned long long>(irq[2]), static_cast<unsigned long long>(irq[3]),
               static_cast<unsigned long long>(irq[4]), static_cast<unsigned long long>(irq[5]));
    // Same scheme as the interrupt counters: the slot order must match the key order, from
    // "ci_skip_unit" in slot 0 to "ci_enter" in slot 5.
    uint64_t ci[6] = {};
    overlay_loader_get_ci_skip_diag(&ci[0], &ci[1], &ci[2], &ci[3], &ci[4], &ci[5]);
    append_fmt(out,
               ",\"ci_skip_unit\":%llu,\"ci_skip_supp\":%llu,\"ci_skip_none\":%llu,\"ci_skip_sr\":%llu,"
               "\"ci_skip_deliv\":%llu,\"ci_enter\":%llu,\"call_unit_depth\":%d",
               static_cast<unsigned long long>(ci[0]), static_cast<unsigned long long>(ci[1]),
               static_cast<unsigned long long>(ci[2]), static_cast<unsigned long long>(ci[3]),
               static_cast<unsigned long long>(ci[4]), static_cast<unsigned long long>(ci[5]),
               overlay_loader_call_unit_depth());
    // The loader keeps no warm-image pool in this build.
    out += ",\"image_warm_loaded\":0,\"image_warm_pending\":0}";
    debug_server_send_line(out.c_str());
}

// Without pc the full dump is sent and lazy has no effect. With pc, a non-zero lazy picks the lazy
// dump for that address over the ordinary one.
void handle_overlay_candidates(int id, const char* line) {
    uint32_t pc = 0;
    const bool has_pc = hex_arg(line, "pc", &pc);
    const bool lazy = json_get_int(line, "lazy", 0) != 0;
    // Capturing by reference is fine here because send_embedded runs the fill before it returns
    // and does not keep it.
    send_embedded(id, "candidates", 65536, [&](char* buf, size_t size) {
        if (!has_pc) return overlay_loader_dump_candidates(buf, size);
        return lazy ? overlay_loader_dump_lazy_at(pc, buf, size) : overlay_loader_dump_candidates_at(pc, buf, size);
    });
}

// The buffer is 2,097,152 bytes, the largest in this group, which is a reason for send_embedded to
// use the heap and not the stack.
void handle_overlay_native_ring(int id, const char*) {
    send_embedded(id, "ring", size_t{2} << 20,
                  [](char* buf, size_t size) { return overlay_loader_dump_native_ring(buf, size); });
}

void handle_overlay_shadow_dump(int id, const char*) {
    send_embedded(id, "shadow", 256 * 1024,
                  [](char* buf, size_t size) { return overlay_loader_dump_shadow(buf, size); });
}

void handle_overlay_shadow_detail(int id, const char*) {
    send_embedded(id, "detail", 8192,
                  [](char* buf, size_t size) { return overlay_loader_dump_shadow_detail(buf, size); });
}

void handle_overlay_fp_dump(int id, const char* line) {
    std::filesystem::path path;
    std::string name;
    // A refused name has already been answered by client_file, hence the bare return.
    if (!client_file(id, line, "path", 511, "overlay_fp.json", &path, &name)) return;
    const uint32_t n = overlay_loader_write_fp_file(path.c_str());
    // The all-ones value marks a file that could not be opened, so a count of 0 is still a success
    // and is reported as an empty dump.
    if (n == 0xFFFFFFFFu) return send_error(id, "open failed");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":%s,\"entries\":%u}", id, json_quote(name.c_str()).c_str(),
                          n);
}

// Every call gets this same error reply; the arguments are not read.
void handle_overlay_static_entries(int id, const char*) {
    send_error(id, "no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)");
}

void handle_overlay_dump(int id, const char* line) {
    // Page numbers are addresses divided by 4096, so the scan starts at page 0x98 unless lo says
    // otherwise.
    uint32_t page = 0x98000u >> 12;
    char lo[32];
    // Base 0 accepts both 0x-prefixed and decimal text. The shift rounds down to a page, so
    // 0x9A123 starts at page 0x9A. The value is an offset into RAM: a page at or past the end
    // skips the loop and gives an empty region list.
    if (json_get_str(line, "lo", lo, sizeof lo))
        page = static_cast<uint32_t>(std::strtoull(lo, nullptr, 0) >> 12) & 0xFFFFFu;
    std::filesystem::path probe;
    std::string dir = "overlays";
    char dir_buf[512];
    if (json_get_str(line, "dir", dir_buf, sizeof dir_buf)) dir = dir_buf;
    std::string error;
    // Resolving a name inside the folder makes the folder and its parents, checked on the way.
    if (!psx::debug::output_path_resolve((dir + "/00000000.bin").c_str(), &probe, &error))
        return send_error(id, error.c_str());
    // The file name used for the check is only a placeholder; its parent is kept and the real
    // names are added for each region below.
    const std::filesystem::path folder = probe.parent_path();
    const uint32_t pages = g_psx_ram_size >> 12;
    // Each bitmap word covers 32 pages: page 0x98 (152) is bit 24 of word 4.
    const auto dirty = [](uint32_t p) { return (dirty_ram_get_bitmap_word(p >> 5) >> (p & 31)) & 1u; };
    std::string out;
    out.reserve(1024);
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"regions\":[", id);
    bool first = true;
    // The header has no step because the body advances p, by one on a clean page or past a whole
    // run of dirty ones. Pages 0x98 to 0x9A, all dirty, give one region at 0x00098000 of size
    // 0x3000.
    for (uint32_t p = page; p < pages;) {
        if (!dirty(p)) {
            ++p;
            continue;
        }
        const uint32_t start = p;
        while (p < pages && dirty(p)) ++p;
        const uint32_t addr = start << 12, size = (p - start) << 12;
        // The checksum of the contents becomes the file name, so dumping an unchanged region again
        // writes to the same name, and two regions with equal contents share one file.
        const uint32_t crc = static_cast<uint32_t>(::crc32(0L, g_psx_ram + addr, size));
        char name[16];
        std::snprintf(name, sizeof name, "%08X.bin", crc);
        // A file that cannot be written is skipped; the region is listed all the same.
        psx::atomic_write_file(folder / name, std::string_view(reinterpret_cast<const char*>(g_psx_ram + addr), size),
                               nullptr);
        // Caps the reply at about 64 KiB. An entry takes at most 83 characters, so a reserve of
        // 128 also covers the closing brackets. The break ends the scan with valid JSON, but this
        // region's file has already been written although it is not listed.
        if (out.size() + 128 > 65536) break;
        append_fmt(out, "%s{\"addr\":\"0x%08X\",\"size\":%u,\"crc32\":\"0x%08X\",\"file\":\"%s\"}", first ? "" : ",",
                   addr, size, crc, name);
        first = false;
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

void handle_autocompile_status(int id, const char*) {
    int enabled = 0;
    uint32_t triggers = 0, backoff = 0, futile = 0, write_tries = 0, provider_tries = 0;
    uint64_t pressure = 0;
    overlay_autocapture_get_status(&enabled, &triggers, &pressure);
    overlay_autocapture_get_futility(&backoff, &futile);
    int capture_active = 0, write_state = 0, write_pending = 0, provider_pending = 0;
    overlay_autocapture_get_gates(&capture_active, &write_state, &write_pending, &write_tries, &provider_pending,
                                  &provider_tries);
    // Read once, so the "wedged" flag and the "ms_since_sample" value in the same reply cannot
    // disagree.
    const uint64_t since = overlay_autocapture_ms_since_sample();
    const char* gate = overlay_autocapture_gate_name();
    char compile[4096];
    // An empty string here is what makes the "compile" value fall back to null if the status
    // writer produces nothing.
    compile[0] = '\0';
    const int n = autocompile_status_json(compile, sizeof compile);
    std::string out;
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"autocapture_enabled\":%d,\"triggers\":%u,\"futile_skips\":%u,"
               "\"backoff_mult\":%u,\"last_pressure\":%llu,\"last_insns_pressure\":%llu,\"autocapture\":{\"wedged\":%d,"
               "\"gate\":",
               id, enabled, triggers, futile, backoff, static_cast<unsigned long long>(pressure),
               static_cast<unsigned long long>(overlay_autocapture_last_insns_delta()),
               enabled && since > 30000 ? 1 : 0);
    // A null gate name becomes an empty JSON string, since the quoting helper is given text in
    // either case.
    out += json_quote(gate ? gate : "");
    append_fmt(out,
               ",\"ms_since_sample\":%llu,\"capture_active\":%d,\"write_state\":%d,\"write_job_pending\":%d,"
               "\"write_job_attempts\":%u,\"provider_pending\":%d,\"provider_attempts\":%u},\"compile\":",
               static_cast<unsigned long long>(since), capture_active, write_state, write_pending, write_tries,
               provider_pending, provider_tries);
    // The compile status is already JSON, so it is inserted as it stands; quoting it would turn
    // the object into a string.
    out += n > 0 && compile[0] ? compile : "null";
    out += "}";
    debug_server_send_line(out.c_str());
}

void handle_event_ring_dump(int id, const char* line) {
    std::filesystem::path path;
    std::string name;
    if (!client_file(id, line, "path", 255, "event_ring.json", &path, &name)) return;
    const int n = event_ring_dump_file(path.c_str());
    // Only a negative result is a failure, so an empty ring reports 0 entries and still succeeds.
    if (n < 0) return send_error(id, "event_ring file open failed");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":%s,\"entries\":%d}", id, json_quote(name.c_str()).c_str(),
                          n);
}

void handle_event_ring_tail(int id, const char* line) {
    long long n = json_get_int(line, "n", 64);
    // The limits also bound the buffer size computed from n, so neither a negative nor a huge
    // request reaches the allocation.
    if (n < 1) n = 1;
    if (n > 4000) n = 4000;
    // Allows 256 bytes per event plus 512 for the rest. The default of 64 events gives 16896 bytes
    // and the maximum of 4000 gives 1024512, which fits the int the dump function takes.
    const size_t size = static_cast<size_t>(n) * 256 + 512;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[size]);
    if (!buf) return send_error(id, "alloc failed");
    event_ring_dump_json(buf.get(), static_cast<int>(size), static_cast<int>(n));
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"ring\":", id);
    // The text is appended up to its terminator and goes in unquoted, so the dump has to leave a
    // complete, terminated JSON value in the buffer.
    out += buf.get();
    out += "}";
    debug_server_send_line(out.c_str());
}

void handle_event_ring_clear(int id, const char*) {
    event_ring_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"cleared\":true}", id);
}
