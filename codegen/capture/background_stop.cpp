#include "codegen/capture/background_stop.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "codegen/capture/autocapture.h"
#include "codegen/capture/overlay_capture.h"
#include "codegen/loader/autocompile.h"
#include "codegen/loader/tracked_copies.h"

namespace {
std::atomic<bool> s_stopped{false};
std::once_flag s_registered;
} // namespace

extern "C" void codegen_background_stop(void) {
    if (s_stopped.exchange(true)) return;
    autocompile_shutdown();
    overlay_tracked_build_shutdown();
    overlay_autocapture_shutdown();
    overlay_capture_wait_pending();
}

namespace psx {
// Registered at the first thread start, after the threads' owners were constructed, so the
// handler runs before their destructors: exit() from a lower layer's refusal then ends
// without std::terminate and without a compile child left running.
void codegen_background_thread_starting() {
    std::call_once(s_registered, [] { std::atexit(codegen_background_stop); });
}

bool codegen_background_stopped() { return s_stopped.load(); }
} // namespace psx
