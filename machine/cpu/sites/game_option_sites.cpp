/*
 * Matches a program counter against a short list kept without the top three address bits, so
 * 0x80012340 and 0xA0012340 are the same site; the count limits the search.
 */
#include "machine/cpu/sites/game_option_sites.h"

namespace {
uint32_t s_sites[PSX_GAME_OPTION_MAX_SITES];
}

extern "C" {

int g_psx_game_option_site_count = 0;

void psx_game_option_set_store_sites(const uint32_t* pcs, int n) {
    int count = 0;
    for (int i = 0; pcs && i < n && count < PSX_GAME_OPTION_MAX_SITES; ++i)
        if (pcs[i]) s_sites[count++] = pcs[i] & 0x1FFFFFFFu;
    g_psx_game_option_site_count = count;
}

int psx_game_option_store_site(uint32_t pc) {
    for (int i = 0; i < g_psx_game_option_site_count; ++i)
        if (s_sites[i] == (pc & 0x1FFFFFFFu)) return 1;
    return 0;
}

} // extern "C"
