#include "debug/reports/crash_trace.h"
#include "savestate/seams/debug.h" // the route session names its exit origin through it

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "debug/reports/freeze_detect.h"
#include "debug/reports/last_run_report.h"
#include "machine/core/fatal_halt.h"

namespace {
struct CrashTraceState {
    char exit_origin[64] = "unknown";
    int settings_format = 0;
    int settings_current_format = 0;
    int settings_lines_ignored = 0;
} s_trace;

volatile std::sig_atomic_t s_soft_signal = 0;
volatile std::sig_atomic_t s_in_startup = 0;
char s_signal_reason[64];

// Runs in signal context: it may interrupt stdio or malloc, so it only records. A second
// signal while the first still waits (a run that no longer reaches VBlank) ends the
// process the default way.
void soft_exit_handler(int sig) {
    if (s_soft_signal != 0 || s_in_startup) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    s_soft_signal = sig;
}

// The reports are built in static buffers and written with open/write/rename: nothing here
// allocates or touches a stream the crash may have interrupted. The process then dies of
// the same signal.
void crash_signal_handler(int sig) {
    std::snprintf(s_signal_reason, sizeof s_signal_reason, "signal_%d", sig);
    psx::debug::crash_trace_dump_from_signal(s_signal_reason);
    if (!g_psx_fatal_reason) g_psx_fatal_reason = s_signal_reason;
    freeze_heartbeat_fatal_dump(g_psx_fatal_reason);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// A fatal halt or crash signal that then exits keeps its own report.
void at_exit_report() {
    if (!g_psx_fatal_reason) psx_crash_trace_dump("atexit");
}
} // namespace

extern "C" {

void psx_crash_trace_install_handlers(void) {
    struct sigaction action {};
    action.sa_handler = soft_exit_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    s_in_startup = 1;
    for (int sig : {SIGINT, SIGTERM, SIGUSR1}) sigaction(sig, &action, nullptr);
    struct sigaction crash {};
    crash.sa_handler = crash_signal_handler;
    sigemptyset(&crash.sa_mask);
    for (int sig : {SIGSEGV, SIGABRT}) sigaction(sig, &crash, nullptr);
    std::atexit(at_exit_report);
}

int psx_soft_exit_signal(void) { return s_soft_signal; }

void psx_soft_exit_startup_done(void) { s_in_startup = 0; }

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
    s_trace.settings_lines_ignored = ignored ? 1 : 0;
}

} // extern "C"

namespace psx::debug {
void crash_trace_settings_note(int* file_format, int* current_format, int* ignored) {
    *file_format = s_trace.settings_format;
    *current_format = s_trace.settings_current_format;
    *ignored = s_trace.settings_lines_ignored;
}
void crash_trace_reset_origin() { psx_crash_trace_set_exit_origin("unknown"); }
} // namespace psx::debug
