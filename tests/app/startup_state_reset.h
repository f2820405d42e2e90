// What start-up keeps between runs of one process, put back to its first state so that each
// in-process start begins as a fresh program would.
#pragma once

#include "app/settings/game_config_apply.h"
#include "app/settings/host_options.h"
#include "app/stages/run_settings.h"
#include "machine/core/env_switches.h"
#include "startup/session_values.h"

namespace app_test {

inline void reset_startup_state() {
    psx::env::reset_all();
    psx::app::game_title_state_reset();
    psx::app::host_options_reset();
    psx::app::run_settings_reset();
    psx::startup::session_values_reset();
}

} // namespace app_test
