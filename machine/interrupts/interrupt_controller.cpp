/*
 * Keeps the pending and the enabled interrupt lines and derives bit 0x400 of a registered Cause
 * word from them. Guest loads and stores arrive through the port table, where narrow accesses are
 * shifted into their byte lanes, while devices set pending bits through psx_irq_raise. Raises,
 * acknowledgements and mask stores all call psx_irq_refresh_cause_ip2 after their change, so the
 * Cause bit follows the AND of both registers. Mask stores also leave a record in a ring.
 */
#include "machine/interrupts/interrupt_controller.h"

#include "machine/memory/bus_context.h"
#include "machine/memory/io_ports.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/render.h"

extern "C" {
uint32_t i_stat = 0;
uint32_t i_mask = 0;
uint64_t g_vblank_raise_count = 0;
uint64_t g_vblank_ack_count = 0;
}

namespace {

struct ControllerState {
    uint32_t* cause = nullptr;
    PsxImaskTraceRecord imask_trace[PSX_IMASK_TRACE_SIZE] = {};
    uint32_t imask_index = 0;
    uint32_t imask_total = 0;
    uint32_t imask_bit7_sets = 0;
    uint32_t imask_bit7_clears = 0;
};
ControllerState s_irq;

inline uint32_t lane_shift16(uint32_t p) { return (p & 2) * 8; }
// A byte at offset 3 of the word shifts by 24, one at offset 0 not at all.
inline uint32_t lane_shift8(uint32_t p) { return (p & 3) * 8; }

// I_STAT reads see the serial port's latest line first.
void stat_sync() {
    if (!g_psx_render_pass_active) psx::machine_devices_seams.sio_tick(0);
}

// Writing 0 to a bit acknowledges that line; lanes not written keep theirs.
void istat_ack(uint32_t v, uint32_t m) {
    const uint32_t before = i_stat;
    // v | ~m puts ones in the unwritten lanes so that they survive the AND. With i_stat 0x05, a
    // byte store of 0x04 at offset 0 leaves 0x04.
    i_stat &= (v | ~m | 0xFFFFF800u);
    // Counts the falling edge only: acknowledging a line that was not pending adds nothing.
    if ((before & 1u) && !(i_stat & 1u)) ++g_vblank_ack_count;
    psx_irq_refresh_cause_ip2();
}

uint32_t istat_read32(uint32_t) {
    stat_sync();
    return i_stat;
}
uint32_t istat_read16(uint32_t p) {
    stat_sync();
    return (i_stat >> lane_shift16(p)) & 0xFFFFu;
}
uint32_t istat_read8(uint32_t p) {
    stat_sync();
    return (i_stat >> lane_shift8(p)) & 0xFFu;
}
void istat_write32(uint32_t, uint32_t v) { istat_ack(v, 0xFFFFFFFFu); }
void istat_write16(uint32_t p, uint32_t v) { istat_ack(v << lane_shift16(p), 0xFFFFu << lane_shift16(p)); }
void istat_write8(uint32_t p, uint32_t v) { istat_ack(v << lane_shift8(p), 0xFFu << lane_shift8(p)); }
uint32_t imask_read32(uint32_t) { return i_mask; }
uint32_t imask_read16(uint32_t p) { return (i_mask >> lane_shift16(p)) & 0xFFFFu; }
uint32_t imask_read8(uint32_t p) { return (i_mask >> lane_shift8(p)) & 0xFFu; }
void imask_write32(uint32_t, uint32_t v) { interrupt_write_mask_masked(v, 0xFFFFFFFFu, 32); }
void imask_write16(uint32_t p, uint32_t v) {
    interrupt_write_mask_masked(v << lane_shift16(p), 0xFFFFu << lane_shift16(p), 16);
}
void imask_write8(uint32_t p, uint32_t v) {
    interrupt_write_mask_masked(v << lane_shift8(p), 0xFFu << lane_shift8(p), 8);
}
// Power-on: nothing pending, nothing enabled.
void registers_reset() {
    i_stat = 0;
    i_mask = 0;
}

// The reset hook of the first entry clears both registers, so the second passes null.
const psx::IoPort kWindows[] = {
    {"I_STAT", 0x1F801070u, 0x1F801073u, istat_read8, istat_read16, istat_read32, istat_write8, istat_write16,
     istat_write32, registers_reset},
    {"I_MASK", 0x1F801074u, 0x1F801077u, imask_read8, imask_read16, imask_read32, imask_write8, imask_write16,
     imask_write32, nullptr},
};
[[maybe_unused]] const bool s_windows_attached = [] {
    for (const psx::IoPort& w : kWindows) psx::io_attach(w);
    return true;
}();

} // namespace

extern "C" {

// Raising a line that is still pending changes nothing in i_stat, so raises merge until
// acknowledged.
void psx_irq_raise(uint32_t line, uint32_t aux) {
    i_stat |= 1u << (line & 31);
    psx_irq_refresh_cause_ip2();
    psx::machine_debug_seams.device_trace_note(line, aux);
}

// Refreshing at once lets a newly registered word show lines that were already pending.
void psx_irq_set_cause_ptr(uint32_t* cause) {
    s_irq.cause = cause;
    psx_irq_refresh_cause_ip2();
}

void psx_irq_refresh_cause_ip2(void) {
    if (!s_irq.cause) return;
    // A level, not a latch: the bit drops as soon as no line is both pending and enabled.
    if (i_stat & i_mask & PSX_IRQ_LINES_MASK)
        *s_irq.cause |= 0x400u;
    else
        *s_irq.cause &= ~0x400u;
}

void interrupt_write_mask_masked(uint32_t value, uint32_t lanes, uint32_t width) {
    const uint32_t old = i_mask;
    const uint32_t merged = (old & ~lanes) | (value & lanes);
    const uint32_t next = merged & 0x7FFu;
    i_mask = next;
    PsxImaskTraceRecord& r = s_irq.imask_trace[s_irq.imask_index];
    r.old_mask = old;
    r.new_mask = next;
    r.func_addr = g_debug_current_func_addr;
    r.last_store_pc = g_debug_last_store_pc;
    r.width_bits = (uint8_t)width;
    r.bit7_set = !(old & 0x80u) && (merged & 0x80u);
    r.bit7_cleared = (old & 0x80u) && !(merged & 0x80u);
    r.in_exception = (uint8_t)psx_get_in_exception();
    if (r.bit7_set) ++s_irq.imask_bit7_sets;
    if (r.bit7_cleared) ++s_irq.imask_bit7_clears;
    // Points at the next slot to overwrite, which holds the oldest record once the ring has
    // filled.
    s_irq.imask_index = (s_irq.imask_index + 1) % PSX_IMASK_TRACE_SIZE;
    ++s_irq.imask_total;
    psx::machine_devices_seams.sio_card_handoff_on_imask(old, next);
    psx_irq_refresh_cause_ip2();
}

// Hands out the live ring, not a copy. The newest record sits just before the index, modulo the
// size.
const PsxImaskTraceRecord* memory_get_imask_trace(uint32_t* out_index, uint32_t* out_total) {
    if (out_index) *out_index = s_irq.imask_index;
    if (out_total) *out_total = s_irq.imask_total;
    return s_irq.imask_trace;
}

uint32_t memory_get_imask_bit7_set_count(void) { return s_irq.imask_bit7_sets; }
uint32_t memory_get_imask_bit7_clear_count(void) { return s_irq.imask_bit7_clears; }

} // extern "C"
