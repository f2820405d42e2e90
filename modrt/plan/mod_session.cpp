// Values a session start hands the mod runtime.
#include "modrt/plan/mod_runtime.h"
#include "modrt/plan/runtime_mods.h"

namespace {
struct ModSession {
    PsxModProgressHook progress_hook = nullptr;
};
ModSession s_session;
} // namespace

PsxModProgressHook VAVAdadizV4::mod_runtime_progress_hook() { return s_session.progress_hook; }

extern "C" {

void mod_runtime_set_progress_hook(PsxModProgressHook hook) { s_session.progress_hook = hook; }
}
