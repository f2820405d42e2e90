/*
 * Reset overwrites the static record in place, so references already handed out stay valid.
 */
#include "app/settings/host_options.h"

namespace psx::app {
namespace {
VAVAdadizV4::HostOptions s_options;
}

VAVAdadizV4::HostOptions& host_options() { return s_options; }

void host_options_reset() { s_options = VAVAdadizV4::HostOptions{}; }

} // namespace psx::app
