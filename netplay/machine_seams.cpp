// Hands the machine core the netplay calls it makes through its seam table, as the program
// (or a test program linking this layer) starts.
#include "machine/seams/netplay.h"

namespace {
const bool filled = [] {
    psx::netplay_seams = {psx_netplay_active, psx_netplay_poll_snap, psx_netplay_rb_recover_null_pc};
    return true;
}();
} // namespace
