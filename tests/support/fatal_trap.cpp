/*
 * Swaps in a hook that throws the halt reason as FatalHalt, with a null reason becoming empty
 * text, and restores the previous hook on destruction.
 */
#include "support/fatal_trap.h"

#include "machine/core/fatal_halt.h"

namespace vdz_test {

namespace {
[[noreturn]] void throw_halt(const char* reason) { throw FatalHalt(reason ? reason : ""); }
psx::FatalHaltHook s_previous = nullptr;
} // namespace

FatalTrap::FatalTrap() { s_previous = psx::fatal_halt_set_hook(throw_halt); }
FatalTrap::~FatalTrap() { psx::fatal_halt_set_hook(s_previous); }

} // namespace vdz_test
