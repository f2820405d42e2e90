/*
 * Turns the text of environment variables into typed settings for the kernel services. Each
 * env::Switch in the table pairs a variable name with a parser, which gets null when the variable
 * is unset and decides what unset, empty and unknown text mean. The parsers have no side effects
 * and differ in strictness, so a value that enables one switch may not enable another.
 */
#include "machine/kernel/kernel_switches.h"

#include <cstdlib>
#include <cstring>

#include "machine/kernel/scheduler.h"

namespace psx::switches {
namespace {

// Text that is not a number becomes 0 through atoi, so "off" yields 0 while an empty string yields
// 1.
int clear_latch(const char* t) { return (!t || !*t) ? 1 : std::atoi(t); }

int restore_mode(const char* t) {
    const int m = (!t || !*t) ? -1 : std::atoi(t);
    // Both "7" and "-5" fall back to -1, but "abc" parses as 0 and so selects mode 0.
    return (m < -1 || m > 3) ? -1 : m;
}

bool guest_exception_model(const char* t) { return t && std::strcmp(t, "guest-exception") == 0; }
bool exception_model(const char* t) { return t && std::strcmp(t, "exception") == 0; }

// Only the first character counts: "off" gives 1 and "01" gives 0.
int hle_scheduler(const char* t) { return (t && *t) ? (t[0] != '0') : -1; }

// -1 unset, else 1 exactly when the text starts with '1' (start-up tells the two apart).
int set_and_starts_with_one(const char* t) { return t ? env::starts_with_one(t) : -1; }

uint32_t precise_margin(const char* t) {
    const int m = t ? std::atoi(t) : 0;
    // Clamped before the cast, as -1 would otherwise turn into a margin of 4294967295 cycles.
    return m < 0 ? 0u : (uint32_t)m;
}
bool slice_gpu_phase(const char* t) { return t && std::strcmp(t, "phase") == 0; }
// Matches the names only, so the text "1" gives 0, not 1.
int slice_bound(const char* t) {
    if (!t) return 0;
    if (std::strcmp(t, "nosteal") == 0) return 1;
    if (std::strcmp(t, "icache") == 0) return 2;
    if (std::strcmp(t, "none") == 0) return 3;
    return 0;
}
// Needs exactly "1": "10" gives 0 here, though the idle-skip switches accept it. Empty text also
// gives 0, not the unset value -1.
int slice_irq_handoff(const char* t) { return t ? (std::strcmp(t, "1") == 0 ? 1 : 0) : -1; }

} // namespace

const env::Switch<int> kExcClearResumeLatch{"PSX_EXC_CLEAR_RESUME_LATCH", clear_latch};
const env::Switch<int> kSameThreadRestore{"PSX_SAME_THREAD_RESTORE", restore_mode};
const env::Switch<bool> kDeferSwitch{"PSX_DEFER_SWITCH", env::unless_starts_with_zero};
// This switch and the next ask for a read at each use; the rest of the table keeps the default
// timing of env::Switch.
const env::Switch<int> kIdleSkip{"PSX_IDLE_SKIP", set_and_starts_with_one, env::ReadAt::EachUse};
const env::Switch<int> kIdleSkipExt{"PSX_IDLE_SKIP_EXT", set_and_starts_with_one, env::ReadAt::EachUse};
const env::Switch<bool> kSyscallGuestException{"PSX_SYSCALL_MODEL", guest_exception_model};
const env::Switch<bool> kCriticalSectionException{"PSX_CRITICAL_SECTION_MODEL", exception_model};
const env::Switch<bool> kFailFastUnknownDispatch{"PSX_FAIL_FAST_UNKNOWN_DISPATCH", env::unless_starts_with_zero};
const env::Switch<int> kHleScheduler{"PSX_HLE_SCHEDULER", hle_scheduler};
const env::Switch<uint32_t> kFiberStackKb{"PSX_FIBER_STACK_KB", psx_fiber_stack_kb_from_text};
const env::Switch<bool> kPreciseSlice{"PSX_PRECISE_SLICE", env::set_nonempty_not_zero};
const env::Switch<bool> kPreciseAlways{"PSX_PRECISE_ALWAYS", env::equals_one};
const env::Switch<uint32_t> kPreciseMargin{"PSX_PRECISE_MARGIN", precise_margin};
const env::Switch<bool> kSliceGpuPhase{"PSX_SLICE_GPU_DEADLINE", slice_gpu_phase};
const env::Switch<int> kSliceBound{"PSX_SLICE_BOUND", slice_bound};
const env::Switch<int> kSliceIrqHandoff{"PSX_SLICE_IRQ_HANDOFF", slice_irq_handoff};
const env::Switch<bool> kSliceSlotTake{"PSX_SLICE_SLOT_TAKE", env::equals_one};

} // namespace psx::switches
