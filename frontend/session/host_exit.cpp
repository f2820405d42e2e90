#include "frontend/session/host_exit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "debug/reports/crash_trace.h"

namespace psx::frontend {

namespace {
struct ExitState {
    HostThreadStop audio_stop = nullptr;
    std::vector<HostThreadStop> thread_stops;
    HostThreadStop runtime_shutdown = nullptr;
    bool runtime_shut_down = false;
};
ExitState s_exit;

// Once per process, whichever exit comes first: the runtime's own threads (capture writers,
// the background compile's watcher) must be joined before exit() destroys them, or the
// process aborts with a half-written store.
void shut_runtime_down_once() {
    if (!s_exit.runtime_shutdown || s_exit.runtime_shut_down) return;
    s_exit.runtime_shut_down = true;
    s_exit.runtime_shutdown();
}
} // namespace

void host_exit_set_audio_stop(HostThreadStop stop) { s_exit.audio_stop = stop; }

void host_exit_add_thread_stop(HostThreadStop stop) {
    // A renderer started again (a new session, a changed backend) adds its stop again.
    if (stop && std::find(s_exit.thread_stops.begin(), s_exit.thread_stops.end(), stop) == s_exit.thread_stops.end())
        s_exit.thread_stops.push_back(stop);
}

void host_exit_clear_thread_stops() { s_exit = ExitState{}; }

void host_exit_set_runtime_shutdown(HostThreadStop shutdown) {
    s_exit.runtime_shutdown = shutdown;
    s_exit.runtime_shut_down = false;
}

void host_soft_exit_poll() {
    const int signal = psx_soft_exit_signal();
    if (signal == 0) return;
    shut_runtime_down_once();
    host_exit(psx_soft_exit_origin(signal), 0);
}

void host_exit(const char* origin, int code) {
    psx_crash_trace_set_exit_origin(origin);
    std::fflush(stdout);
    std::fflush(stderr);
    shut_runtime_down_once();
    // exit() runs static destructors; a thread still inside one of our callbacks would
    // see the runtime come apart under it.
    if (s_exit.audio_stop) s_exit.audio_stop();
    for (HostThreadStop stop : s_exit.thread_stops) stop();
    std::fflush(stdout);
    std::exit(code);
}

} // namespace psx::frontend
