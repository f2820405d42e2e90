/*
 * Defines the environment switches, each pairing a variable name with the function that turns its
 * text into a value. Those marked ReadAt::EachUse follow later changes of the environment; the
 * rest keep what they first read. The header must be included here, since its extern declarations
 * give these const objects external linkage; without them other sources could not link to them.
 */
#include "netplay/netplay_switches.h"

#include <cstdlib>

namespace psx::switches {

namespace {
// Passes the pointer through unchanged, so an unset variable (null) stays distinct from one set to
// an empty text.
const char* raw_text(const char* t) { return t; }
using psx::env::ReadAt;
using psx::env::Switch;
} // namespace

const Switch<const char*> kNetplay{"PSX_NETPLAY", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetSlot{"PSX_NET_SLOT", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetSlots{"PSX_NET_SLOTS", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetInputPlayer{"PSX_NET_INPUT_PLAYER", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetDelay{"PSX_NET_DELAY", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetPrediction{"PSX_NET_PREDICTION", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetSessionId{"PSX_NET_SESSION_ID", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetBind{"PSX_NET_BIND", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetPeer{"PSX_NET_PEER", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetTransport{"PSX_NET_TRANSPORT", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetForceTurn{"PSX_NET_FORCE_TURN", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetMode{"PSX_NET_MODE", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetGuestMemcard{"PSX_NET_GUEST_MEMCARD", raw_text, ReadAt::EachUse};
const Switch<const char*> kNetHostSpectates{"PSX_NET_HOST_SPECTATES", raw_text, ReadAt::EachUse};

const Switch<const char*> kNetLobbyUrl{"PSX_NET_LOBBY_URL", raw_text, ReadAt::EachUse};

const Switch<const char*> kNetAdmitStallMs{"PSX_NET_ADMIT_STALL_MS", raw_text};
// Tests the first character alone: "1" and "10" both switch it on, while unset, empty, "0" and
// "true" leave it off.
const Switch<bool> kNetplayNoOverlayPin{"PSX_NETPLAY_NO_OVERLAY_PIN", [](const char* t) { return t && t[0] == '1'; }};
// Decimal only, stopping at the first other character: "42" gives 42, "12ab" gives 12, and "abc"
// or "0x10" gives 0, the same as unset.
const Switch<uint32_t> kNetTestInputSeed{"PSX_NET_TEST_INPUT_SEED", [](const char* t) {
    return t ? static_cast<uint32_t>(std::strtoul(t, nullptr, 10)) : 0u;
}};
const Switch<uint32_t> kNetTestInputFrom{"PSX_NET_TEST_INPUT_FROM", [](const char* t) {
    return t ? static_cast<uint32_t>(std::strtoul(t, nullptr, 10)) : 0u;
}};
const Switch<bool> kNetTestInputHold{"PSX_NET_TEST_INPUT_HOLD", [](const char* t) { return t && t[0] == '1'; }};
// Unlike the first-character tests above, these need the whole text to be "1", so "10" leaves them
// off.
const Switch<bool> kStartBisect{"PSX_START_BISECT", psx::env::equals_one};
const Switch<bool> kStartBisectNoGcUpdateInAdmit{"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", psx::env::equals_one};
const Switch<bool> kStartBisectNoTipholdCapture{"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", psx::env::equals_one};
const Switch<bool> kStartBisectNoCatchup{"PSX_START_BISECT_NO_CATCHUP", psx::env::equals_one};
const Switch<bool> kStartBisectNoReplayProduce{"PSX_START_BISECT_NO_REPLAY_PRODUCE", psx::env::equals_one};
const Switch<bool> kStartBisectSpin{"PSX_START_BISECT_SPIN", psx::env::equals_one};
const Switch<bool> kStartConsumer{"PSX_START_CONSUMER", psx::env::equals_one};

} // namespace psx::switches
