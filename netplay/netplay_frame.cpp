#include "netplay/netplay_frame.h"

extern "C" {
void psx_netplay_finish_frame(void) {}
void netplay_barrier_admit(int32_t) {}
void psx_netplay_rb_flush_resume(void) {}
int psx_netplay_rb_tip_holding(void) { return 0; }
int psx_netplay_catchup_budget(void) { return 0; }
void psx_netplay_catchup_consume_frame(void) {}
}
