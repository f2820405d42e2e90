// The widescreen tuning commands: scanlines, the backdrop ring and UI groups, the backdrop
// margin, stretch and debug matcher, the GTE's far threshold, dome expansion and its
// probe, the primitive census and the background-column refresh fix. The settings are the
// enhancement's own words; these handlers only write and read them back.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/rings/backdrop_stats.h"
#include "debug/server/output_path.h"
#include "debug/server/reply_text.h"
#include "debug/seams/frontend.h"
#include "enhance/backdrop.h"
#include "enhance/bg2d_stream.h"
#include "enhance/widescreen.h"
#include "enhance/ws_diagnostics.h"
#include "gpu/gpu_diagnostics.h"
#include "gpu/seams/enhance.h"
#include "machine/gte/gte_precision.h"

namespace {

using psx::debug::json_get_int;
using psx::debug::send_error;

// Stands for a missing key where negative values are meaningful, as with the margin modes and the
// far threshold. Elsewhere in these handlers -1 does that job. A client that sends exactly this
// number is treated as having sent nothing.
constexpr long long kAbsent = -123456789;

// A producer's members spliced after "ok" in a buffer of size bytes.
void send_fragment(int id, size_t size, int (*producer)(char*, size_t)) {
    // Buffers here run to 512 KiB, so they live on the heap, and a failed allocation becomes an
    // error reply instead of an exception leaving the handler. The zero fill keeps the text
    // terminated even if the producer writes nothing.
    std::vector<char> buf;
    try {
        buf.assign(size, '\0');
    } catch (const std::bad_alloc&) {
        return send_error(id, "alloc failed");
    }
    // The producer's return value is not used; its text is read up to the terminator. The comma
    // before it is fixed, so a producer has to supply at least one member for the reply to parse.
    producer(buf.data(), buf.size());
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, buf.data());
}

} // namespace

// Starts from the current pair and overlays the keys that were sent, since the setter takes both
// values at once. A request without keys therefore writes back what it read.
void handle_scanline(int id, const char* line) {
    float strength = 0.0f;
    int on = psx::debug_frontend_seams.psx_video_get_scanlines(&strength);
    const long long want_on = json_get_int(line, "on", -1);
    if (want_on >= 0) on = want_on != 0;
    const long long pct = json_get_int(line, "pct", -1);
    // A percentage outside 0..100 is ignored, not refused; the client sees this from the unchanged
    // strength_pct in the reply.
    if (pct >= 0 && pct <= 100) strength = static_cast<float>(pct) / 100.0f;
    psx::debug_frontend_seams.psx_video_set_scanlines(on, strength);
    float now = 0.0f;
    const int scanlines = psx::debug_frontend_seams.psx_video_get_scanlines(&now);
    // Rounding matters because the strength is a float: 29 is stored as slightly less than 0.29,
    // and cutting off 28.99999 would report 28.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"scanlines\":%d,\"strength_pct\":%ld}", id, scanlines,
                          std::lround(static_cast<double>(now) * 100.0));
}

void handle_ws_backdrop_ring(int id, const char*) { send_fragment(id, 64 * 1024, psx_ws_backdrop_ring_json); }

void handle_ws_ui_groups(int id, const char*) { send_fragment(id, 512 * 1024, psx_ws_ui_groups_json); }

void handle_ws_backdrop_margin(int id, const char* line) {
    const long long m = json_get_int(line, "m", kAbsent);
    // A value that does not fit an int is dropped instead of being narrowed into a different mode.
    // The reply shows the mode in force either way.
    if (m != kAbsent && m >= INT32_MIN && m <= INT32_MAX) gpu_ws_set_backdrop_margin_mode(static_cast<int>(m));
    const int margin = gpu_ws_backdrop_margin_mode();
    // The margin is a mode and a width in one number: -2 is adaptive, other negatives take the
    // whole row, 0 is off, and a positive value such as 24 widens columns. The test for -2 has to
    // come before the one for negatives.
    const char* mode = margin == -2 ? "adaptive" : margin < 0 ? "whole-row" : margin == 0 ? "off" : "widen-cols";
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"margin\":%d,\"mode\":\"%s\"}", id, margin, mode);
}

void handle_ws_backdrop_stretch(int id, const char* line) {
    struct Setting {
        const char* key;
        int* word;
    };
    // Maps each request key to the global it sets, so one loop serves all four. Keys are
    // independent: a missing or negative one leaves its word alone, which also means that no
    // negative value can be set from here.
    const Setting settings[] = {{"on", &g_ws_bd_stretch_on},
                                {"pct", &g_ws_bd_stretch_pct},
                                {"thresh", &g_ws_bd_phase_thresh},
                                {"mode", &g_ws_bd_phase_mode}};
    for (const Setting& s : settings) {
        const long long v = json_get_int(line, s.key, -1);
        if (v >= 0 && v <= INT32_MAX) *s.word = static_cast<int>(v);
    }
    uint32_t bd_lo = 0, bd_hi = 0, src_lo = 0, src_hi = 0;
    gpu_ws_backdrop_ranges(&bd_lo, &bd_hi, &src_lo, &src_hi);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"on\":%d,\"pct\":%d,\"thresh\":%d,\"mode\":%d,\"dbg\":{\"applied\":%d,\"prims\":%d,"
        "\"wide_cur\":%d,\"base\":%d,\"wide_w\":%d,\"off\":%d,\"bd_lo\":\"%08x\",\"bd_hi\":\"%08x\",\"src_lo\":\"%08x\","
        "\"src_hi\":\"%08x\"}}",
        id, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_ws_bd_phase_thresh, g_ws_bd_phase_mode, g_bdg_applied,
        g_bdg_prims, g_bdg_cur, g_bdg_base, g_bdg_w, g_bdg_off, bd_lo, bd_hi, src_lo, src_hi);
}

// Reads all four classifier values, replaces those the request names and writes the set back,
// because the setter has no way to change just one.
void handle_ws_dbg_stretch(int id, const char* line) {
    int mode = 0;
    uint32_t lo = 0, hi = 0, clut = 0;
    gpu_ws_get_debug_classify(&mode, &lo, &hi, &clut);
    const long long want_mode = json_get_int(line, "mode", -1);
    if (want_mode >= 0 && want_mode <= INT32_MAX) {
        // Naming a mode, 0 included, also turns the stretch on and selects phase mode 1. These are
        // the same globals handle_ws_backdrop_stretch writes, so its settings change as well.
        mode = static_cast<int>(want_mode);
        g_ws_bd_stretch_on = 1;
        g_ws_bd_phase_mode = 1;
    }
    const long long pct = json_get_int(line, "pct", -1);
    if (pct >= 0 && pct <= INT32_MAX) g_ws_bd_stretch_pct = static_cast<int>(pct);
    uint32_t value = 0;
    // The mask drops the top three address bits, so a cached address such as 0x80012340 and its
    // physical form 0x00012340 mean the same place. The clut is kept to 16 bits.
    if (psx::debug::json_get_addr(line, "lo", &value)) lo = value & 0x1FFFFFFFu;
    if (psx::debug::json_get_addr(line, "hi", &value)) hi = value & 0x1FFFFFFFu;
    if (psx::debug::json_get_addr(line, "clut", &value)) clut = value & 0xFFFFu;
    gpu_ws_set_debug_classify(mode, lo, hi, clut);
    // Read back so the reply carries what the classifier holds, not what was asked for.
    gpu_ws_get_debug_classify(&mode, &lo, &hi, &clut);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"on\":%d,\"pct\":%d,\"lo\":\"%08x\",\"hi\":\"%08x\","
                          "\"clut\":\"%04x\",\"matched\":%u,\"matched_tagged\":%u,\"applied\":%d}",
                          id, mode, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, lo, hi, clut & 0xFFFFu, g_dbg_match_n,
                          g_dbg_match_tagged, g_bdg_applied);
}

void handle_ws_far_threshold(int id, const char* line) {
    const long long t = json_get_int(line, "t", kAbsent);
    if (t != kAbsent && t >= INT32_MIN && t <= INT32_MAX) gte_ws_set_far_threshold(static_cast<int32_t>(t));
    int32_t lo = 0, hi = 0;
    uint32_t n = 0, far = 0;
    gte_ws_get_sz_stats(&lo, &hi, &n, &far);
    // With no depth samples a minimum has no meaning, so sz_min is sent as 0 when sz_n is 0.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"threshold\":%d,\"sz_min\":%d,\"sz_max\":%d,\"sz_n\":%u,"
                          "\"sz_far\":%u}",
                          id, gte_ws_get_far_threshold(), n ? lo : 0, hi, n, far);
}

// Missing keys take fixed defaults here, not the current settings: a request with no keys switches
// the expansion on at 16/9. To turn it off a client must send on as 0.
void handle_ws_dome(int id, const char* line) {
    const int on = json_get_int(line, "on", 1) != 0 ? 1 : 0;
    long long num = json_get_int(line, "num", 16);
    long long den = json_get_int(line, "den", 9);
    // Clamping before the casts makes the narrowing exact, so the echoed num and den equal what
    // was set. 5000000000 becomes 2147483647 instead of wrapping.
    num = std::clamp(num, static_cast<long long>(INT32_MIN), static_cast<long long>(INT32_MAX));
    den = std::clamp(den, static_cast<long long>(INT32_MIN), static_cast<long long>(INT32_MAX));
    gte_ws_set_dome_expand(on, static_cast<int32_t>(num), static_cast<int32_t>(den));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"num\":%lld,\"den\":%lld}", id, on, num, den);
}

void handle_ws_dome_probe(int id, const char* line) {
    const long long on = json_get_int(line, "on", -1);
    const long long thr = json_get_int(line, "thr", -1);
    // The probe is reconfigured just when on is given; otherwise the request is a plain dump and
    // thr has no effect.
    if (on >= 0) gte_dome_probe(on != 0, static_cast<int32_t>(std::min<long long>(thr, INT32_MAX)));
    constexpr int kEntries = 48;
    uint32_t sites[kEntries], counts[kEntries];
    int32_t max_sz[kEntries];
    // The clamp keeps the loops inside the 48-entry arrays and turns a negative result into an
    // empty list.
    const int n = std::clamp(gte_dome_probe_dump(sites, counts, max_sz, kEntries), 0, kEntries);
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    // Sorts indices and not the data, because the three arrays belong together by position. Counts
    // of 3, 9, 3 give the order 1, 0, 2; the stable sort keeps equal counts in dump order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return counts[a] > counts[b]; });
    std::string funcs;
    for (int i : order) {
        // Entries come highest count first, so the size cap drops the least frequent ones. n still
        // gives the number collected, which can exceed the length of funcs.
        if (funcs.size() > 4015) break;
        psx::debug::append_fmt(funcs, "%s{\"ra\":\"0x%08X\",\"n\":%u,\"max_sz\":%d}", funcs.empty() ? "" : ",",
                               sites[i], counts[i], max_sz[i]);
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"n\":%d,\"funcs\":[%s]}", id, n, funcs.c_str());
}

// Two requests share this command. An action of on or off switches the census and returns; without
// one of those two words the request is a dump and needs start and end.
void handle_ws_census(int id, const char* line) {
    char action[16];
    if (json_get_str(line, "action", action, sizeof action) &&
        (std::strcmp(action, "on") == 0 || std::strcmp(action, "off") == 0)) {
        const int on = std::strcmp(action, "on") == 0 ? 1 : 0;
        gpu_ws_census_set(on);
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"seq\":%llu}", id, on,
                                     static_cast<unsigned long long>(gpu_ws_census_seq()));
    }
    const long long start = json_get_int(line, "start", -1);
    const long long end = json_get_int(line, "end", -1);
    // Both bounds must fit 32 bits, since the dump takes uint32_t and a larger number would
    // silently select other rows.
    if (start < 0 || end < 0 || start > UINT32_MAX || end > UINT32_MAX)
        return send_error(id, "missing start/end (or action on|off)");
    char out[256];
    if (!json_get_str(line, "out", out, sizeof out)) std::strcpy(out, "psx_census.csv");
    // The client's file name stays inside the debug output folder.
    std::filesystem::path path;
    std::string error;
    if (!psx::debug::output_path_resolve(out, &path, &error)) return send_error(id, error.c_str());
    const uint32_t rows =
        gpu_ws_census_dump(static_cast<uint32_t>(start), static_cast<uint32_t>(end), path.string().c_str());
    // The all-ones row count is the dump's failure mark, so 0 rows remains an ordinary answer.
    if (rows == 0xFFFFFFFFu) return send_error(id, "census dump: cannot open file");
    // The reply names the file as the client gave it, not the resolved path. json_quote adds the
    // surrounding quotes itself, which is why %s has none.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"rows\":%u,\"path\":%s,\"seq\":%llu}", id, rows,
                          psx::debug::json_quote(out).c_str(), static_cast<unsigned long long>(gpu_ws_census_seq()));
}

void handle_ktr6_freshfix(int id, const char* line) {
    const long long on = json_get_int(line, "on", -1);
    // Applied before the validation below, so one request can switch the setting and check the
    // result under it.
    if (on >= 0) gpu_ws_ktr6_set_freshfix(on != 0);
    // A validate_bad of -1 means no validation ran, while 0 means one ran and found no mismatch.
    long long total = 0, bad = -1;
    if (json_get_int(line, "validate", 0) > 0) {
        int mismatches = 0;
        total = gpu_ws_ktr6_validate(&mismatches);
        bad = mismatches;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freshfix\":%d,\"last_refill_cols\":%lld,\"validate_total\":%lld,"
                          "\"validate_bad\":%lld}",
                          id, gpu_ws_ktr6_freshfix_get(), static_cast<long long>(gpu_ws_ktr6_refill_cols()), total,
                          bad);
}
