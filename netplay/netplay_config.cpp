/*
 * Fills a netplay record with defaults and then overrides single fields from environment switches.
 * Each take_ helper leaves its field alone when the variable is unset or empty, so earlier values
 * survive. The defaults have to be written first, because applying the environment never
 * initialises the record.
 */
#include "netplay/netplay_config.h"

#include <cstdlib>
#include <cstring>

#include "netplay/netplay_profile.h"
#include "netplay/netplay_switches.h"

namespace {

// An empty value counts as unset.
const char* present(const psx::env::Switch<const char*>& s) {
    const char* t = s.get();
    return t && t[0] ? t : nullptr;
}

// strtol's rule: leading blanks and a sign, stops at the first non-digit, garbage is 0.
void take_int(const psx::env::Switch<const char*>& s, int& field) {
    if (const char* t = present(s)) field = static_cast<int>(std::strtol(t, nullptr, 10));
}

void take_text(const psx::env::Switch<const char*>& s, char (&field)[64]) {
    const char* t = present(s);
    if (!t) return;
    // strncpy adds no zero when the text fills the 63 bytes, hence the explicit one below.
    std::strncpy(field, t, sizeof field - 1);
    field[sizeof field - 1] = '\0';
}

// Set only, never cleared here: a later source may still switch it off.
void take_raise(const psx::env::Switch<const char*>& s, int& field) {
    // Only the first character is looked at: "no" raises the field, "0" and "01" leave it as it
    // was.
    if (const char* t = present(s); t && t[0] != '0') field = 1;
}

// Unlike take_raise this also clears: "0" turns off a field that was already 1.
void take_flag(const psx::env::Switch<const char*>& s, int& field) {
    if (const char* t = present(s)) field = t[0] == '0' ? 0 : 1;
}

bool is(const char* t, const char* a, const char* b) { return std::strcmp(t, a) == 0 || std::strcmp(t, b) == 0; }

} // namespace

extern "C" {

PsxNetplayConfig* psx_netplay_config_defaults(PsxNetplayConfig* config) {
    if (!config) return nullptr;
    // Also selects transport 0 (not chosen) and mode 0 (delay), and empties the peer text.
    std::memset(config, 0, sizeof *config);
    config->slots = 2;
    config->input_player = -1;
    config->delay = 2;
    config->prediction = 4;
    config->session_id = 1;
    std::strcpy(config->bind, "0.0.0.0:7777");
    return config;
}

int psx_netplay_apply_env(PsxNetplayConfig* config) {
    if (!config) return 0;
    using namespace psx::switches;
    PsxNetplayConfig& c = *config;
    take_raise(kNetplay, c.enabled);
    take_int(kNetSlot, c.slot);
    take_int(kNetSlots, c.slots);
    take_int(kNetInputPlayer, c.input_player);
    take_int(kNetDelay, c.delay);
    take_int(kNetPrediction, c.prediction);
    // Parsed as unsigned because an id such as 3000000000 fits uint32_t but not the int of
    // take_int.
    if (const char* t = present(kNetSessionId)) c.session_id = static_cast<uint32_t>(std::strtoul(t, nullptr, 10));
    take_text(kNetBind, c.bind);
    take_text(kNetPeer, c.peer);
    if (const char* t = present(kNetTransport)) {
        // Spellings match exactly; "Ice" or another word keeps the transport set before.
        if (is(t, "ice", "ICE"))
            c.transport = 1;
        else if (is(t, "lan", "LAN"))
            c.transport = 2;
    }
    take_raise(kNetForceTurn, c.force_turn);
    if (const char* t = present(kNetMode)) {
        if (is(t, "rollback", "rb"))
            c.mode = 1;
        else if (is(t, "delay", "delay-sync"))
            c.mode = 0;
    }
    take_flag(kNetGuestMemcard, c.guest_memcard);
    take_flag(kNetHostSpectates, c.host_spectates);
    const int rollback = psx_mod_netplay_rollback_supported();
    // Has to follow the mode variable, so that neither it nor an earlier source leaves rollback on
    // for a title that forbids it.
    if (!rollback) c.mode = 0;
    return rollback;
}

} // extern "C"
