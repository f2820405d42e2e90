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

// Records the origin for the crash report, flushes standard output and error, stops the
// host threads and exits with the code.
[[noreturn]] void host_exit(const char* origin, int code);

} // namespace psx::frontend
