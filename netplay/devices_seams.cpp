// Hands the devices the calls they make through their seam table, as the program (or a
// test program linking this layer) starts.
#include "devices/seams/netplay.h"

namespace {
const bool filled = [] {
    psx::DevicesNetplaySeams& s = psx::devices_netplay_seams;
    s.psx_netplay_cd_bisect_active = psx_netplay_cd_bisect_active;
    return true;
}();
} // namespace
