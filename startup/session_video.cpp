/*
 * Holds the process's one SessionVideo; a reset assigns in place, so references stay valid.
 */
#include "startup/session_video.h"

namespace psx::startup {

namespace {
SessionVideo s_video;
}

SessionVideo& session_video() { return s_video; }

void session_video_reset() { s_video = SessionVideo{}; }

} // namespace psx::startup
