#include "netplay/netplay_config.h"

#include <cstdio>
#include <cstring>

extern "C" {

void psx_netplay_config_defaults(PsxNetplayConfig* config) {
    if (!config) return;
    std::memset(config, 0, sizeof *config);
    std::snprintf(config->bind, sizeof config->bind, "%s", "0.0.0.0:7777");
    config->session_id = 1;
}

// No transport is compiled in, so there is nothing the environment could choose yet.
void psx_netplay_apply_env(PsxNetplayConfig*) {}

// No lobby client is compiled in either.
int psx_lobby_handoff_active(void) { return 0; }

} // extern "C"
