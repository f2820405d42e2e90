// Disc changes through the tray, the game menu, and the drive's read, timing and burst
// views with the host's load-acceleration switches. The tray and the menu keep their own
// records; these commands only ask and print.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/seams/frontend.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "machine/dma/dma_diagnostics.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/devices.h"

namespace {

using psx::debug::json_get_int;
using psx::debug::json_quote;

// Passed as the second argument of the tray cycle call, so a disc selection and a reinsert from
// these commands carry different origin values.
constexpr int kOriginDebugSelect = 3;
constexpr int kOriginDebugReinsert = 4;
// Bounds the joined list of quoted paths, commas included, in the disc selection reply.
constexpr size_t kPathsLimit = 2047;

// Only 0 and 1 move a switch.
void apply_switch(const char* line, int32_t* target) {
    // The default of -1 is neither switch value, so a request without n changes nothing and simply
    // reads the current state.
    const long long n = json_get_int(line, "n", -1);
    if (n == 0 || n == 1) *target = static_cast<int32_t>(n);
}

} // namespace

// With n absent or zero the tray is not touched and only the roster and drive state are reported.
// A failed change still sends the full reply, with "ok" false.
void handle_disc_select(int id, const char* line) {
    const int count = psx::debug_frontend_seams.psx_disc_tray_disc_count();
    if (count <= 0) return psx::debug::send_error(id, "no multi-disc roster registered");
    const long long n = json_get_int(line, "n", 0);
    bool ok = true;
    if (n != 0) {
        // Values that do not fit an int become -1 instead of being truncated. Otherwise 4294967297
        // would turn into 1 and ask for the first disc.
        const int disc = n < 0 || n > 0x7FFFFFFF ? -1 : static_cast<int>(n);
        ok = psx::debug_frontend_seams.psx_disc_tray_cycle(disc, kOriginDebugSelect) == 0;
    }
    std::string discs;
    for (int d = 1; d <= count; ++d) {
        const char* path = psx::debug_frontend_seams.psx_disc_tray_disc_path(d);
        const std::string item = (d > 1 ? "," : "") + json_quote(path ? path : "");
        // Discs are numbered from 1, and the list stops at the first path that would exceed the
        // limit. It is then a leading part of the roster, and "count" can be larger than the
        // number of paths shown.
        if (discs.size() + item.size() > kPathsLimit) break;
        discs += item;
    }
    // Taken after the cycle request, so the reply describes the drive as that request left it.
    CdromDebugSnapshot drive = {};
    cdrom_debug_snapshot(&drive);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":%s,\"count\":%d,\"selected\":%d,\"discs\":[%s],\"has_disc\":%d,"
        "\"sectors\":%u,\"tracks\":%d}",
        id, ok ? "true" : "false", count, psx::debug_frontend_seams.psx_disc_tray_mounted_disc(), discs.c_str(),
        drive.has_disc, cdrom_mounted_sector_count(), cdrom_mounted_track_count());
}

void handle_cd_reinsert(int id, const char*) {
    // Disc 0 reaches the tray only from here, since the selection command treats 0 as a query. A
    // zero return counts as success.
    const bool ok = psx::debug_frontend_seams.psx_disc_tray_cycle(0, kOriginDebugReinsert) == 0;
    CdromDebugSnapshot drive = {};
    cdrom_debug_snapshot(&drive);
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"has_disc\":%d}", id, ok ? "true" : "false", drive.has_disc);
}

void handle_runtime_menu(int id, const char* line) {
    // Starts empty, so a request without an op behaves like "status": nothing is changed and "ok"
    // stays true.
    char op[32] = "";
    json_get_str(line, "op", op, sizeof op);
    bool ok = true;
    if (!std::strcmp(op, "open")) {
        ok = psx::debug_frontend_seams.psx_runtime_menu_open() != 0;
    } else if (!std::strcmp(op, "close")) {
        psx::debug_frontend_seams.psx_runtime_menu_close();
    } else if (!std::strcmp(op, "select")) {
        const long long n = json_get_int(line, "n", 0);
        // The conditions are evaluated left to right: the menu must be open and n must lie between
        // 1 and the disc count before n is narrowed to int and passed on.
        ok = psx::debug_frontend_seams.psx_runtime_menu_is_open() && n >= 1 &&
             n <= psx::debug_frontend_seams.psx_disc_tray_disc_count() &&
             psx::debug_frontend_seams.psx_runtime_menu_select_disc(static_cast<int>(n)) != 0;
    } else if (!std::strcmp(op, "insert")) {
        // a closed menu inserts nothing and leaves the tray log alone
        ok = psx::debug_frontend_seams.psx_runtime_menu_is_open() &&
             psx::debug_frontend_seams.psx_runtime_menu_insert() != 0;
    } else if (!std::strcmp(op, "input")) {
        const long long button = json_get_int(line, "button", -1);
        // A button outside 0 to 6, or none at all, is dropped without an error, so "ok" remains
        // true.
        if (button >= 0 && button <= 6) psx::debug_frontend_seams.psx_runtime_menu_input(static_cast<int>(button), 0);
    } else if (op[0] && std::strcmp(op, "status")) {
        // An unknown op changes nothing, but the state below is still sent along with "ok" false.
        ok = false;
    }
    int last = 0;
    // Read after the op has run, like the menu and disc fields in the reply.
    const uint64_t events = psx::debug_frontend_seams.psx_debug_disc_tray_total(&last);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":%s,\"open\":%d,\"selected\":%d,\"mounted\":%d,\"tray_events\":%llu,"
        "\"last_result\":%d}",
        id, ok ? "true" : "false", psx::debug_frontend_seams.psx_runtime_menu_is_open() ? 1 : 0,
        psx::debug_frontend_seams.psx_runtime_menu_selected_disc(),
        psx::debug_frontend_seams.psx_disc_tray_mounted_disc(), static_cast<unsigned long long>(events), last);
}

void handle_cdrom_instant_rate(int id, const char* line) {
    const long long n = json_get_int(line, "n", 0);
    // Only a positive n sets the rate, cut to the largest int32 value. Zero, a negative number or
    // no n leaves it alone, and the reply prints what the getter returns rather than the request.
    if (n > 0) cdrom_set_instant_rate(static_cast<int32_t>(std::min<long long>(n, 0x7FFFFFFF)));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"instant_max_per_frame\":%d}", id, cdrom_get_instant_rate());
}

void handle_cdrom_timing(int id, const char* line) {
    // The reset comes before the statistics are collected, so a request with reset 1 is answered
    // with the figures that follow it.
    if (json_get_int(line, "reset", 0) == 1) cdrom_timing_reset();
    char stats[2048] = "";
    // The returned length is capped below at the last usable byte of the buffer, so a value larger
    // than the buffer cannot cause a read past its end. Zero or a negative value gives no members.
    const int n = cdrom_timing_stats_json(stats, sizeof stats);
    // the owner writes an object; its members go after "ok"
    std::string members(stats, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof stats - 1) : 0);
    // Strips the outer braces so the members can join this reply: {"a":1} becomes "a":1. An empty
    // object leaves nothing, and the comma after "ok" is then omitted.
    if (members.size() >= 2 && members.front() == '{' && members.back() == '}')
        members = members.substr(1, members.size() - 2);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, members.empty() ? "" : ",", members.c_str());
}

void handle_turbo_loads(int id, const char* line) {
    // The frontend pointers used here are dereferenced directly and must be set before this
    // command runs. The switch is applied first, so "enabled" shows its new position.
    apply_switch(line, psx::debug_frontend_seams.turbo_loads_enabled);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"load_active\":%d,\"game_started\":%d,"
        "\"turbo_frames\":%llu}",
        id, *psx::debug_frontend_seams.turbo_loads_enabled ? 1 : 0, cdrom_load_in_progress() ? 1 : 0,
        fntrace_is_game_started() ? 1 : 0,
        static_cast<unsigned long long>(*psx::debug_frontend_seams.turbo_loads_frames));
}

void handle_turbo_audio_sink(int id, const char* line) {
    apply_switch(line, psx::debug_frontend_seams.turbo_audio_sink_enabled);
    // "enabled" is the switch this command moves, while "active" is a separate frontend flag that
    // is only reported.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"active\":%d,\"discarded_spu_frames\":%llu}", id,
                          *psx::debug_frontend_seams.turbo_audio_sink_enabled ? 1 : 0,
                          *psx::debug_frontend_seams.turbo_audio_sink_active ? 1 : 0,
                          static_cast<unsigned long long>(*psx::debug_frontend_seams.turbo_audio_sink_frames));
}

void handle_disc_tray_log(int id, const char*) {
    char members[12288];
    // The text goes straight after a comma inside this reply, so the tray must supply bare object
    // members without outer braces.
    psx::debug_frontend_seams.psx_debug_disc_tray_log_json(members, sizeof members);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, members);
}

void handle_cd_read_log(int id, const char* line) {
    const uint32_t total = cd_dma_log_get_total();
    // A negative tail wraps to a huge unsigned number, which the minimum below reduces again, so
    // -1 means as much of the log as is held.
    const uint32_t tail = static_cast<uint32_t>(json_get_int(line, "tail", 256));
    const long long lba_lo = json_get_int(line, "lba_lo", -1);
    // The default of -1 becomes 0xFFFFFFFF, which leaves the top open. Both LBA bounds are
    // inclusive.
    const uint32_t lba_hi = static_cast<uint32_t>(json_get_int(line, "lba_hi", -1));
    const long long max_entries = json_get_int(line, "max_entries", 65536);
    const uint32_t count = std::min<uint32_t>(std::min(total, tail), CD_DMA_LOG_SIZE);
    // The reply is sent in pieces: this header, one piece for each entry, then the closing
    // brackets. "count" is therefore the number of records examined, fixed before filtering, and
    // can exceed the number listed.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", id, total, count);
    long long listed = 0;
    for (uint32_t i = total - count; i < total; ++i) {
        uint32_t lba = 0, dest = 0, size = 0;
        cd_dma_log_get_entry(i, &lba, &dest, &size);
        // Records with a negative LBA are dropped before the entry limit is checked and do not use
        // it up. The walk runs from old to new, so max_entries keeps the oldest matches.
        if (static_cast<int32_t>(lba) < 0) continue;
        if (listed >= max_entries) break;
        if (static_cast<int32_t>(lba) < lba_lo || lba > lba_hi) continue;
        debug_server_send_fmt("%s{\"lba\":%d,\"dest\":\"0x%08X\",\"size\":%u}", listed ? "," : "",
                              static_cast<int32_t>(lba), dest, size);
        ++listed;
    }
    debug_server_send_line("]}");
}

void handle_cdrom_bursts(int id, const char* line) {
    const long long asked = json_get_int(line, "count", 32);
    // Requests below 2 become 1 and large ones are cut to the burst ring size, so the vector has
    // at least one element and its size equals the count passed to the getter.
    const uint32_t count = static_cast<uint32_t>(asked < 2 ? 1 : std::min<long long>(asked, CDROM_BURST_SIZE));
    std::vector<CdromBurst> bursts(count);
    const uint32_t got = cdrom_get_bursts(bursts.data(), count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"instant_max_per_frame\":%d,\"bursts\":[", id,
                          cdrom_get_burst_total(), cdrom_get_instant_rate());
    for (uint32_t i = 0; i < got; ++i) {
        const CdromBurst& b = bursts[i];
        // Both end frames belong to the burst, hence the added one: frames 100 to 103 give 4.
        debug_server_send_fmt("%s{\"start_frame\":%d,\"end_frame\":%d,\"frames\":%d,\"ms\":%llu,\"sectors\":%d,"
                              "\"rate\":%d,\"divisor\":%d}",
                              i ? "," : "", b.first_frame, b.last_frame, b.last_frame - b.first_frame + 1,
                              static_cast<unsigned long long>(b.last_ms - b.start_ms), b.sectors, b.rate, b.divisor);
    }
    debug_server_send_line("]}");
}

void handle_load_transitions(int id, const char* line) {
    const long long asked = json_get_int(line, "count", 128);
    const int count = static_cast<int>(asked < 2 ? 1 : std::min<long long>(asked, 512));
    // Allows 128 bytes for each transition plus 256 spare. The count was limited to between 1 and
    // 512, so the buffer is at most 65792 bytes.
    std::vector<char> members(static_cast<size_t>(count) * 128 + 256, '\0');
    psx::debug_frontend_seams.psx_debug_load_transitions_json(members.data(), members.size(), count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, members.data());
}

void handle_cd_overwrite(int id, const char*) {
    // Reads the counters without resetting them, so two calls can be compared to see how many
    // overwrites happened in between.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"overwrites\":%u,\"first\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u},"
                          "\"last\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u}}",
                          id, g_cd_overwrite_count, g_cd_overwrite_first_prev, g_cd_overwrite_first_new,
                          g_cd_overwrite_first_frame, g_cd_overwrite_last_prev, g_cd_overwrite_last_new,
                          g_cd_overwrite_last_frame);
}
