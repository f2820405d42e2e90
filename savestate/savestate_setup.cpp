#include "savestate/savestate_setup.h"

#include "machine/seams/netplay.h"
#include "savestate/input_route_session.h"

namespace psx::savestate {
namespace {
SavestateSetup s_setup;
constexpr int kSlots = 12;
constexpr size_t kRosterCapacity = 8;
} // namespace

const SavestateSetup& savestate_setup() { return s_setup; }
void savestate_setup_reset() { s_setup = SavestateSetup{}; }

} // namespace psx::savestate

using psx::savestate::s_setup;

extern "C" {

void savestate_configure(const char* folder, uint32_t bios_checksum, uint32_t game_entry, const char* bios_family,
                         uint32_t bios_module_version) {
    s_setup.folder = folder ? folder : "";
    s_setup.bios_checksum = bios_checksum;
    s_setup.game_entry = game_entry;
    s_setup.bios_family = bios_family ? bios_family : "";
    s_setup.bios_module_version = bios_module_version;
}

void savestate_set_disc_roster(const int* discs, int count) {
    s_setup.disc_roster.clear();
    for (int i = 0; discs && i < count && s_setup.disc_roster.size() < psx::savestate::kRosterCapacity; ++i)
        if (discs[i] > 0) s_setup.disc_roster.push_back(discs[i]);
}

int savestate_request_load(int slot) {
    if (slot < 0 || slot >= psx::savestate::kSlots || psx_netplay_active() || s_setup.staged_load >= 0) return 0;
    s_setup.staged_load = slot;
    return 1;
}

void psx_rewind_set_wanted(int on, int depth, int interval) {
    s_setup.rewind_wanted = on != 0;
    s_setup.rewind_depth = depth;
    s_setup.rewind_interval = interval;
}

int psx_rewind_configure(uint32_t, uint32_t game_entry) {
    s_setup.rewind_on = s_setup.rewind_wanted && game_entry != 0;
    return s_setup.rewind_on ? 1 : 0;
}

void psx_rewind_shutdown(void) { s_setup.rewind_on = false; }

} // extern "C"
