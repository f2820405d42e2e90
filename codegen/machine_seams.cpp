// Hands the machine the calls it makes into compiled-code hosting through its seam table, as
// the program starts and again whenever a BIOS backend is activated.
#include "codegen/bios/bios_registry.h"
#include "machine/seams/codegen.h"

// Writes plain function pointers and reads no earlier state, so a repeat call just stores the same
// fifteen addresses again. A new seam member needs its line here, because this is the assignment
// that gives the machine its target.
void psx::codegen_fill_machine_seams() {
    psx::MachineCodegenSeams& s = psx::machine_codegen_seams;
    s.overlay_loader_call_native = overlay_loader_call_native;
    s.overlay_loader_dispatch = overlay_loader_dispatch;
    s.overlay_loader_is_initialised = overlay_loader_is_initialised;
    s.overlay_loader_get_native_exec = overlay_loader_get_native_exec;
    s.overlay_loader_native_owns_text = overlay_loader_native_owns_text;
    s.overlay_loader_get_miss_reasons = overlay_loader_get_miss_reasons;
    s.overlay_loader_note_code_write = overlay_loader_note_code_write;
    s.overlay_loader_active_write_check = overlay_loader_active_write_check;
    s.overlay_loader_resync_validation_after_restore = overlay_loader_resync_validation_after_restore;
    s.overlay_capture_before_dma = overlay_capture_before_dma;
    s.overlay_capture_on_dma = overlay_capture_on_dma;
    s.overlay_loader_shadow_scheduler_escape_fixup = overlay_loader_shadow_scheduler_escape_fixup;
    s.overlay_loader_shadow_escape_fixup = overlay_loader_shadow_escape_fixup;
    s.overlay_loader_shadow_native_thread_switch_bail = overlay_loader_shadow_native_thread_switch_bail;
    s.psx_overlay_shadow_diff_active = psx_overlay_shadow_diff_active;
}

namespace {
// The constant exists for its initialiser: the lambda runs during static initialisation, which
// fills the table without a call from start-up code. The order of initialisers across source files
// is unspecified, so another file's static initialiser cannot count on the table being filled yet.
const bool filled = [] {
    psx::codegen_fill_machine_seams();
    return true;
}();
} // namespace
