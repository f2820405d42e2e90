// The process's one record of host options. Start-up sets it from game.toml, the
// environment and settings.toml, the session set-up hands it to the renderer and the
// devices, the launcher's baseline reads it, and the host frame reads it while the
// game runs.
#pragma once

#include "config/host_options.h"

namespace psx::app {

VAVAdadizV4::HostOptions& host_options();

// Back to the values before anything set them (tests).
void host_options_reset();

} // namespace psx::app
