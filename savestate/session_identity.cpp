// What a session tells input routes and save states about itself: the route's product
// identity and the disc roster a route may name. Route files
// and replay recording are not read or written in this build, so both are refused.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "savestate/input_route_session.h"

namespace {

constexpr size_t kIdentityText = 127;
constexpr int kRosterMax = 8;
// Includes the terminator, so the longest path accepted has 4095 characters.
constexpr size_t kRosterPathMax = 4096;

struct SessionIdentity {
    psx::savestate::ProductIdentity route;
    std::vector<std::string> roster;
};
SessionIdentity s_identity;

// Copies the text, so the caller's buffer may go away afterwards. Null becomes an empty string,
// and text beyond 127 characters is cut without a message.
std::string kept(const char* text) {
    if (!text) return {};
    return std::string(text, strnlen(text, kIdentityText));
}

void set_product(psx::savestate::ProductIdentity& id, const char* serial, const char* disc, const char* bios) {
    id.serial = kept(serial);
    id.disc_path = kept(disc);
    id.bios_path = kept(bios);
}

} // namespace

namespace psx::savestate {
// Both getters return references to the live session data, so what they show changes with the next
// setter call.
const ProductIdentity& input_route_product_identity() { return s_identity.route; }
const std::vector<std::string>& input_route_disc_roster() { return s_identity.roster; }
} // namespace psx::savestate

extern "C" {

void input_route_session_set_product(const char* serial, const char* disc_path, const char* bios_path) {
    set_product(s_identity.route, serial, disc_path, bios_path);
}

// Changes the disc and its serial but keeps the BIOS path from the last
// input_route_session_set_product.
void input_route_session_set_disc(const char* serial, const char* disc_path) {
    s_identity.route.serial = kept(serial);
    s_identity.route.disc_path = kept(disc_path);
}

int input_route_session_set_disc_roster(const char* const* paths, int count) {
    // A count of zero or less clears the roster and succeeds, whatever `paths` is.
    if (count <= 0) {
        s_identity.roster.clear();
        return 1;
    }
    if (count > kRosterMax || !paths) return 0;
    // Built aside and moved in at the end, so one bad entry refuses the whole list and leaves the
    // previous roster in place.
    std::vector<std::string> roster;
    for (int i = 0; i < count; ++i) {
        const size_t n = paths[i] ? strnlen(paths[i], kRosterPathMax) : 0;
        // strnlen stops at 4096, so that result means the path is too long. It is refused because
        // a shortened path would name another file.
        if (n == 0 || n >= kRosterPathMax) return 0;
        roster.emplace_back(paths[i], n);
    }
    s_identity.roster = std::move(roster);
    return 1;
}

// Returns 0 for every path; the file is opened only to choose the reason that is printed.
int input_route_session_admit(const char* path) {
    const char* shown = path ? path : "";
    std::FILE* f = path && *path ? std::fopen(path, "rb") : nullptr;
    const char* reason = "unsupported route format";
    if (!f) {
        reason = "cannot open";
    } else {
        char header[16];
        // Only the length matters here: a 15-byte file gives "short header", and one of 16 bytes
        // or more keeps the format reason.
        if (std::fread(header, 1, sizeof header, f) < sizeof header) reason = "short header";
        std::fclose(f);
    }
    std::fprintf(stderr, "input route rejected: %s (%s)\n", reason, shown);
    return 0;
}

int input_route_session_record_begin(const char* name) {
    std::fprintf(stderr, "input route recording refused: recording needs the diagnostic product (%s)\n",
                 name ? name : "");
    return 0;
}

}
