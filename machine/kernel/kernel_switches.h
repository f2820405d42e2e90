// Environment switches of the kernel services: the interrupt check, system calls, the
// scheduler and idle skip (table: kernel_switches.cpp).
#pragma once

#include <cstdint>

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_EXC_CLEAR_RESUME_LATCH": clears the dispatcher's resume latch around a handler;
// unset or empty 1, else atoi.
extern const env::Switch<int> kExcClearResumeLatch;
// "PSX_SAME_THREAD_RESTORE": the register-restore verdict after a handler, 0 to 3; unset,
// empty or out of range -1 (the run decides).
extern const env::Switch<int> kSameThreadRestore;
// "PSX_DEFER_SWITCH": a thread switch made inside a handler waits for the next check, on
// unless "0...".
extern const env::Switch<bool> kDeferSwitch;
// "PSX_IDLE_SKIP": "1..." turns idle skip on, any other text off; -1 when unset, where the
// title's setting applies. Read whenever g_idle_skip_enabled is -1.
extern const env::Switch<int> kIdleSkip;
// "PSX_IDLE_SKIP_EXT": "1..." lets idle skip take loops that store a memory counter. Read
// whenever g_idle_skip_ext is -1; -1 when unset, as above.
extern const env::Switch<int> kIdleSkipExt;
// "PSX_SYSCALL_MODEL" = "guest-exception": every system call enters the guest vector.
extern const env::Switch<bool> kSyscallGuestException;
// "PSX_CRITICAL_SECTION_MODEL" = "exception": EnterCriticalSection and ExitCriticalSection too.
extern const env::Switch<bool> kCriticalSectionException;
// "PSX_FAIL_FAST_UNKNOWN_DISPATCH": a jump to unknown code stops the run, on unless "0...".
extern const env::Switch<bool> kFailFastUnknownDispatch;
// "PSX_HLE_SCHEDULER": set and non-empty, on unless "0..."; -1 when unset or empty (the
// default start-up gave applies).
extern const env::Switch<int> kHleScheduler;
// "PSX_FIBER_STACK_KB": guest thread fiber stacks (psx_fiber_stack_kb_from_text).
extern const env::Switch<uint32_t> kFiberStackKb;
// Precise slices. "PSX_PRECISE_SLICE": on when set, non-empty and not "0...".
extern const env::Switch<bool> kPreciseSlice;
// "PSX_PRECISE_ALWAYS" = "1": every block is sliced.
extern const env::Switch<bool> kPreciseAlways;
// "PSX_PRECISE_MARGIN": cycles added to a block's bound (atoi, negative 0).
extern const env::Switch<uint32_t> kPreciseMargin;
// "PSX_SLICE_GPU_DEADLINE" = "phase": the source GPU's slice deadline instead of its next event.
extern const env::Switch<bool> kSliceGpuPhase;
// "PSX_SLICE_BOUND": "nosteal" 1, "icache" 2, "none" 3, anything else 0.
extern const env::Switch<int> kSliceBound;
// "PSX_SLICE_IRQ_HANDOFF": "1" on, other text off; -1 unset (follows the GPU deadline choice).
extern const env::Switch<int> kSliceIrqHandoff;
// "PSX_SLICE_SLOT_TAKE" = "1".
extern const env::Switch<bool> kSliceSlotTake;

} // namespace psx::switches
