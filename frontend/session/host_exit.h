// The one way the host front end ends the process on purpose.
#pragma once

namespace psx::frontend {

using HostThreadStop = void (*)();

// The audio output's stop: run first, so that no audio callback is inside the runtime
// while it tears down. Null forgets it.
void host_exit_set_audio_stop(HostThreadStop stop);
// Other host threads' stops, run after the audio in the order they were added.
void host_exit_add_thread_stop(HostThreadStop stop);
void host_exit_clear_thread_stops(); // tests

// Records the origin for the crash report, flushes standard output and error, runs the
// runtime's shutdown (when installed and not run yet), stops the host threads and exits
// with the code.
[[noreturn]] void host_exit(const char* origin, int code);

// The runtime's orderly shutdown (cards, captures, audio, debug server) that every exit
// through host_exit runs once; start-up installs it. Null forgets it.
void host_exit_set_runtime_shutdown(HostThreadStop shutdown);
// Serves a soft-exit signal recorded since: the runtime's shutdown, then the exit with
// status 0 and the signal's origin. Returns only when none was recorded.
void host_soft_exit_poll();

} // namespace psx::frontend
