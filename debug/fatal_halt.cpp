#include "debug/fatal_halt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "debug/debug_hooks.h"
#include "machine/kernel/host_time.h"

namespace {
psx::FatalHaltHook s_hook = nullptr;
char s_reason[512];
bool s_recorded = false;
} // namespace

namespace psx {
FatalHaltHook fatal_halt_set_hook(FatalHaltHook hook) {
    FatalHaltHook old = s_hook;
    s_hook = hook;
    return old;
}
const char* fatal_halt_reason() { return s_reason; }
} // namespace psx

extern "C" {

int debug_server_is_running(void) { return 0; }
int debug_server_port(void) { return 4370; }

void psx_crash_trace_dump(const char* reason, const void*) {
    if (!s_recorded) {
        std::snprintf(s_reason, sizeof s_reason, "%s", reason ? reason : "(fatal)");
        s_recorded = true;
    }
}

void psx_fatal_halt(const char* reason) {
    const char* why = reason ? reason : "(fatal)";
    psx_crash_trace_dump(why, nullptr);
    if (s_hook) {
        s_hook(why);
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
    for (;;) {
        debug_server_poll(0);
        psx_host_sleep_ms(1000);
    }
}

} // extern "C"
