/*
 * Keeps one program-wide check result; forgetting replaces it with the unverified default.
 */
#include "app/disc/netplay_disc_check.h"

namespace psx::app {

namespace {
NetplayDiscCheck s_check;
} // namespace

NetplayDiscCheck& netplay_disc_check() { return s_check; }

void netplay_disc_check_forget() { s_check = NetplayDiscCheck{}; }

} // namespace psx::app
