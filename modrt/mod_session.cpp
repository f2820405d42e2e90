// Values a session start hands the mod runtime.
#include "modrt/mod_runtime.h"
#include "modrt/runtime_mods.h"

namespace {
// Until a setter runs there is no progress hook and preloading is off; a later call replaces the
// earlier value.
struct ModSession {
    PsxModProgressHook progress_hook = nullptr;
    bool adaptive_backdrop_preload = false;
};
ModSession s_session;
} // namespace

PsxModProgressHook VAVAdadizV4::mod_runtime_progress_hook() { return s_session.progress_hook; }

extern "C" {

void mod_runtime_set_progress_hook(PsxModProgressHook hook) { s_session.progress_hook = hook; }
// Any nonzero value, negative ones included, counts as on.
void psx_mod_set_adaptive_backdrop_preload(int on) { s_session.adaptive_backdrop_preload = on != 0; }
}
