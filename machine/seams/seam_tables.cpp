// The machine's seam tables with their idle answers, and the flags and hooks the layers
// above set for the machine to read: both live here so the machine links without them.
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/enhance.h"
#include "machine/seams/frontend.h"
#include "machine/seams/mods.h"
#include "machine/seams/netplay.h"
#include "machine/seams/render.h"
#include "machine/seams/savestate.h"

extern "C" {
volatile int g_psx_savestate_pending = 0;
uint64_t s_frame_count = 0;
uint32_t g_psx_render_pass_active = 0;
uint32_t g_debug_last_store_pc = 0;
uint32_t g_debug_current_func_addr = 0;
uint32_t g_ram_read_watch_active = 0;
CPUState* debug_cpu_ptr = nullptr;
PsxInstructionHistogramFn g_input_instruction_histogram_callback = nullptr;
int g_input_instruction_histogram_active = 0;
PsxFuncOverrideHook g_psx_func_override_hook = nullptr;
uint32_t g_psx_mod_function_entry_hooks = 0;
uint32_t g_psx_mod_instruction_hooks = 0;
uint32_t g_psx_mod_function_replacements = 0;
// The three timing values are held separately: 2146 cycles times 263 lines gives 564398, 82 below
// this one, so none can be derived from the other two.
uint32_t g_psx_vblank_cycles = 564480;
uint32_t g_psx_hblank_cycles = 2146;
uint32_t g_psx_lines_per_frame = 263;
uint32_t g_source_gpu_runtime_enabled = 0;
uint32_t g_psx_disc_unreadable_sectors = 0;
PsxBiosImageInfo psx_bios_image;
const PsxBiosKernelBody* psx_bios_kernel_bodies = nullptr;
uint32_t psx_bios_kernel_body_count = 0;
const uint32_t* psx_bios_kernel_patch_ranges = nullptr;
uint32_t psx_bios_kernel_patch_range_count = 0;
void (*g_overlay_flush_pending_cycles)(void) = nullptr;
}

namespace psx {
int seam_read_allowed(uint32_t, uint32_t) { return 1; }
// The largest uint32_t, so it loses an unsigned minimum to a nearer distance; 0 would mean an
// interrupt due now.
uint32_t seam_no_interrupt(uint32_t) { return 0xFFFFFFFFu; }
uint32_t seam_address_unchanged(const CPUState*, uint32_t, uint32_t, uint32_t address) { return address; }
uint32_t seam_game_value(uint32_t, uint32_t value) { return value; }

namespace {
// One stub serves the save state, netplay and text translation entries, since they share this
// signature.
void no_poll(CPUState*, uint32_t) {}
int off() { return 0; }
void no_capture(CPUState*) {}
uint32_t no_mismatch(const uint8_t*, uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t*,
                     uint32_t, uint32_t*) {
    return 0;
}
int no_return_capture(CPUState*, uint32_t, uint32_t, uint64_t) { return 0; }
void no_window(CPUState*, uint32_t, uint64_t) {}
uint64_t no_terminal_frame() { return 0; }
// Leaves the output address unwritten, so a caller may use that address only after a nonzero
// answer.
int no_recovery(CPUState*, uint32_t*) { return 0; }
} // namespace

// Constant initialisation puts the idle answers in place before any dynamic initialiser runs, so a
// layer that fills its table at start-up cannot have its entries overwritten afterwards. The
// values are positional and must follow the member order; entries of the same type can be swapped
// without a compile error.
constinit SavestateSeams savestate_seams = {
    no_poll, no_poll, off, no_poll, no_capture, no_mismatch, no_return_capture, no_window, no_terminal_frame,
    no_recovery,
};
constinit NetplaySeams netplay_seams = {off, no_poll, no_recovery};
// Only the first entry is given here; the two widescreen entries keep the defaults of their
// declarations.
constinit EnhanceSeams enhance_seams = {no_poll};
constinit MachineDebugSeams machine_debug_seams;
constinit MachineRenderSeams machine_render_seams;
constinit MachineModsSeams machine_mods_seams;
constinit MachineDevicesSeams machine_devices_seams;
constinit MachineGpuSeams machine_gpu_seams;
constinit MachineCodegenSeams machine_codegen_seams;
} // namespace psx
