// Warm routes: Setloc sequences the title's configuration names as loads the game makes
// in order. While the guest follows one exactly, its reads run at the route's rate; the
// first step off the route ends it.
#include <algorithm>
#include <cstdio>

#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"

namespace psx::cdrom {
namespace {

// Both limits are fixed array sizes; registration refuses whatever would exceed them.
constexpr int kRoutes = 16;
constexpr int kRouteEntries = 64;

// arm is the LBA whose Setloc readies the route; the first count entries of lbas are the loads
// expected after it, in order.
struct Route {
    int32_t arm = 0;
    int32_t lbas[kRouteEntries] = {};
    int32_t count = 0;
    int32_t rate = 0;
};

// armed and active are never both true: armed waits for a route's first entry, active follows one,
// with next the index of the entry expected now.
struct Engine {
    Route routes[kRoutes];
    int count = 0;
    bool configured = false, enabled = false, armed = false, active = false;
    int32_t armed_lba = -1;
    int route = -1;
    int next = 0;
    int32_t last = -1;
    uint64_t matches = 0, mismatches = 0, sectors = 0, waits = 0, wait_cycles = 0;
} s_engine;

void disarm() {
    Engine& e = s_engine;
    e.armed = e.active = false;
    e.armed_lba = e.last = -1;
    e.route = -1;
    e.next = 0;
}

} // namespace

void warm_route_on_setloc(int32_t lba) {
    Engine& e = s_engine;
    if (!e.configured || !e.enabled) return;
    // Arm LBAs are tested before anything else, so one of them restarts matching even in the
    // middle of a route, and no mismatch is counted.
    for (int i = 0; i < e.count; ++i)
        if (e.routes[i].arm == lba) {
            disarm();
            e.armed = true;
            e.armed_lba = e.last = lba;
            return;
        }
    if (e.active) {
        // A repeated Setloc to the same LBA neither advances nor ends the route.
        if (lba == e.last) return;
        const Route& r = e.routes[e.route];
        // With lbas {100, 200, 300}, 100 started the route with next = 1; 200 makes it 2 and 300
        // makes it 3. next then equals count, so the next different LBA reaches the disarm below.
        if (e.next < r.count && r.lbas[e.next] == lba) {
            ++e.next;
            e.last = lba;
            return;
        }
        disarm();
        ++e.mismatches;
        return;
    }
    if (!e.armed) return;
    for (int i = 0; i < e.count; ++i) {
        const Route& r = e.routes[i];
        // Routes may share an arm LBA: their first entry tells them apart, and the earliest
        // registered wins. lbas[0] is set because registration refuses an empty list.
        if (r.arm == e.armed_lba && r.lbas[0] == lba) {
            e.armed = false;
            e.active = true;
            e.route = i;
            e.next = 1;
            e.last = lba;
            ++e.matches;
            return;
        }
    }
    disarm();
    ++e.mismatches;
}

// Drops the registered routes and the counters too, unlike warm_routes_disarm, which only forgets
// the progress.
void warm_routes_reset() { s_engine = Engine{}; }
void warm_routes_disarm() { disarm(); }

// 0 means no route is being followed; a registered rate is at least 1.
int32_t warm_route_rate() {
    const Engine& e = s_engine;
    if (!e.active) return 0;
    return e.route >= 0 && e.route < e.count ? e.routes[e.route].rate : 32;
}

void warm_route_note_wait(uint32_t cycles) {
    ++s_engine.waits;
    s_engine.wait_cycles += cycles;
}

void warm_route_note_served() { ++s_engine.sectors; }

} // namespace psx::cdrom

using namespace psx::cdrom;

extern "C" {

// Unusable arguments or a full table are ignored without a report. A successful call also enables
// the engine and drops any progress.
void cdrom_register_warm_route(int32_t arm_lba, const int32_t* lbas, int32_t count, int32_t rate) {
    Engine& e = s_engine;
    if (arm_lba < 0 || !lbas || count < 1 || count > kRouteEntries || e.count >= kRoutes) return;
    Route& r = e.routes[e.count++];
    r.arm = arm_lba;
    std::copy(lbas, lbas + count, r.lbas);
    r.count = count;
    r.rate = std::clamp(rate, 1, 4096);
    e.configured = e.enabled = true;
    disarm();
}

void cdrom_warm_route_set_enabled(int enabled) {
    s_engine.enabled = enabled != 0;
    if (!enabled) disarm();
}

int cdrom_warm_route_stats_json(char* buffer, uint32_t size) {
    if (!buffer || size < 1) return 0;
    const Engine& e = s_engine;
    // The followed route is described, or else the first registered one.
    const Route* shown = e.active && e.route >= 0 ? &e.routes[e.route] : e.count ? &e.routes[0] : nullptr;
    using ull = unsigned long long;
    const int n = std::snprintf(
        buffer, size,
        "\"configured\":%d,\"enabled\":%d,\"armed\":%d,\"active\":%d,\"routes\":%d,\"active_route\":%d,"
        "\"arm_lba\":%d,\"route_entries\":%d,\"next_entry\":%d,\"rate\":%d,\"matches\":%llu,\"mismatches\":%llu,"
        "\"sectors\":%llu,\"consumer_waits\":%llu,\"consumer_wait_cycles\":%llu",
        e.configured, e.enabled, e.armed, e.active, e.count, e.active ? e.route : -1, shown ? shown->arm : -1,
        shown ? shown->count : 0, e.next, shown ? shown->rate : 0, (ull)e.matches, (ull)e.mismatches, (ull)e.sectors,
        (ull)e.waits, (ull)e.wait_cycles);
    // snprintf returns the full length even when it had to cut the text, so a result of size or
    // more means truncation.
    return n < 0 ? 0 : n;
}

} // extern "C"
