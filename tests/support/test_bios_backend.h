// A BIOS backend for tests: its dispatch runs guest code through the dirty-RAM fallback
// until the guest returns to the address it was called with, the way a BIOS module's
// backend loop does. Not product code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "machine/cpu/cpu_state.h"

namespace vdz_test {

// Where guest code returns when its top-level function ends.
constexpr uint32_t kGuestReturnAddress = 0x80000F00;

// Gets each PC first; true when it ran the code there itself (natively).
using NativeStep = std::function<bool(CPUState* ctx, uint32_t pc)>;
constexpr int kRunUntilGuard = 10000000;

// Follows redirects from pc until control comes back to ret (left in pc) or a function
// returns (pc 0); code native does not run goes to the interpreter, the way the
// runtime's fallback does. A run that never comes back fails the test.
void run_until(CPUState* ctx, uint32_t pc, uint32_t ret, const NativeStep& native = {});

// Where a handler entered at pc stops: one entered at the exception vector resumes the
// interrupted code (after the SYSCALL or BREAK for those, at EPC otherwise), as the BIOS's
// handler returns from an exception; anything else returns to the top.
uint32_t handler_return_pc(const CPUState& ctx, uint32_t pc);

// Registers (once) and activates the test backend.
void activate_test_bios_backend();

struct LoadedExe {
    uint32_t entry = 0;
    uint32_t load_address = 0;
    uint32_t size = 0;
    uint32_t stack_base = 0;
};

// Copies a PS-X EXE's image into guest RAM and marks it as loaded code; empty error on success.
std::string load_psx_exe(const std::filesystem::path& path, LoadedExe* out);

// Fresh machine: RAM cleared, clock at 0, CPU context reset, the devices attached, the
// test backend active.
void reset_machine(CPUState* ctx);

// Everything reset_machine does but clearing RAM: RAM and what the machine knows of its
// pages stay, the clock, CPU context, caches, timers, DMA and devices start over.
void restart_keeping_ram(CPUState* ctx);

// Runs the guest function at entry through the scheduler until it returns.
void run_guest(CPUState* ctx, uint32_t entry);

} // namespace vdz_test
