// What the replay host services share between their files.
#pragma once

#include "savestate/replay/replay_host.h"

namespace psx::savestate {

bool replay_host_record_run();
const ReplayHostSettings& replay_host_settings();
// The settings hooks, the restore copy, the record-run flag and the product hashes.
void replay_host_state_reset();
void replay_host_state_reset_product();

} // namespace psx::savestate
