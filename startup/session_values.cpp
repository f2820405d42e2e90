/*
 * Holds the process's one SessionValues; a reset assigns in place, so references stay valid.
 */
#include "startup/session_values.h"

namespace psx::startup {

namespace {
SessionValues s_values;
}

SessionValues& session_values() { return s_values; }

void session_values_reset() { s_values = SessionValues{}; }

} // namespace psx::startup
