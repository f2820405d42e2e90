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
    char reason[512] = {};
    bool recorded = false;
};
FatalHaltState s_halt;

} // namespace

namespace psx {
FatalHaltHook fatal_halt_set_hook(FatalHaltHook hook) {
    FatalHaltHook old = s_halt.hook;
    s_halt.hook = hook;
    return old;
}
const char* fatal_halt_reason() { return s_halt.reason; }
} // namespace psx

extern "C" {

void psx_crash_trace_dump(const char* reason, const void*) {
    if (!s_halt.recorded) {
        std::snprintf(s_halt.reason, sizeof s_halt.reason, "%s", reason ? reason : "(fatal)");
        s_halt.recorded = true;
    }
}

void psx_fatal_halt(const char* reason) {
    const char* why = reason ? reason : "(fatal)";
    psx_crash_trace_dump(why, nullptr);
    if (s_halt.hook) {
        s_halt.hook(why);
        std::abort(); // a hook that returns would resume dead guest state
    }
    if (!debug_server_is_running()) {
        std::fprintf(stderr, "vavadadiz: ERROR: %s\n", why);
        std::exit(1);
    }
    std::fprintf(stderr,
                 "FATAL: %s \xE2\x80\x94 emulation halted; TCP debug server stays live on port %d for "
                 "post-mortem ring queries.\n",
                 why, debug_server_port());
    // Queries are served until the player asks the run to end, which is then no failure.
    while (!psx_soft_exit_signal()) {
        debug_server_poll(0);
        psx_host_sleep_ms(1000);
    }
    std::exit(0);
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
