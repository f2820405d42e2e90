#include "machine/core/fatal_halt.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "machine/core/host_time.h"
#include "machine/core/post_mortem.h"

namespace {

constexpr const char* kCrashFile = "psx_crash.txt";

struct FatalHaltState {
    psx::FatalHaltHook hook = nullptr;
    psx::FatalHaltRescue rescue = nullptr;
    char reason[512] = {};
    bool recorded = false;
    bool halted = false;    // the reports are written
    bool announced = false; // the FATAL line is printed
};
FatalHaltState s_halt;

// Offers the halt to the rescue once; it returns only when the rescue declined.
void offer_rescue(const char* why) {
    const psx::FatalHaltRescue rescue = s_halt.rescue;
    s_halt.rescue = nullptr;
    if (rescue) rescue(why);
}

} // namespace

namespace psx {
FatalHaltRescue fatal_halt_set_rescue(FatalHaltRescue rescue) {
    FatalHaltRescue old = s_halt.rescue;
    s_halt.rescue = rescue;
    return old;
}
FatalHaltHook fatal_halt_set_hook(FatalHaltHook hook) {
    FatalHaltHook old = s_halt.hook;
    s_halt.hook = hook;
    return old;
}
const char* fatal_halt_reason() { return s_halt.reason; }
} // namespace psx

extern "C" {

const char* g_psx_fatal_reason = nullptr;

void psx_fatal_halt(const char* reason) {
    const char* why = reason ? reason : "(fatal)";
    offer_rescue(why);
    if (!s_halt.recorded) {
        std::snprintf(s_halt.reason, sizeof s_halt.reason, "%s", why);
        s_halt.recorded = true;
    }
    if (s_halt.hook) {
        s_halt.hook(why);
        std::abort(); // a hook that returns would resume dead guest state
    }
    if (!s_halt.halted) {
        s_halt.halted = true;
        if (!g_psx_fatal_reason) g_psx_fatal_reason = s_halt.reason;
        psx::post_mortem_seams.psx_crash_trace_dump(g_psx_fatal_reason);
        psx::post_mortem_seams.freeze_heartbeat_fatal_dump(g_psx_fatal_reason);
    }
    if (!psx::post_mortem_seams.debug_server_is_running()) {
        std::fprintf(stderr, "vavadadiz: ERROR: %s\n", g_psx_fatal_reason ? g_psx_fatal_reason : why);
        std::exit(1); // the at-exit report leaves the halt's report alone
    }
    if (!s_halt.announced) {
        s_halt.announced = true;
        std::fprintf(stderr,
                     "FATAL: %s \xE2\x80\x94 emulation halted; TCP debug server stays live on port %d for "
                     "post-mortem ring queries.\n",
                     g_psx_fatal_reason ? g_psx_fatal_reason : why, psx::post_mortem_seams.debug_server_port());
        std::fflush(stderr);
    }
    // Guest execution never resumes. A halted run reaches no VBlank, so a soft-exit signal
    // is served here: the player asked the run to end, which is no failure.
    for (;;) {
        psx::post_mortem_seams.debug_server_poll(0);
        if (const int signal = psx::post_mortem_seams.psx_soft_exit_signal()) {
            psx::post_mortem_seams.psx_crash_trace_set_exit_origin(psx::post_mortem_seams.psx_soft_exit_origin(signal));
            std::exit(0);
        }
        psx_host_sleep_ms(1);
    }
}

int psx_crash_file_write(const char* text) {
    // Replace atomically so a reader never sees half a report.
    const char* tmp = "psx_crash.txt.tmp";
    FILE* f = std::fopen(tmp, "wb");
    if (!f) return 0;
    bool ok = std::fprintf(f, "%s\n", text ? text : "") >= 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp, kCrashFile) != 0) {
        std::remove(tmp);
        return 0;
    }
    return 1;
}

void trap_crash(const char* text) {
    offer_rescue(text ? text : "(fatal)");
    psx_crash_file_write(text);
    psx_fatal_halt(text);
}

void psx_crash_fatalf(const char* fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    trap_crash(buf);
}

} // extern "C"
