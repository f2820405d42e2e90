// What a session tells input routes about itself: the product identity (serial, disc image,
// BIOS name and the disc's digest), the disc roster a route may name and the console event
// executor. A release product carries no pin, so a route that names the product it was
// recorded on is refused with the fields that differ.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/core/checksums.h"
#include "savestate/replay/disc_digest.h"
#include "savestate/replay/disc_digest_cache.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_identity.h"
#include "savestate/routes/route_session_state.h"
#include "savestate/slots/savestate_setup.h"

namespace psx::savestate::route {

namespace {

// Lengths in bytes without the terminator. The serial and the disc path are silently cut at their
// limits, while a roster path that reaches kRosterPathMax is refused.
constexpr size_t kSerialMax = 127;
constexpr size_t kDiscPathMax = 4095;
constexpr int kRosterMax = 8;
constexpr size_t kRosterPathMax = 4096;
constexpr const char* kNoPin = "(none: built outside a psxostrel git checkout)";

// strnlen stops at max bytes, so a longer text is cut and never read past that point. Null gives
// an empty string, which input_route_session_identity later refuses for a serial.
std::string cut(const char* text, size_t max) { return text ? std::string(text, strnlen(text, max)) : std::string(); }

const char* boot_mode(int calls_native, int boot_skip) {
    return replay_identity_boot_mode(calls_native, boot_skip);
}

void line(const char* field, const std::string& route, const std::string& product) {
    std::printf("  %-10s route=%s  product=%s\n", field, route.c_str(), product.c_str());
}

// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// bytes above 127 can be.
bool same_text_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Returns null on success and the reason text otherwise. known is dropped before the hash starts,
// so a failed attempt can't leave an older digest looking current. The function passed in decides
// whether the hash comes from the cache module or from a full read.
const char* digest_into(const std::string& path, int (*file_sha256)(const char*, uint8_t*), DiscDigest& out) {
    out.known = false;
    const char* why = input_route_disc_digest(path.c_str(), file_sha256, &out.kind, out.bytes);
    out.known = why == nullptr;
    return why;
}

} // namespace

// Created at the first call and shared by every entry point here, so a setter's value is seen by
// all later calls.
Session& session() {
    static Session s;
    return s;
}

const char* full_disc_digest(const std::string& path, DiscDigest& out) {
    return digest_into(path, disc_digest_full_sha256, out);
}

// An unknown digest matches nothing, and equal bytes under another kind don't match either.
bool same_disc(const DiscDigest& d, const InputRouteDiscEntry& e) {
    return d.known && d.kind == e.kind && std::memcmp(d.bytes, e.digest, 32) == 0;
}

} // namespace psx::savestate::route

namespace psx::savestate {
// The reference follows the session: a later input_route_session_set_disc_roster changes what its
// holder sees.
const std::vector<std::string>& input_route_disc_roster() { return route::session().roster; }
void input_route_set_roster_serials(const std::vector<std::string>& serials) { route::session().roster_serials = serials; }
} // namespace psx::savestate

using psx::savestate::route::session;

extern "C" {

// Both digests belong to the old disc path, so they are forgotten together with it. Otherwise
// input_route_session_identity would record the new serial beside the old disc's hash.
void input_route_session_set_product(const char* serial, const char* disc_path, const char* bios_path) {
    auto& p = session().product;
    p.serial = psx::savestate::route::cut(serial, psx::savestate::route::kSerialMax);
    p.disc_path = psx::savestate::route::cut(disc_path, psx::savestate::route::kDiscPathMax);
    p.bios_name = psx::savestate::bios_base_name(bios_path);
    p.cached.known = p.full.known = false;
}

// Changes the disc and keeps the BIOS name. The digests are dropped for the same reason as in
// input_route_session_set_product.
void input_route_session_set_disc(const char* serial, const char* disc_path) {
    auto& p = session().product;
    p.serial = psx::savestate::route::cut(serial, psx::savestate::route::kSerialMax);
    p.disc_path = psx::savestate::route::cut(disc_path, psx::savestate::route::kDiscPathMax);
    p.cached.known = p.full.known = false;
}

// The old roster is cleared before any check, so a refused call leaves an empty roster. The new
// paths gather in kept and move over only once all have passed, so a partial list is never seen. A
// count of 0 succeeds even with null paths; 9 is refused.
int input_route_session_set_disc_roster(const char* const* paths, int count) {
    auto& roster = session().roster;
    roster.clear();
    if (count == 0) return 1;
    if (count < 0 || count > psx::savestate::route::kRosterMax || !paths) return 0;
    std::vector<std::string> kept;
    for (int i = 0; i < count; ++i) {
        const size_t n = paths[i] ? strnlen(paths[i], psx::savestate::route::kRosterPathMax) : 0;
        // A length of 4096 means no terminator was found within the limit, so the longest path
        // accepted is 4095 bytes. A null or empty entry refuses the whole list.
        if (n == 0 || n >= psx::savestate::route::kRosterPathMax) return 0;
        kept.emplace_back(paths[i], n);
    }
    roster = std::move(kept);
    return 1;
}

void input_route_session_set_event_executor(InputRouteEventExecutor executor) { session().executor = executor; }

// Hashes any path without touching the session's own digests. On failure it returns 0 and leaves
// both outputs as they were; either output may be null.
int input_route_session_asset_digest(const char* path, uint8_t* out_kind, uint8_t out_digest[32]) {
    psx::savestate::route::DiscDigest d;
    if (!path || psx::savestate::route::full_disc_digest(path, d)) return 0;
    if (out_kind) *out_kind = d.kind;
    if (out_digest) std::memcpy(out_digest, d.bytes, 32);
    return 1;
}

// Does the hashing ahead of time so that input_route_session_identity finds a digest ready. A
// failure leaves the cached digest unknown, and the next call tries again.
int input_route_session_prefetch_disc_digest(void) {
    auto& p = session().product;
    if (p.full.known || p.cached.known) return 1;
    return psx::savestate::route::digest_into(p.disc_path, disc_digest_cache_sha256, p.cached) == nullptr;
}

// Returns 1 with a filled record and an empty message, or 0 with the reason in message. The record
// is zeroed before the product checks, so after such a refusal identity_present is 0. message may
// be null or have size 0.
int input_route_session_identity(InputRouteMeta* record, int bios_calls_native, int boot_shell_skipped,
                                 char* message, size_t size) {
    auto refuse = [&](const char* text) {
        if (message && size) std::snprintf(message, size, "%s", text);
        return 0;
    };
    if (!record) return refuse("no identity record");
    std::memset(record, 0, sizeof *record);
    auto& p = session().product;
    if (p.serial.empty() || p.bios_name.empty()) return refuse("a disc with a boot serial and a BIOS file are required");
    // The full digest wins when it is known. The cached one is computed only when neither is
    // there, and it stays in the session for the next call.
    const psx::savestate::route::DiscDigest* d = &p.full;
    if (!p.full.known) {
        if (!p.cached.known)
            if (const char* why =
                    psx::savestate::route::digest_into(p.disc_path, disc_digest_cache_sha256, p.cached))
                return refuse(why);
        d = &p.cached;
    }
    record->identity_present = 1;
    std::snprintf(record->pin, sizeof record->pin, "%s", "0000000000000000000000000000000000000000");
    std::snprintf(record->disc_serial, sizeof record->disc_serial, "%s", p.serial.c_str());
    std::snprintf(record->bios_name, sizeof record->bios_name, "%s", p.bios_name.c_str());
    std::snprintf(record->boot_mode, sizeof record->boot_mode, "%s",
                  psx::savestate::route::boot_mode(bios_calls_native, boot_shell_skipped));
    record->disc_digest_kind = d->kind;
    std::memcpy(record->disc_digest, d->bytes, 32);
    if (message && size) message[0] = '\0';
    return 1;
}

// Returns 1 only when there is no route record or the record names no product. Any recorded
// identity is refused with 0, even if every field below matches; the comparisons only choose which
// lines are printed.
int input_route_session_verify_identity(int kernel_calls, int boot_skip) {
    using namespace psx::savestate::route;
    Session& s = session();
    if (!s.meta || !s.meta->identity_present) return 1;
    const InputRouteMeta& m = *s.meta;
    Product& p = s.product;
    std::printf("vavadadiz: input route refused: it was recorded on a different product\n");
    line("pin", m.pin, kNoPin);
    auto shown = [](const std::string& t) { return t.empty() ? std::string("(none)") : t; };
    if (p.serial != m.disc_serial) line("disc", m.disc_serial, shown(p.serial));
    // Only the BIOS name is compared without regard to case; the serial and the boot mode must
    // match exactly.
    if (!same_text_ignoring_case(p.bios_name, m.bios_name)) line("bios", m.bios_name, shown(p.bios_name));
    const char* mode = boot_mode(kernel_calls, boot_skip);
    if (std::strcmp(mode, m.boot_mode) != 0) line("boot", m.boot_mode, mode);
    // The cached digest is not enough here: the full one is computed and kept in the session,
    // where input_route_session_identity then prefers it. If hashing fails, the reason is printed
    // in the product column.
    if (!p.full.known) {
        if (const char* why = full_disc_digest(p.disc_path, p.full)) {
            line("disc hash", "(recorded)", why);
            return 0;
        }
    }
    auto kind_text = [](uint8_t kind) { return std::string(kind == 1 ? "cue" : "file") + " image"; };
    // When the kinds differ only they are shown, and the bytes are compared only between digests
    // of one kind.
    if (p.full.kind != m.disc_digest_kind)
        line("disc hash", kind_text(m.disc_digest_kind), kind_text(p.full.kind));
    else if (std::memcmp(p.full.bytes, m.disc_digest, 32) != 0)
        line("disc hash", psx::sha256_hex(m.disc_digest), psx::sha256_hex(p.full.bytes));
    return 0;
}

} // extern "C"
