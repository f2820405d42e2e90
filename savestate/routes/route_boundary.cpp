// The route boundary, once per host frame before the input is chosen: the route's console
// events due at this frame, then its markers, which compare the live RAM and cycle count
// with the recorded checkpoints. A whole-machine determinism check.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/clock/guest_clock.h"
#include "machine/core/checksums.h"
#include "machine/memory/bus.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/routes/ram_pages.h"
#include "savestate/routes/route_session_state.h"

namespace psx::savestate::route {
namespace {

constexpr size_t kHashedRam = 2u * 1024 * 1024;
constexpr size_t kPage = 4096;
constexpr size_t kPages = kHashedRam / kPage;
// Limits only the printed list of pages; the total in parentheses still counts the rest.
constexpr size_t kShownPages = 16;

struct RamPicture {
    uint64_t cycle = 0;
    uint8_t sha256[32] = {};
    uint64_t pages[kPages] = {};
};

// Without a RAM pointer a zeroed 2 MiB block is hashed instead, so a marker still gets a digest
// and page hashes rather than reading through null.
void take_picture(RamPicture& pic) {
    static const std::vector<uint8_t> kNoRam(kHashedRam, 0);
    const uint8_t* ram = memory_get_ram_ptr();
    if (!ram) ram = kNoRam.data();
    pic.cycle = psx_cycle_count;
    psx_sha256_compute(ram, kHashedRam, pic.sha256);
    for (size_t i = 0; i < kPages; ++i) pic.pages[i] = ram_page_fnv1a64(ram + i * kPage, kPage);
}

// Null means no checkpoint was stored for this frame; the marker is then reported as "unrecorded"
// and does not count as a mismatch.
const InputRouteCheckpoint* checkpoint_at(const Session& s, uint32_t frame) {
    for (uint32_t i = 0; i < s.meta->checkpoint_count; ++i)
        if (s.checkpoints[i].frame == frame) return &s.checkpoints[i];
    return nullptr;
}

// Narrows a mismatch down to 4 KiB pages: a difference in page 3 prints 0x003000. The list can be
// empty with a total of 0 when only the cycle count differs.
void print_expected(const InputRouteCheckpoint& c, const RamPicture& pic) {
    std::printf("input_route_marker_expected: frame=%u cycle=%llu ram_sha256=%s differing_pages=", c.frame,
                static_cast<unsigned long long>(c.cycles), psx::sha256_hex(c.ram_sha256).c_str());
    uint32_t differing = 0;
    for (size_t i = 0; i < kPages; ++i) {
        if (pic.pages[i] == c.page_fnv[i]) continue;
        if (differing < kShownPages) std::printf("%s0x%06X", differing ? "," : "", unsigned(i * kPage));
        ++differing;
    }
    std::printf("%s (%u)\n", differing > kShownPages ? ",..." : "", differing);
}

// With extension_armed cleared, the next boundary call returns -1 at its first test and no longer
// counts frames.
void disarm(Session& s) { s.pads_owned = s.route_loaded = s.extension_armed = false; }

// 2 when an event failed (the route is disarmed), else -1.
int run_events(Session& s, uint32_t f) {
    const InputRouteMeta& m = *s.meta;
    // Events are taken strictly in list order, so the list has to be sorted by frame. Several
    // events on one frame run in the same call.
    while (s.events_done < m.console_event_count && m.console_events[s.events_done].frame == f) {
        const InputRouteConsoleEvent& e = m.console_events[s.events_done];
        const char* path = nullptr;
        if (e.kind == 4) {
            DiscDigest now;
            const bool in_roster = e.disc >= 1 && e.disc <= s.roster.size();
            // The image is digested again right before the mount, because the file may have
            // changed since admission. Disc numbers start at 1: disc 1 is roster[0] and discs[0].
            if (!in_roster || full_disc_digest(s.roster[e.disc - 1], now) || !same_disc(now, m.discs[e.disc - 1])) {
                std::fprintf(stderr, "input route event failed: frame=%u kind=%u disc=%u reason=disc changed after admission\n",
                             f, unsigned(e.kind), unsigned(e.disc));
                disarm(s);
                return 2;
            }
            path = s.roster[e.disc - 1].c_str();
        }
        char reason[160] = "";
        if (!s.executor || !s.executor(e.kind, e.disc, path, reason, sizeof reason)) {
            std::fprintf(stderr, "input route event failed: frame=%u kind=%u disc=%u%s%s\n", f, unsigned(e.kind),
                         unsigned(e.disc), reason[0] ? " reason=" : "", reason);
            disarm(s);
            return 2;
        }
        // Advanced only after success, so while the executor runs events_done still indexes the
        // event in progress.
        ++s.events_done;
    }
    return -1;
}

} // namespace
} // namespace psx::savestate::route

using namespace psx::savestate::route;

// Events run before markers, so a marker on the same frame sees the machine after the tray or disc
// change. Returns 2 for a failed event, 0 or 3 after the last marker when an exit was asked for,
// and -1 otherwise.
extern "C" int input_route_session_boundary(void) {
    Session& s = session();
    if (!s.extension_armed || !s.meta) return -1;
    // The first call handles frame 0. The counter is already one ahead of f while events and
    // markers run.
    const uint32_t f = s.boundaries++;
    if (const int failed = run_events(s, f); failed >= 0) return failed;

    const InputRouteMeta& m = *s.meta;
    if (s.next_marker >= m.marker_count) return -1;
    bool processed_last = false;
    while (s.next_marker < m.marker_count && m.markers[s.next_marker].frame == f) {
        const InputRouteMarker& marker = m.markers[s.next_marker++];
        RamPicture pic;
        take_picture(pic);
        const InputRouteCheckpoint* c = checkpoint_at(s, f);
        const char* result = "unrecorded";
        if (c) {
            const bool match = c->cycles == pic.cycle && std::memcmp(c->ram_sha256, pic.sha256, 32) == 0;
            result = match ? "match" : "mismatch";
            // One mismatch decides the final result; later matches do not set the flag back.
            if (!match) s.all_matched = false;
        }
        std::printf("input_route_marker: frame=%u kind=%s cycle=%llu ram_sha256=%s checkpoint=%s\n", f,
                    marker.kind == 1 ? "menu" : "gameplay", static_cast<unsigned long long>(pic.cycle),
                    psx::sha256_hex(pic.sha256).c_str(), result);
        if (c && std::strcmp(result, "mismatch") == 0) print_expected(*c, pic);
        std::fflush(stdout);
        // True only in the call that consumes the last marker, which keeps the completion line
        // from being printed again on later frames.
        processed_last = s.next_marker == m.marker_count;
    }
    if (!processed_last) return -1;
    std::printf("input_route_markers_complete: markers=%u result=%s\n", m.marker_count,
                s.all_matched ? "match" : "mismatch");
    std::fflush(stdout);
    if (s.exit_after_markers) return s.all_matched ? 0 : 3;
    return -1;
}
