// Hands the devices the calls they make through their seam table, as the program (or a
// test program linking this layer) starts.
#include "devices/seams/savestate.h"

namespace {
const bool filled = [] {
    psx::DevicesSavestateSeams& s = psx::devices_savestate_seams;
    s.savestate_set_disc_scope = savestate_set_disc_scope;
    return true;
}();
} // namespace
