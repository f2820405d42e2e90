#include "debug/crash_trace.h"

#include <cstdio>

namespace {
struct CrashTraceState {
    char exit_origin[64] = "";
    int settings_format = 0;
    int settings_current_format = 0;
    int settings_lines_ignored = 0;
} s_trace;
} // namespace

extern "C" {

// The reports are not written by this build yet: handlers and phase accounting stay off.
void psx_crash_trace_install_handlers(void) {}
void bios_phase_report_install(void) {}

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
