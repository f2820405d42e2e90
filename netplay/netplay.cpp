#include "codegen/seams/netplay.h"
#include "devices/seams/netplay.h"
#include "machine/seams/netplay.h"

#include "codegen/seams/netplay.h"

// No transport is compiled in: netplay is never active and never re-simulates.
extern "C" {
int psx_netplay_active(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }
int psx_netplay_cd_bisect_active(void) { return 0; }
void psx_netplay_poll_snap(CPUState*, uint32_t) {}
int psx_netplay_rb_recover_null_pc(CPUState*, uint32_t*) { return 0; }
}
