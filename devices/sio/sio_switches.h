// Environment switches of the serial port (table: sio_switches.cpp).
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// Reference models of the port, read by each sio_init; sio_init refuses unknown names.
// "PSX_INPUT_ROUTE_PAD_COMMAND_MODEL": "pin-f".
extern const env::Switch<std::optional<std::string>> kSioPadCommandModel;
// "PSX_INPUT_ROUTE_MODE_MODEL": "nymashock-1.29.0" or "octoshock-2.4.2"; other values leave it off.
extern const env::Switch<std::optional<std::string>> kSioModeModel;
// "PSX_INPUT_ROUTE_CARD_MODEL": "nymashock-1.29.0", "nymashock-1.32.1", "nymashock-2.8".
extern const env::Switch<std::optional<std::string>> kSioCardModel;
// "PSX_INPUT_ROUTE_PAD_ACK_MODEL": "octoshock-2.2.2-digital", "nymashock-1.29.0-dualshock",
// "nymashock-1.32.1-dualshock", "nymashock-2.8-gamepad".
extern const env::Switch<std::optional<std::string>> kSioPadAckModel;
// "PSX_SIO_PAD_SYNC_RX": "1..." exchanges pad bytes at once instead of pacing them. Read once.
extern const env::Switch<bool> kSioPadSyncRx;

} // namespace psx::switches
