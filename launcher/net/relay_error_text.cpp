#include "launcher/net/relay_error_text.h"

#include <cstring>

namespace {

struct RelayText {
    const char* code;
    const char* text;
};

const RelayText kRelayTexts[] = {
    {"ice_not_connected",
     "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show connected, "
     "remove anyone stuck, and press Play again. Spectators can't join a match carried by the host."},
    {"host_relay_unproven",
     "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
     "connected, then press Play again."},
    {"host_relay_spectators",
     "A match carried by the host can't include spectators. Remove them and press Play again."},
};

} // namespace

const char* launcher_model_relay_error_text(const char* code, int flag) {
    if (!code || !*code) return nullptr;
    if (std::strcmp(code, "relay_unavailable") == 0)
        return flag ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat "
                      "to show connected and remove any spectators."
                    : "Couldn't start through the host. A guest can't reach your port, or no public endpoint was "
                      "found. Check port forwarding/UPnP and remove any spectators.";
    for (const RelayText& r : kRelayTexts)
        if (std::strcmp(code, r.code) == 0) return r.text;
    return nullptr;
}
