// A netplay session's match start, right after the window stage: the disc must be fit for
// online play, the match needs an address to listen on and a pad or the keyboard on its
// port, both peers must run the guest at the same cycle scale, and then the transport
// opens the match. This build has no transport, so the start always fails: the session
// is refused, or, when it came from a lobby that takes it back, it goes back there.
#pragma once

#include <cstdint>
#include <string>

#include "app/stages/session_admission.h"
#include "netplay/netplay_config.h"

namespace psx::app {

// Steps N1 to N7 for a netplay session (nothing otherwise). -1 to go on; otherwise the
// exit status.
int start_netplay_match(SessionSetup& s);

// The guest cycle scale's tag that every peer mixes into the plan fingerprint: the scale
// (0 below 2) in the high 16 bits, and in the low 16 bits the marker of the cycle profile,
// 0xBA7C for the batched profile and 0x1A7E for the unbatched one.
inline constexpr uint32_t kCycleScaleBatchedMarker = 0xBA7Cu;
inline constexpr uint32_t kCycleScaleUnbatchedMarker = 0x1A7Eu;
uint32_t cycle_scale_tag(int scale, bool batched);
// A fingerprint that is not 64 characters long starts from this text: 64 zeros.
extern const char kDefaultPlanFingerprint[65];
// The fingerprint with its first eight hexadecimal digits each XOR-ed with the tag's
// digit (most significant first), written in lower case; a text that is not 64 characters
// long is first replaced by the default.
std::string mix_cycle_scale_tag(const std::string& fingerprint, uint32_t tag);

// The seat kind of player 1's device: PS1 mouse 1, GunCon 3, a keyboard or gamepad
// driving a neGcon 2, anything else 0.
int seat_kind(int32_t device, int32_t pad_type);

} // namespace psx::app
