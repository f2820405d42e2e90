// Environment switches of netplay: the launch variables, each read at every use as its
// raw text (null when unset), the lobby endpoint, and the Start-button diagnostics, on
// for exactly "1" and read once.
#pragma once

#include <cstdint>

#include "machine/core/env_switches.h"

namespace psx::switches {

// In the order psx_netplay_apply_env reads them.
extern const psx::env::Switch<const char*> kNetplay;
extern const psx::env::Switch<const char*> kNetSlot;
extern const psx::env::Switch<const char*> kNetSlots;
extern const psx::env::Switch<const char*> kNetInputPlayer;
extern const psx::env::Switch<const char*> kNetDelay;
extern const psx::env::Switch<const char*> kNetPrediction;
extern const psx::env::Switch<const char*> kNetSessionId;
extern const psx::env::Switch<const char*> kNetBind;
extern const psx::env::Switch<const char*> kNetPeer;
extern const psx::env::Switch<const char*> kNetTransport;
extern const psx::env::Switch<const char*> kNetForceTurn;
extern const psx::env::Switch<const char*> kNetMode;
extern const psx::env::Switch<const char*> kNetGuestMemcard;
extern const psx::env::Switch<const char*> kNetHostSpectates;

extern const psx::env::Switch<const char*> kNetLobbyUrl;

// The host glue's, read once: the admission stall limit and the overlay pin.
extern const psx::env::Switch<const char*> kNetAdmitStallMs;
// Compiled code stays unpinned during a match when set to a text beginning with '1'.
extern const psx::env::Switch<bool> kNetplayNoOverlayPin;
// The scripted test pad: seed (0 off), first simulation tick, and the hold-one-button form.
extern const psx::env::Switch<uint32_t> kNetTestInputSeed;
extern const psx::env::Switch<uint32_t> kNetTestInputFrom;
extern const psx::env::Switch<bool> kNetTestInputHold;
extern const psx::env::Switch<bool> kStartBisect;
extern const psx::env::Switch<bool> kStartBisectNoGcUpdateInAdmit;
extern const psx::env::Switch<bool> kStartBisectNoTipholdCapture;
extern const psx::env::Switch<bool> kStartBisectNoCatchup;
extern const psx::env::Switch<bool> kStartBisectNoReplayProduce;
extern const psx::env::Switch<bool> kStartBisectSpin;
extern const psx::env::Switch<bool> kStartConsumer;

} // namespace psx::switches
