/*
 * Holds one copy of the machine from before a slot load and restores it if the loaded state stops
 * the guest too early. Arming stores the copy and hooks the fatal halt. After that either the halt
 * hook or the recover call reaches take_back, or the poll lets the copy expire. All of them work
 * on the single s_guard, and whichever comes first empties it, so a copy is restored at most once.
 */
#include "savestate/slots/resume_guard.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "machine/clock/guest_clock.h"
#include "machine/core/fatal_halt.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/scheduler.h"
#include "machine/seams/frontend.h"
#include "machine/seams/savestate.h"
#include "savestate/container/boot_state.h"
#include "savestate/slots/savestate_slot_state.h"
#include "savestate/seams/frontend.h"

namespace psx::savestate {
namespace {

// The load lands part-way through frame N; frame N + 1 is the first the state runs whole,
// and it has run once the counter reaches N + 2.
constexpr uint64_t kGuardFrames = 2;

struct Guard {
    uint8_t* data = nullptr;
    size_t size = 0;
    CPUState* cpu = nullptr;
    uint32_t resume_pc = 0;
    int slot = -1;
    bool quiet = false;
    uint64_t armed_frame = 0;
    std::thread::id thread;
};
Guard s_guard;

// The buffer must be freed before the reset wipes its pointer. With nothing held this does no
// harm, since free accepts null.
void drop() {
    std::free(s_guard.data);
    s_guard = Guard{};
    fatal_halt_set_rescue(nullptr);
}

// Armed at frame 100, this holds for counts 100 and 101 and ends at 102.
bool within_window() { return s_frame_count < s_guard.armed_frame + kGuardFrames; }

// Puts the kept machine back; true with the guest ready to resume at the returned PC.
bool take_back(const char* why, uint32_t* resume_pc) {
    if (!s_guard.data || !s_guard.cpu || std::this_thread::get_id() != s_guard.thread || !g_sched_loop_active ||
        !within_window()) {
        // Only an expired copy is dropped on refusal. A call from another thread or outside the
        // scheduler loop leaves it armed for a later, proper one.
        if (s_guard.data && !within_window()) drop();
        return false;
    }
    // The guard is emptied and the hook removed before the restore, so a halt during the restore
    // finds nothing to take back and cannot enter this path again with the same buffer.
    Guard g = s_guard;
    s_guard = Guard{};
    fatal_halt_set_rescue(nullptr);
    SlotModule& m = slot_module();
    const bool ok = boot_state_load_buffer_quiet(g.data, g.size, m.bios_checksum, m.entry_token, g.cpu) != 0;
    std::free(g.data);
    if (!ok) return false;
    // The PC given at arming decides where the guest goes on, whatever PC the restore left in the
    // context.
    g.cpu->pc = g.resume_pc;
    psx_cycles_resync_after_restore();
    interrupts_resync_after_restore();
    // The restore worked, but the player's load did not, so the slot status is rewritten as a
    // failed load.
    m.load_completed = false;
    m.load_failed = true;
    m.last_ok = 0;
    ++m.generation;
    std::printf("savestate: LOAD FAILED slot %d \u2014 the loaded state stopped the guest in its first frame (%s); "
                "rolled back, resuming pc=0x%08X\n",
                g.slot, why, g.resume_pc);
    std::fflush(stdout);
    psx::savestate_frontend_seams.psx_frontend_on_savestate_loaded();
    if (!g.quiet)
        psx::savestate_frontend_seams.psx_frontend_on_savestate_notify(1, static_cast<unsigned>(g.slot), 0);
    *resume_pc = g.resume_pc;
    return true;
}

void rescue_halt(const char* reason) {
    // The halt's first line names the fault; the rest is advice for a halt that stays.
    char why[256];
    std::snprintf(why, sizeof why, "%s", reason ? reason : "fatal halt");
    for (char* c = why; *c; ++c)
        if (*c == '\n') *c = '\0';
    uint32_t pc = 0;
    // On success the scheduler is sent to the old PC; on refusal this simply returns to the halt
    // that called it.
    if (take_back(why, &pc)) psx_scheduler_resume_at(pc);
}

} // namespace

void resume_guard_arm(CPUState* cpu, uint8_t* rollback, size_t size, uint32_t resume_pc, int slot, bool quiet) {
    // An earlier copy is released first, so a null `rollback` leaves the guard disarmed.
    drop();
    if (!rollback) return;
    s_guard = Guard{rollback, size, cpu, resume_pc, slot, quiet, s_frame_count, std::this_thread::get_id()};
    fatal_halt_set_rescue(rescue_halt);
}

void resume_guard_expire(bool force) {
    if (s_guard.data && (force || !within_window())) drop();
}

bool resume_guard_armed() { return s_guard.data != nullptr; }

} // namespace psx::savestate

extern "C" int savestate_resume_guard_recover(CPUState* ctx, uint32_t* resume_pc) {
    using namespace psx::savestate;
    // A null context is accepted and shown as PC 0 in the message; any other must be the one that
    // was armed.
    if (!resume_pc || (ctx && ctx != s_guard.cpu)) return 0;
    char why[64];
    std::snprintf(why, sizeof why, "nothing left to run at PC=0x%08X", ctx ? ctx->pc : 0u);
    return take_back(why, resume_pc) ? 1 : 0;
}
