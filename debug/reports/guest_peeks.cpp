/*
 * Turns guest addresses into host pointers and picks the memory worth showing in a failure report.
 * guest_peek_plan chooses addresses from the registers, and append_peek resolves each through
 * guest_peek_span and writes it as hex, so an unmapped address gives length 0 instead of a fault.
 */
#include "debug/reports/guest_peeks.h"

#include "machine/memory/bus.h"

namespace psx::debug {

PeekSpan guest_peek_span(uint32_t addr, uint32_t len) {
    // Drops the segment bits, so 0x80165000 and 0xA0165000 both become 0x00165000.
    const uint32_t phys = addr & 0x1FFFFFFFu;
    if (phys >= 0x1F800000u && phys < 0x1F800400u) {
        const uint8_t* pad = memory_get_scratchpad_ptr();
        if (!pad) return {nullptr, 0};
        const uint32_t off = phys - 0x1F800000u;
        const uint32_t room = 0x400u - off;
        return {pad + off, len < room ? len : room};
    }
    if (phys < 0x800000u && g_psx_ram && g_psx_ram_size) {
        const uint32_t off = phys & g_psx_ram_mask;
        if (off >= g_psx_ram_size) return {nullptr, 0};
        const uint32_t room = g_psx_ram_size - off;
        return {g_psx_ram + off, len < room ? len : room};
    }
    return {nullptr, 0};
}

namespace {
uint32_t read_guest_word(uint32_t addr, bool* ok) {
    const PeekSpan s = guest_peek_span(addr, 4);
    *ok = s.len == 4;
    if (!*ok) return 0;
    return s.bytes[0] | uint32_t(s.bytes[1]) << 8 | uint32_t(s.bytes[2]) << 16 | uint32_t(s.bytes[3]) << 24;
}
} // namespace

int guest_peek_plan(const CPUState* cpu, PeekPlan out[5]) {
    const uint32_t ra = cpu ? cpu->gpr[31] : 0;
    const uint32_t s0 = cpu ? cpu->gpr[16] : 0;
    const uint32_t ra4 = ra & ~3u, s04 = s0 & ~3u;
    // Starts 32 bytes before the aligned address; small values skip the subtraction, which would
    // wrap.
    out[0] = {"ra", ra < 32 ? ra4 : ra4 - 32, 64};
    out[1] = {"s0", s0 < 16 ? s04 : s04 - 16, 48};
    out[2] = {"jal_target", 0, 0};
    if (ra >= 8) {
        bool ok = false;
        // A MIPS call returns past its delay slot, so the jump sits at ra - 8. With ra 0x80012348,
        // the word 0x0C010000 there gives target 0x80040000.
        const uint32_t word = read_guest_word(ra4 - 8, &ok);
        const uint32_t op = word >> 26;
        if (ok && (op == 2 || op == 3)) out[2] = {"jal_target", ((word & 0x03FFFFFFu) << 2) | ((ra - 8) & 0xF0000000u), 64};
    }
    out[3] = {"overlay_80165000", 0x80165000u, 64};
    out[4] = {"scratchpad", 0x1F800000u, memory_get_scratchpad_ptr() ? 1024u : 0u};
    return 5;
}

void append_peek(ReportText& out, const PeekPlan& peek, bool first) {
    const PeekSpan span = guest_peek_span(peek.addr, peek.len);
    out.fmt("%s\"%s\":{\"addr\":\"0x%08X\",\"len\":%u,\"hex\":\"", first ? "" : ",", peek.name, peek.addr, span.len);
    if (span.len) out.hex(span.bytes, span.len);
    out.put("\"}");
}

} // namespace psx::debug
