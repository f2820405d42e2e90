/*
 * Asks netplay afresh at each call, so the answer follows the match.
 */
#include "app/stages/host_pause_probe.h"

#include "machine/seams/netplay.h"

bool host_pause_refuse_netplay(const char*) { return psx_netplay_active() != 0; }
