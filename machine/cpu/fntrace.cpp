/*
 * Latches the first arrival at the game's entry point and, on that one change, runs the entry
 * hook, clears the image baseline, and tells the bus, the CD-ROM and the boot-state capture.
 */
#include "machine/cpu/fntrace.h"

#include "devices/cdrom/cdrom.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "savestate/savestate_services.h"

namespace {
int s_game_started = 0;
uint32_t s_game_entry = 0;  // physical; 0 = none
}  // namespace

extern "C" {

PsxGameEntryHook g_fntrace_game_entry_hook = nullptr;

int fntrace_is_game_started(void) { return s_game_started; }
void fntrace_restore_game_started(int flag) { s_game_started = flag ? 1 : 0; }

void fntrace_set_game_range(uint32_t entry) {
    s_game_entry = entry & 0x1FFFFFFFu;
    s_game_started = 0;
}

void fntrace_mark_game_started(CPUState* ctx) {
    if (s_game_started) return;
    // Set before the hook and the notifications run, so an arrival nested in one of them returns
    // at the test above.
    s_game_started = 1;
    if (g_fntrace_game_entry_hook) g_fntrace_game_entry_hook(ctx);
    dirty_ram_clear_image_baseline();
    memory_note_game_entry();
    cdrom_notify_game_started();
    boot_state_trigger_capture(ctx);
}

void fntrace_maybe_mark_game_started(CPUState* ctx, uint32_t pc) {
    if (!s_game_started && s_game_entry != 0 && (pc & 0x1FFFFFFFu) == s_game_entry) fntrace_mark_game_started(ctx);
}

}  // extern "C"
