// The one input route session's state, shared by its admission, playback, boundary,
// identity and receipt files. Emulator thread, except the set-up start-up makes before the
// guest runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "savestate/routes/input_route_format.h"
#include "savestate/routes/input_route_session.h"

namespace psx::savestate::route {

struct DiscDigest {
    bool known = false;
    uint8_t kind = 0;
    uint8_t bytes[32] = {};
};

struct Product {
    std::string serial;    // up to 127 characters
    std::string disc_path; // up to 4095
    std::string bios_name; // up to 127
    DiscDigest cached;     // file hashes through the disc digest cache
    DiscDigest full;       // file hashes read straight from disk
};

struct Session {
    Product product;
    std::vector<std::string> roster;
    std::vector<std::string> roster_serials; // expected boot serials, possibly fewer
    InputRouteEventExecutor executor = nullptr;

    // The loaded route: the step table of its kind only.
    std::vector<InputRouteStep> digital;
    std::vector<InputRouteDualShockStep> dualshock;
    std::vector<InputRouteTwoPadStep> two_pad;
    uint32_t step_count = 0, step_index = 0, frames_left = 0;
    bool is_dualshock = false, is_two_pad = false;
    InputRouteDualShockStep sample{}; // the current DualShock sticks and Analog button
    uint16_t port2_word = 0xFFFF;

    bool release_active = false;
    bool route_loaded = false;
    bool pads_owned = false;
    bool extension_armed = false;
    bool exit_after_markers = false;

    // PSXRTI3 extension state. The checkpoint table is made at the first PSXRTI3 admission
    // and kept, even when that admission is refused.
    std::unique_ptr<InputRouteMeta> meta;
    std::unique_ptr<InputRouteCheckpoint[]> checkpoints;
    uint32_t boundaries = 0, events_done = 0, next_marker = 0;
    bool all_matched = true;

    // Capture.
    bool capture_active = false;
    bool inside_observer = false;
    uint32_t capture_counter = 0;
    std::string complete_json;
    std::FILE* receipts = nullptr;
};

Session& session();

// The full digest of a disc image path (every file read whole): null, or the reason.
const char* full_disc_digest(const std::string& path, DiscDigest& out);
bool same_disc(const DiscDigest& d, const InputRouteDiscEntry& e);

// Frees the step tables and clears the markers: what every refused admission leaves.
void drop_route_tables();
// Forgets the route, the product, the roster and the executor (a new process's session).
void reset_session();

} // namespace psx::savestate::route
