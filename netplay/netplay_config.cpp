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

} // extern "C"
