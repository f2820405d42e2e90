// What the failure reports show of the guest: the CPU registers and memory around them,
// read straight from guest RAM and the scratchpad (no bus access, no side effects).
#pragma once

#include <cstdint>

#include "debug/reports/report_text.h"
#include "machine/cpu/cpu_state.h"

namespace psx::debug {

struct PeekSpan {
    const uint8_t* bytes; // null when len is 0
    uint32_t len;
};
// The bytes at a guest address, cut at the end of RAM or of the scratchpad; none elsewhere.
PeekSpan guest_peek_span(uint32_t addr, uint32_t len);

struct PeekPlan {
    const char* name;
    uint32_t addr, len;
};
// The report's peeks in order: "ra", "s0", "jal_target", "overlay_80165000", "scratchpad"
// (the freeze dump leaves the last out). cpu may be null: addresses then 0.
int guest_peek_plan(const CPUState* cpu, PeekPlan out[5]);

// "name":{"addr":"0x%08X","len":N,"hex":"..."} with a leading comma unless first.
void append_peek(ReportText& out, const PeekPlan& peek, bool first);

} // namespace psx::debug
