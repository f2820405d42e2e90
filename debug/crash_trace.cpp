#include "debug/crash_trace.h"
#include "savestate/seams/debug.h" // the route session names its exit origin through it

#include <csignal>
#include <initializer_list>
#include <cstdio>

namespace {
struct CrashTraceState {
    char exit_origin[64] = "";
    int settings_format = 0;
    int settings_current_format = 0;
    int settings_lines_ignored = 0;
} s_trace;

volatile std::sig_atomic_t s_soft_signal = 0;

// Runs in signal context: it may interrupt stdio or malloc, so it only records. A second
// signal while the first still waits (a run that no longer reaches VBlank) ends the
// process the default way.
void soft_exit_handler(int sig) {
    if (s_soft_signal != 0) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    s_soft_signal = sig;
}
} // namespace

extern "C" {

// The reports are not written by this build yet: only the soft exit is handled.
void psx_crash_trace_install_handlers(void) {
    struct sigaction action {};
    action.sa_handler = soft_exit_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGUSR1}) sigaction(sig, &action, nullptr);
}

int psx_soft_exit_signal(void) { return s_soft_signal; }

const char* psx_soft_exit_origin(int signal) {
    return signal == SIGINT ? "signal_sigint" : signal == SIGTERM ? "signal_sigterm" : "signal_soft";
}

void psx_crash_trace_set_exit_origin(const char* origin) {
    if (origin) std::snprintf(s_trace.exit_origin, sizeof s_trace.exit_origin, "%s", origin);
}

const char* psx_crash_trace_exit_origin(void) { return s_trace.exit_origin; }

void psx_crash_trace_note_settings(int file_format, int current_format, int ignored) {
    s_trace.settings_format = file_format;
    s_trace.settings_current_format = current_format;
    s_trace.settings_lines_ignored = ignored;
}

} // extern "C"
