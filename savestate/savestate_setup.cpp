#include "savestate/savestate_setup.h"

#include "savestate/input_route_session.h"

namespace psx::savestate {
namespace {
SavestateSetup s_setup;
} // namespace

const SavestateSetup& savestate_setup() { return s_setup; }
void savestate_setup_reset() { s_setup = SavestateSetup{}; }

} // namespace psx::savestate

using psx::savestate::s_setup;

extern "C" {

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
