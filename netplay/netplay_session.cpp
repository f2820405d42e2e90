// Without a transport no match runs, so nothing is left over between sessions and no title
// carries a netplay profile.
#include "netplay/netplay_session.h"

extern "C" {

void psx_netplay_cold_reset(void) {}
const PsxModNetplayProfile* psx_mod_netplay_profile(void) { return nullptr; }
int psx_mod_netplay_aspect(void) { return 0; }
int psx_mod_netplay_requires_texture_banks(void) { return 0; }
void apply_netplay_local_viewport_aspect(int) {}
}

extern "C" {
int psx_mod_netplay_savestates_supported(void) { return 1; }
int psx_netplay_is_host(void) { return 0; }
int psx_netplay_request_save(int) { return 0; }
int psx_netplay_request_load(int) { return 0; }
}
