/*
 * Holds the bus's shared context: the running DMA transfer's details, the interrupt-handler
 * nesting and the game-start latch, which other modules set and read.
 */
#include "machine/memory/bus_context.h"

#include "machine/clock/guest_clock.h"

namespace {
int s_game_started = 0;
}

namespace psx {
GuestExceptionState g_guest_exception = {false, 0};

void interrupts_set_exception_state(bool in_exception, int32_t nest_depth) {
    g_guest_exception.in_exception = in_exception;
    g_guest_exception.nest_depth = nest_depth;
    // Follows both writes, so the change is noted only once the new pair is in place.
    psx_devices_note_change();
}
} // namespace psx

extern "C" {

uint32_t g_dma_exec_depth = 0;
uint32_t g_dma_cur_ch = 0xFFFFFFFFu;
uint32_t g_dma_cur_madr = 0;
uint32_t g_dma_cur_bcr = 0;
uint32_t g_dma_initiator_pc = 0;

int psx_get_in_exception(void) { return psx::g_guest_exception.in_exception; }
int32_t psx_exception_nest_depth(void) { return psx::g_guest_exception.nest_depth; }

int fntrace_is_game_started(void) { return s_game_started; }
// Any nonzero flag is stored as 1.
void fntrace_restore_game_started(int flag) { s_game_started = flag ? 1 : 0; }

} // extern "C"
