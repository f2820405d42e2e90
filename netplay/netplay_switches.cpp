#include "netplay/netplay_switches.h"

namespace psx::switches {

namespace {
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

const Switch<bool> kStartBisect{"PSX_START_BISECT", psx::env::equals_one};
const Switch<bool> kStartBisectNoGcUpdateInAdmit{"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", psx::env::equals_one};
const Switch<bool> kStartBisectNoTipholdCapture{"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", psx::env::equals_one};
const Switch<bool> kStartBisectNoCatchup{"PSX_START_BISECT_NO_CATCHUP", psx::env::equals_one};
const Switch<bool> kStartBisectNoReplayProduce{"PSX_START_BISECT_NO_REPLAY_PRODUCE", psx::env::equals_one};
const Switch<bool> kStartBisectSpin{"PSX_START_BISECT_SPIN", psx::env::equals_one};
const Switch<bool> kStartConsumer{"PSX_START_CONSUMER", psx::env::equals_one};

} // namespace psx::switches
