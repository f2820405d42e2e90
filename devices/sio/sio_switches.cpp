/*
 * Defines the serial port's environment switches as constants, each pairing a variable name with
 * its parser. The four model names are optional text read at each use, so every sio_init sees the
 * current environment.
 */
#include "devices/sio/sio_switches.h"

namespace psx::switches {

const env::Switch<std::optional<std::string>> kSioPadCommandModel{"PSX_INPUT_ROUTE_PAD_COMMAND_MODEL",
                                                                  env::optional_text, env::ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kSioModeModel{"PSX_INPUT_ROUTE_MODE_MODEL", env::optional_text,
                                                            env::ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kSioCardModel{"PSX_INPUT_ROUTE_CARD_MODEL", env::optional_text,
                                                            env::ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kSioPadAckModel{"PSX_INPUT_ROUTE_PAD_ACK_MODEL", env::optional_text,
                                                              env::ReadAt::EachUse};
// No read time is given here, unlike the four above: the choice holds for the process.
const env::Switch<bool> kSioPadSyncRx{"PSX_SIO_PAD_SYNC_RX", env::starts_with_one};

} // namespace psx::switches
