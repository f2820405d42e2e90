// The title netplay profile's state digest. No title in this build carries one, so nothing
// is installed unless a profile (or a test) installs it.
#include "netplay/netplay_session.h"

namespace {
uint32_t (*s_digest)(void) = nullptr;
}

extern "C" {

int psx_mod_netplay_has_state_digest(void) { return s_digest ? 1 : 0; }
uint32_t psx_mod_netplay_state_digest(void) { return s_digest ? s_digest() : 0u; }
void psx_mod_netplay_set_state_digest(uint32_t (*digest)(void)) { s_digest = digest; }

} // extern "C"
