// The mod runtime's counters and commands, the launch timer's records, the resident packs
// and the netplay interface's summary.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/server/reply_text.h"
#include "debug/seams/mods.h"
#include "machine/core/launch_timing.h"
#include "machine/seams/frontend.h"
#include "machine/seams/netplay.h"
#include "netplay/netplay_session.h"

using psx::debug::append_fmt;
using psx::debug::json_get_int;
using psx::debug::send_error;

namespace {

using ull = unsigned long long;

// Size of the three parallel arrays in handle_mod_counters and the most counters one reply can
// list.
constexpr int kCounterCapacity = 128;
constexpr size_t kCounterNameMax = 94;
constexpr int kModReplySize = 1024;
constexpr size_t kModReplyEscapedMax = 2045;
constexpr size_t kLaunchCapacity = 256;
constexpr size_t kLabelEscapedMax = 384;

// Counter names lose control characters, quotes and backslashes, and stop at 94 bytes.
std::string plain_counter_name(const char* name) {
    // Characters are dropped, not escaped, so names differing only in dropped characters look the
    // same in the reply: a"b and ab both give ab. A null name gives an empty string.
    std::string out;
    for (const char* p = name ? name : ""; *p && out.size() < kCounterNameMax; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') continue;
        out += static_cast<char>(c);
    }
    return out;
}

// A mod command's reply keeps its line breaks as \n and drops other control characters.
std::string escape_mod_reply(const char* text) {
    std::string out;
    // The limit is tested before each character, so a two-byte escape may end one byte past it. A
    // terminated reply in the 1024-byte buffer has at most 1023 characters; before the last one no
    // more than 2044 bytes are written, so even a reply made only of quotes comes through whole,
    // at 2046.
    for (const char* p = text; *p && out.size() < kModReplyEscapedMax; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Package and feature labels: control characters as \u00XX; an escape that would pass the
// limit ends the text.
std::string escape_label(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        char piece[8];
        if (c == '"' || c == '\\') {
            piece[0] = '\\';
            piece[1] = static_cast<char>(c);
            piece[2] = '\0';
        } else if (c < 0x20) {
            std::snprintf(piece, sizeof piece, "\\u%04X", c);
        } else {
            piece[0] = static_cast<char>(c);
            piece[1] = '\0';
        }
        const size_t n = std::strlen(piece);
        // Exactly 384 bytes are allowed. If 380 are used and a control character comes next, its
        // six-byte escape would reach 386, so the text ends there instead of splitting the escape.
        if (out.size() + n > kLabelEscapedMax) break;
        out += piece;
    }
    return out;
}

// A text producer's answer, retried into the next buffer size while it does not fit.
template <typename Produce>
std::unique_ptr<char[]> produce_growing(const size_t* sizes, size_t count, size_t* used, Produce produce) {
    // The sizes must be in ascending order. Each buffer is released at the end of its pass, before
    // the next one is allocated, so only one is held at a time.
    for (size_t i = 0; i < count; ++i) {
        std::unique_ptr<char[]> buf(new (std::nothrow) char[sizes[i]]);
        // Null is returned both here, when memory runs out, and after the last size has proved too
        // small, so the callers answer both cases with the same error.
        if (!buf) return nullptr;
        buf[0] = '\0';
        // A zero result is taken as "did not fit" and leads to another call with a bigger buffer.
        // produce may therefore run several times for one request and must be repeatable.
        if (produce(buf.get(), sizes[i]) != 0) {
            *used = sizes[i];
            return buf;
        }
    }
    return nullptr;
}

} // namespace

// Takes the counters in one snapshot through the mod seam table, then formats them from local
// arrays. The overflow value is passed on as the snapshot gave it.
void handle_mod_counters(int id, const char*) {
    const char* names[kCounterCapacity] = {};
    uint64_t counts[kCounterCapacity] = {};
    uint64_t last[kCounterCapacity] = {};
    uint64_t overflow = 0;
    int n = psx::debug_mods_seams.psx_mod_counters_snapshot(names, counts, last, kCounterCapacity, &overflow);
    // The result is held to the array bounds before it is used as a loop limit or converted to
    // size_t, where a negative value would become enormous.
    if (n < 0) n = 0;
    if (n > kCounterCapacity) n = kCounterCapacity;
    // Budgeted as 160 bytes a counter; a std::string grows past it rather than cut a reply.
    std::string out;
    try {
        out.reserve(static_cast<size_t>(n) * 160 + 256);
    } catch (const std::bad_alloc&) {
        return send_error(id, "alloc failed");
    }
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"counters\":[", id, ull(s_frame_count));
    for (int i = 0; i < n; ++i) {
        out += i ? ",{\"name\":\"" : "{\"name\":\"";
        out += plain_counter_name(names[i]);
        append_fmt(out, "\",\"count\":%llu,\"last_frame\":%llu}", ull(counts[i]), ull(last[i]));
    }
    append_fmt(out, "],\"overflow\":%llu}", ull(overflow));
    debug_server_send_line(out.c_str());
}

// Runs a mod's command with its arguments as one plain string. Only a missing name is refused;
// missing args become an empty string.
void handle_mod_cmd(int id, const char* line) {
    char name[64];
    if (!json_get_str(line, "name", name, sizeof name)) return send_error(id, "name required");
    char args[1024] = "";
    if (!json_get_str(line, "args", args, sizeof args)) args[0] = '\0';
    char reply[kModReplySize] = "";
    const int result = psx::debug_mods_seams.psx_mod_run_command(name, args, reply, sizeof reply);
    // -1 is set apart for a name nobody handles. Any other result, negative ones included, goes
    // back as ok true with the number in result, so a client must read result to learn how the
    // command itself fared.
    if (result == -1) return send_error(id, "unknown mod command");
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"result\":%d,\"reply\":\"", id, result);
    out += escape_mod_reply(reply);
    out += "\"}";
    debug_server_send_line(out.c_str());
}

void handle_host_launch_timings(int id, const char* line) {
    long long count = json_get_int(line, "count", static_cast<long long>(kLaunchCapacity));
    // Counts out of range are corrected instead of refused: 0 becomes 1 and 1000 becomes 256. This
    // also keeps the array size below positive.
    if (count < 1) count = 1;
    if (count > static_cast<long long>(kLaunchCapacity)) count = kLaunchCapacity;
    std::unique_ptr<HostLaunchTimingRecord[]> records(new (std::nothrow) HostLaunchTimingRecord[count]);
    if (!records) return send_error(id, "alloc failed");
    uint64_t total = 0, overwritten = 0;
    const size_t n = host_launch_timing_snapshot(records.get(), static_cast<size_t>(count), &total, &overwritten);
    std::string out;
    try {
        // 1536 bytes a record leaves room for two labels at their 384-byte limit, 768 together,
        // beside the fixed fields. n is the number of records actually returned, which may be
        // below count.
        out.reserve(n * 1536 + 512);
    } catch (const std::bad_alloc&) {
        return send_error(id, "alloc failed");
    }
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"clock\":\"steady_us\",\"nested_durations_overlap\":true,\"capacity\":%zu,"
               "\"total\":%llu,\"overwritten\":%llu,\"entries\":[",
               id, kLaunchCapacity, ull(total), ull(total > kLaunchCapacity ? total - kLaunchCapacity : 0));
    for (size_t i = 0; i < n; ++i) {
        const HostLaunchTimingRecord& r = records[i];
        append_fmt(out,
                   "%s{\"seq\":%llu,\"scope_id\":%llu,\"parent_id\":%llu,\"stage\":\"%s\",\"start_us\":%llu,"
                   "\"duration_us\":%llu,\"ok\":%u,\"package\":\"",
                   i ? "," : "", ull(r.seq), ull(r.scope_id), ull(r.parent_id),
                   host_launch_timing_stage_name(r.stage), ull(r.start_us), ull(r.duration_us), r.ok);
        out += escape_label(r.package);
        out += "\",\"feature\":\"";
        out += escape_label(r.feature);
        append_fmt(out, "\",\"labels_truncated\":%u}", r.labels_truncated);
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

// The buffer grows fourfold or so per try, from 4 KiB up to 4 MiB, until the producer reports
// success.
void handle_resident_status(int id, const char*) {
    static const size_t kSizes[] = {4u << 10, 16u << 10, 64u << 10, 256u << 10, 1u << 20, 4u << 20};
    size_t size = 0;
    std::unique_ptr<char[]> packs =
        produce_growing(kSizes, sizeof kSizes / sizeof kSizes[0], &size,
                        [](char* buf, size_t n) { return psx::debug_mods_seams.psx_resident_status_json(buf, n); });
    if (!packs) return send_error(id, "resident status too large");
    std::string out;
    try {
        out.reserve(size + 64);
    } catch (const std::bad_alloc&) {
        return send_error(id, "alloc failed");
    }
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"packs\":", id);
    // The producer's text is inserted unquoted and unescaped as the value of packs, so it has to
    // be one complete JSON value.
    out += packs.get();
    out += "}";
    debug_server_send_line(out.c_str());
}

// Every output variable starts at zero or an empty string, so a field that a call leaves unset
// prints as a defined value. The fields come from separate calls, not from one joint snapshot.
void handle_netplay_status(int id, const char*) {
    char arch[32] = "";
    int max_players = 0, players = 0;
    psx_netplay_diag_snapshot(arch, sizeof arch, &max_players, &players);
    char stall[64] = "";
    uint32_t tick = 0;
    int lead = 0;
    psx_netplay_admit_wait_info(stall, sizeof stall, &tick, &lead);
    uint32_t desync_tick = 0, local_hash = 0, remote_hash = 0;
    const int desync = psx_netplay_input_desync(&desync_tick, &local_hash, &remote_hash);
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"active\":%d,\"host\":%d,\"rollback\":%d,\"architecture\":", id,
               psx_netplay_active(), psx_netplay_is_host(), psx_netplay_rollback_mode());
    // json_quote supplies the surrounding quotes itself, which is why the format before it ends at
    // the colon. The stall text below works the same way.
    out += psx::debug::json_quote(arch);
    append_fmt(out, ",\"max_players\":%d,\"players\":%d,\"tick\":%u,\"resolved_through\":%u,\"stall\":", max_players,
               players, tick, psx_netplay_resolved_through());
    out += psx::debug::json_quote(stall);
    append_fmt(out, ",\"remote_lead\":%d,\"desync\":%d,\"desync_tick\":%u,\"local_hash\":%u,\"remote_hash\":%u}", lead,
               desync, desync_tick, local_hash, remote_hash);
    debug_server_send_line(out.c_str());
}

// Negative frame bounds are brought to one form each: a low bound becomes 0 and a high bound
// becomes -1, which is also what an omitted frame_hi sends on.
void handle_resident_events(int id, const char* line) {
    long long frame_lo = json_get_int(line, "frame_lo", 0);
    if (frame_lo < 0) frame_lo = 0;
    long long frame_hi = json_get_int(line, "frame_hi", -1);
    if (frame_hi < 0) frame_hi = -1;
    const long long count = json_get_int(line, "count", 4096);
    // Zero and negative counts are refused here, unlike in handle_host_launch_timings, which
    // raises them to 1.
    if (count <= 0) return send_error(id, "count must be positive");
    static const size_t kSizes[] = {64u << 10, 256u << 10, 1u << 20, 4u << 20, 16u << 20};
    size_t size = 0;
    std::unique_ptr<char[]> log =
        produce_growing(kSizes, sizeof kSizes / sizeof kSizes[0], &size, [&](char* buf, size_t n) {
            // The lambda captures the request's bounds by reference, so each retry with a bigger
            // buffer asks for the same range. The count is capped at 0x7FFFFFFF before it is
            // narrowed: 3000000000 would not fit an int.
            return psx::debug_mods_seams.psx_resident_events_json(
                buf, n, static_cast<int64_t>(frame_lo), static_cast<int64_t>(frame_hi),
                static_cast<int>(count > 0x7FFFFFFF ? 0x7FFFFFFF : count));
        });
    if (!log) return send_error(id, "resident events too large");
    // Merges the producer's object into the reply by dropping leading white space and the opening
    // brace. With id 7, {"events":[]} becomes {"id":7,"ok":true,"events":[]}.
    const char* body = log.get();
    while (*body == ' ' || *body == '\t' || *body == '\n' || *body == '\r') ++body;
    if (*body == '{') ++body;
    std::string out;
    try {
        out.reserve(size + 64);
    } catch (const std::bad_alloc&) {
        return send_error(id, "alloc failed");
    }
    append_fmt(out, "{\"id\":%d,\"ok\":true,", id);
    // No closing brace is added, since the producer's own last brace now ends the reply.
    out += body;
    debug_server_send_line(out.c_str());
}
