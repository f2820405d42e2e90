// Save and load requests and the safe point that carries them out. A request is only
// recorded; savestate_poll, called by the interrupt check, saves once the CPU can be
// resumed at a PC compiled code or the interpreter can dispatch, and loads only after a
// raw capture of the present machine, which it puts back when the load fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>

#include "devices/cdrom/cdrom_debug.h"
#include "gpu/seams/netplay.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/code_address.h"
#include "machine/seams/mods.h"
#include "machine/seams/netplay.h"
#include "machine/seams/savestate.h"
#include "netplay/netplay_session.h"
#include "savestate/container/boot_state.h"
#include "savestate/slots/savestate_slot_state.h"
#include "savestate/slots/savestate_slots.h"
#include "savestate/seams/frontend.h"
#include "savestate/seams/mods.h"
#include "savestate/slots/resume_guard.h"
#include "savestate/container/state_rollback.h"

// g_psx_savestate_pending lives in the machine (machine/seams/seam_tables.cpp), which reads it.

namespace psx::savestate {

namespace {

constexpr double kDeferMs = 2000.0;
constexpr size_t kBlobMax = 64u << 20;
constexpr int kMountMessage = 200;
// Drops the top three address bits, so two PCs compare equal when they name the same physical
// place: 0x80010000 and 0xA0010000 both become 0x00010000.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;

enum Op { kSave = 0, kLoad = 1 };

double (*s_clock)() = nullptr;
double now_ms() { return s_clock ? s_clock() : boot_state_mono_ms(); }

SlotModule& m() { return slot_module(); }

// The pending flag is only a copy of what the two slot fields say, so code that changes a field
// must call this or write the flag itself. A save that ends while a load is recorded leaves it at
// 1.
void sync_pending() { g_psx_savestate_pending = (m().save_slot >= 0 || m().load_slot >= 0) ? 1 : 0; }

void finish(bool ok) {
    ++m().generation;
    m().last_ok = ok ? 1 : 0;
    sync_pending();
}

// clear alone keeps the vector's capacity, which can be tens of megabytes, so shrink_to_fit asks
// for it back. blob_pending falls with the bytes because poll_load picks its source by that flag.
void drop_blob() {
    m().blob.clear();
    m().blob.shrink_to_fit();
    m().blob_pending = false;
}

void free_anchor_blob() {
    std::free(m().anchor_blob);
    m().anchor_blob = nullptr;
    m().anchor_size = 0;
}

// Netplay saves and loads go through the host's synced path.
bool netplay_refuses() {
    if (!psx_netplay_active()) return false;
    if (psx_netplay_is_host())
        std::printf("savestate: during netplay use host Shift+F / F (synced path)\n");
    else
        std::printf("savestate: netplay guest cannot save/load (host-only)\n");
    return true;
}

// An anchor occupies the module from its request until its own blob load ends: first
// anchor_requested is set, then anchor_load_pending. Other requests are refused meanwhile, as they
// would overwrite the slot fields and blob it uses.
bool anchor_busy() { return m().anchor_requested || m().anchor_load_pending; }

// Gates 2 and 3 for slot requests; true when the request may be recorded.
bool slot_gates_pass(Op op, int slot) {
    const SlotModule& s = m();
    if (s.content_valid && !s.title_blocked && psx_mod_netplay_savestates_supported()) {
        if (!s.configured) {
            std::printf("savestate: not configured\n");
            psx::savestate_frontend_seams.psx_frontend_on_savestate_refused(op, static_cast<unsigned>(slot),
                                                                            "Save states are not available yet");
            return false;
        }
        if (slot < 0 || slot > PSX_SAVESTATE_QUICK_SLOT) return false;
        // Only loads need the HLE scheduler, because poll_load ends by handing the restored PC to
        // psx_scheduler_resume_at. Saves are accepted without it.
        if (op == kLoad && !psx_hle_scheduler_enabled()) {
            std::printf("savestate: load requires the HLE scheduler (default); PSX_HLE_SCHEDULER=0 run cannot load "
                        "states.\n");
            psx::savestate_frontend_seams.psx_frontend_on_savestate_refused(
                op, static_cast<unsigned>(slot), "Cannot load: this run uses the legacy thread scheduler");
            return false;
        }
        return true;
    }
    const char* text = !s.content_valid  ? "Save states require a verified content plan"
                       : s.title_blocked ? "Save states are unavailable in this game mode"
                                         : "Save states are unavailable in this netplay mode";
    std::printf("savestate: %s\n", text);
    psx::savestate_frontend_seams.psx_frontend_on_savestate_refused(op, static_cast<unsigned>(slot), text);
    return false;
}

// Overwrites a save that is still waiting, so the newest slot wins and gets the full deferral
// time, since deferred_slot is reset here. A recorded load is left alone and runs after the save.
void record_save(int slot) {
    SlotModule& s = m();
    s.save_failed = false;
    s.save_slot = slot;
    s.last_slot = slot;
    s.last_op = kSave;
    s.wait = WaitReason::Boundary;
    s.polls = 0;
    s.deferred_slot = -1;
    g_psx_savestate_pending = 1;
}

// Clears both load results, so that savestate_take_load_completed and savestate_take_load_failed
// cannot report an earlier load as the outcome of this one.
void record_load(int slot) {
    SlotModule& s = m();
    s.load_failed = false;
    s.load_completed = false;
    s.load_slot = slot;
    s.last_slot = slot;
    s.last_op = kLoad;
    s.wait = WaitReason::Boundary;
    s.polls = 0;
    g_psx_savestate_pending = 1;
}

int request_save(int slot) {
    if (anchor_busy() || !slot_gates_pass(kSave, slot)) return 0;
    record_save(slot);
    return 1;
}

int request_load(int slot) {
    if (anchor_busy() || !slot_gates_pass(kLoad, slot)) return 0;
    record_load(slot);
    return 1;
}

// Copies the state; the blob load then reads the copy.
bool stage_blob(const uint8_t* data, size_t size) {
    try {
        m().blob.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        std::printf("savestate: load_blob malloc(%zu) failed\n", size);
        return false;
    }
    m().blob_pending = true;
    // Slot 0 is a placeholder that makes the request pending; blob_pending keeps poll_load from
    // opening that slot's file.
    record_load(0);
    return true;
}

int request_blob(const uint8_t* data, size_t size, bool quiet) {
    if (anchor_busy()) return 0;
    const SlotModule& s = m();
    if (!(s.content_valid && !s.title_blocked && psx_mod_netplay_savestates_supported())) {
        const char* text = !s.content_valid  ? "Save states require a verified content plan"
                           : s.title_blocked ? "Save states are unavailable in this game mode"
                                             : "Save states are unavailable in this netplay mode";
        std::printf("savestate: %s\n", text);
        psx::savestate_frontend_seams.psx_frontend_on_savestate_refused(kLoad, static_cast<unsigned>(-1), text);
        return 0;
    }
    if (!s.configured) {
        std::printf("savestate: load_blob \u2014 not configured\n");
        return 0;
    }
    if (!data || size == 0 || size > kBlobMax) return 0;
    if (!psx_hle_scheduler_enabled()) {
        std::printf("savestate: load_blob requires the HLE scheduler\n");
        return 0;
    }
    if (!stage_blob(data, size)) return 0;
    // Set only once the blob is staged, so a refusal cannot change how an already recorded load
    // reports itself.
    m().quiet = quiet;
    return 1;
}

struct Figures {
    uint32_t hint, cpu, compiled, last, sticky, ra;
    int safe, site;
};

Figures figures_of(const CPUState* cpu, uint32_t hint, uint32_t p) {
    return {hint,
            cpu->pc,
            psx_compiled_irq_resume_pc(),
            psx_last_irq_check_pc(),
            psx_netplay_rb_sticky_bb_pc(),
            cpu->gpr[31],
            psx_irq_resume_context_snapshot_safe_at(p),
            static_cast<int>(psx_irq_resume_context_snapshot_site())};
}

void print_no_pc(const char* lead, int slot, const Figures& f) {
    std::printf("savestate: %s slot %d \u2014 no safe resume PC (hint=0x%08X cpu=0x%08X compiled=0x%08X last=0x%08X "
                "sticky=0x%08X ra=0x%08X safe=%d site=%d)\n",
                lead, slot, f.hint, f.cpu, f.compiled, f.last, f.sticky, f.ra, f.safe, f.site);
}

// Returns true when the poll must stop here (the save waits for a usable PC).
bool poll_save(CPUState* cpu, uint32_t hint) {
    // True also keeps savestate_poll from starting a recorded load in the same poll, so a waiting
    // save is not overtaken by a load that replaces the machine. False lets that load go ahead,
    // whether the save succeeded or not.
    SlotModule& s = m();
    const int slot = s.save_slot;
    const uint32_t p = savestate_resolve_resume_pc(cpu, hint);
    const bool safe = p != 0 && psx_irq_resume_context_snapshot_safe_at(p);
    // Without a hint, a PC taken from a fallback counts only when the CPU stands there. If cpu->pc
    // is 0x80010002, it is refused as unaligned and p may become 0x80012340 from gpr[31]; the two
    // differ, at_cpu is false and the save waits. Saved at once, the registers of one place would
    // be paired with the code of another.
    const bool at_cpu = cpu->pc != 0 && (p & kPhysMask) == (cpu->pc & kPhysMask);
    if (!(safe && (hint != 0 || at_cpu))) {
        const Figures f = figures_of(cpu, hint, p);
        // The first miss for a slot starts the clock and prints the figures once; later polls wait
        // quietly. A wait begun at 5000 ms still holds at 6999 and fails at 7000, as 2000 is no
        // longer below kDeferMs.
        if (s.deferred_slot != slot) {
            s.deferred_slot = slot;
            s.deferred_since_ms = now_ms();
            print_no_pc("deferring", slot, f);
            return true;
        }
        if (now_ms() - s.deferred_since_ms < kDeferMs) return true;
        s.save_slot = -1;
        s.deferred_slot = -1;
        s.last_save_pc = 0;
        s.save_failed = true;
        finish(false);
        print_no_pc("SAVE FAILED", slot, f);
        // An anchor reports through savestate_take_anchor instead of the frontend, since slot 0 is
        // only its placeholder.
        if (s.anchor_requested) {
            s.anchor_requested = false;
            s.anchor_result = -1;
        } else {
            psx::savestate_frontend_seams.psx_frontend_on_savestate_notify(kSave, static_cast<unsigned>(slot), 0);
        }
        return true;
    }

    // The PC is changed in a copy: the running machine must keep its own PC, while the saved state
    // has to hold the one that was found resumable.
    CPUState at = *cpu;
    at.pc = p;
    s.save_slot = -1;
    s.deferred_slot = -1;
    if (s.anchor_requested) {
        uint8_t* data = nullptr;
        size_t size = 0;
        // The anchor is captured to memory and at once staged as a load of the same bytes, so the
        // game then continues from the very state the anchor holds. stage_blob records that load,
        // and returning false below lets the same poll try it.
        const bool ok = boot_state_save_buffer(&at, s.bios_checksum, s.entry_token, &data, &size) &&
                        stage_blob(data, size);
        s.anchor_requested = false;
        if (ok) {
            s.quiet = true;
            free_anchor_blob();
            // Two copies exist from here: the module's blob, which the load consumes, and this
            // buffer, which waits for savestate_take_anchor. The anchor's result stays 0 until
            // that load has ended.
            s.anchor_blob = data;
            s.anchor_size = size;
            s.anchor_load_pending = true;
        } else {
            std::free(data);
            s.anchor_result = -1;
            s.save_failed = true;
        }
        finish(ok);
        return false;
    }
    sync_pending();
    if (hint == 0) std::printf("savestate: slot %d resume_pc was 0 \u2014 using fallback pc=0x%08X\n", slot, p);
    char path[1024];
    bool ok = false, thumb_failed = false;
    int thumb_errno = 0;
    if (slot_file_name(slot, s.disc_scope, "pst", path, sizeof path)) {
        ok = boot_state_save(&at, s.bios_checksum, s.entry_token, path) != 0;
        if (ok) {
            s.last_save_pc = p;
            // Cleared so that an error left by an earlier call is not blamed on the thumbnail. The
            // value is copied straight after the capture, before savestate_write_hd_residency can
            // change errno.
            errno = 0;
            thumb_failed = savestate_capture_thumb(slot) == 0;
            thumb_errno = errno;
            savestate_write_hd_residency(slot);
        }
        std::printf("savestate: %s slot %d @ pc=0x%08X -> %s\n", ok ? "SAVED" : "SAVE FAILED", slot, p, path);
        // The state is whole and loads; only its picture in the slot list is missing.
        if (thumb_failed)
            std::printf("savestate: slot %d saved without its thumbnail (%s)\n", slot,
                        thumb_errno ? std::strerror(thumb_errno) : "it could not be written");
    }
    if (!ok) {
        s.last_save_pc = 0;
        s.save_failed = true;
    }
    finish(ok);
    psx::savestate_frontend_seams.psx_frontend_on_savestate_notify(kSave, static_cast<unsigned>(slot), ok ? 1 : 0);
    return false;
}

// Applies a slot's file; false with everything reported when it fails.
bool load_slot_file(CPUState* cpu, int slot, bool quiet) {
    SlotModule& s = m();
    const int disc = load_disc_of(slot);
    char path[1024] = "";
    uint32_t pc = 0;
    // These checks come before any disc is mounted, so a file that is missing, belongs to another
    // game or has no usable PC does not cause a disc change.
    if (!slot_file_name(slot, disc, "pst", path, sizeof path) || !boot_state_peek_cpu_pc(path, &pc) ||
        !savestate_resume_pc_ok(pc) || !state_file_header_ok(path)) {
        if (path[0] && pc && !savestate_resume_pc_ok(pc))
            std::printf("savestate: LOAD FAILED slot %d \u2014 the state resumes at pc=0x%08X, where no code can run\n",
                        slot, pc);
        s.load_failed = true;
        if (!quiet)
            psx::savestate_frontend_seams.psx_frontend_on_savestate_notify(kLoad, static_cast<unsigned>(slot), 0);
        return false;
    }
    const bool other_disc = disc != s.disc_scope;
    if (other_disc) {
        char message[kMountMessage] = "";
        if (!psx::savestate_frontend_seams.psx_frontend_savestate_mount_disc(disc, message, kMountMessage)) {
            s.load_failed = true;
            message[kMountMessage - 1] = '\0';
            char text[320];
            std::snprintf(text, sizeof text, "Slot %d needs disc %d: %s", slot + 1, disc,
                          message[0] ? message : "this state cannot be loaded by this build");
            psx::savestate_frontend_seams.psx_frontend_on_savestate_refused(kLoad, static_cast<unsigned>(slot), text);
            return false;
        }
    }
    const bool ok = boot_state_load_checked(path, s.bios_checksum, s.entry_token, cpu, savestate_resume_pc_ok) != 0;
    if (other_disc) {
        // The frontend is told in both cases, as the disc was mounted for this load alone; the
        // module notes the new disc only when the state was applied.
        psx::savestate_frontend_seams.psx_frontend_savestate_mount_result(disc, ok ? 1 : 0);
        if (ok) savestate_note_disc_mounted(disc);
    }
    if (!ok) {
        std::printf("savestate: LOAD FAILED slot %d \u2014 the state was refused; the game goes on as it was\n", slot);
        s.load_failed = true;
        if (!quiet)
            psx::savestate_frontend_seams.psx_frontend_on_savestate_notify(kLoad, static_cast<unsigned>(slot), 0);
    }
    return ok;
}

bool load_blob(CPUState* cpu, int slot, bool quiet) {
    SlotModule& s = m();
    const size_t size = s.blob.size();
    uint32_t pc = 0;
    const bool ok = boot_state_peek_cpu_pc_buffer(s.blob.data(), size, &pc) && savestate_resume_pc_ok(pc) &&
                    boot_state_load_buffer_checked(s.blob.data(), size, s.bios_checksum, s.entry_token, cpu,
                                                   savestate_resume_pc_ok);
    // A blob is used once, whatever the result. Left staged, it would be loaded in place of the
    // file at the next slot request.
    drop_blob();
    if (!ok) {
        std::printf("savestate: LOAD FAILED blob (%zu bytes, entry=%08X)\n", size, s.entry_token);
        s.load_failed = true;
        if (!quiet)
            psx::savestate_frontend_seams.psx_frontend_on_savestate_notify(kLoad, static_cast<unsigned>(slot), 0);
    }
    return ok;
}

void poll_load(CPUState* cpu, uint32_t hint) {
    SlotModule& s = m();
    const uint32_t p = savestate_resolve_resume_pc(cpu, hint);
    // The load stays recorded until a poll finds a PC where a snapshot is safe. Unlike a save, it
    // has no deadline.
    if (p == 0 || !psx_irq_resume_context_snapshot_safe_at(p)) return;
    // The one-time settings are taken and cleared before the load runs, so a request recorded from
    // on_loaded keeps its own settings and is not wiped by the load that called it.
    const bool quiet = s.quiet;
    s.quiet = false;
    void (*on_loaded)() = s.on_loaded;
    s.on_loaded = nullptr;
    const int slot = s.load_slot;
    s.load_slot = -1;
    sync_pending();
    const double t0 = now_ms();

    const bool blob = s.blob_pending;
    // A slot's state gets its first frame under guard; the machine before it is kept when
    // it can be resumed at p (as a save taken here would be).
    const bool resumable = hint != 0 || (cpu->pc != 0 && (p & kPhysMask) == (cpu->pc & kPhysMask));
    uint8_t* kept = nullptr;
    size_t kept_size = 0;
    // Only slot loads keep the earlier machine for the guard. Blob loads pass null pointers, and
    // so does a slot load whose resume PC came from a fallback while the CPU stood elsewhere.
    const bool keep = !blob && resumable;
    const RollbackLoad outcome = load_with_rollback(
        cpu, s.bios_checksum, s.entry_token,
        [&] { return blob ? load_blob(cpu, slot, quiet) : load_slot_file(cpu, slot, quiet); }, keep ? &kept : nullptr,
        keep ? &kept_size : nullptr);
    if (outcome == RollbackLoad::NoRollback) {
        // The loader did not run, so its cleanup and its report are done here. For other failures
        // load_slot_file or load_blob has already reported.
        drop_blob();
        s.load_failed = true;
        std::printf("savestate: LOAD FAILED slot %d (cannot capture rollback)\n", slot);
        if (!quiet)
            psx::savestate_frontend_seams.psx_frontend_on_savestate_notify(kLoad, static_cast<unsigned>(slot), 0);
    }

    if (outcome != RollbackLoad::Applied) {
        if (s.anchor_load_pending) {
            s.anchor_load_pending = false;
            s.anchor_result = -1;
            free_anchor_blob();
        }
        finish(false);
        return;
    }

    const double t_loaded = now_ms();
    psx_cycles_resync_after_restore();
    interrupts_resync_after_restore();
    cdrom_accelerate_after_savestate();
    s.load_completed = true;
    if (on_loaded) on_loaded();
    if (s.anchor_load_pending) {
        s.anchor_load_pending = false;
        s.anchor_result = 1;
    }
    finish(true);
    psx::savestate_frontend_seams.psx_frontend_on_savestate_loaded();
    if (!blob) savestate_read_hd_residency(slot);
    const double t_end = now_ms();
    const uint32_t pc = cpu->pc;
    std::printf("savestate: LOADED slot %d -> resuming pc=0x%08X (boot=%.1f frontend=%.1f poll_total=%.1f ms)%s\n",
                slot, pc, t_loaded - t0, t_end - t_loaded, t_end - t0, blob ? " [blob]" : "");
    if (!quiet) psx::savestate_frontend_seams.psx_frontend_on_savestate_notify(kLoad, static_cast<unsigned>(slot), 1);
    std::fflush(stdout);
    // The guard gets the kept machine together with p, the PC it can be resumed at, and is armed
    // before the scheduler is told to go on at the loaded PC.
    resume_guard_arm(cpu, kept, kept_size, p, slot, quiet);
    psx_scheduler_resume_at(pc);
}

} // namespace

// Ends everything outstanding as failed, without calling the frontend or raising the generation.
// An anchor that was finished but not yet taken is lost too: its buffer is freed and the result
// turns to -1.
void cancel_requests() {
    SlotModule& s = m();
    if (s.save_slot >= 0 || s.deferred_slot >= 0) s.save_failed = true;
    if (s.load_slot >= 0) s.load_failed = true;
    s.save_slot = s.load_slot = s.deferred_slot = -1;
    g_psx_savestate_pending = 0;
    s.last_save_pc = 0;
    drop_blob();
    s.quiet = false;
    s.on_loaded = nullptr;
    if (s.anchor_requested || s.anchor_load_pending || s.anchor_blob) {
        s.anchor_requested = s.anchor_load_pending = false;
        s.anchor_result = -1;
        free_anchor_blob();
    }
}

// The anchor buffer must be freed first, because assigning a fresh SlotModule would only overwrite
// the raw pointer and leak the memory.
void savestate_slots_reset() {
    resume_guard_expire(true);
    free_anchor_blob();
    slot_module() = SlotModule{};
    g_psx_savestate_pending = 0;
    s_clock = nullptr;
}

void savestate_slots_set_clock(double (*clock)()) { s_clock = clock; }

} // namespace psx::savestate

using psx::savestate::m;

extern "C" {

// steady_clock does not step back, so a change of the system time can neither prolong nor cut
// short a deferral.
double boot_state_mono_ms(void) {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int savestate_request_save(int slot) {
    if (psx::savestate::netplay_refuses()) return 0;
    return psx::savestate::request_save(slot);
}

int savestate_request_load(int slot) {
    if (psx::savestate::netplay_refuses()) return 0;
    return psx::savestate::request_load(slot);
}

// The protocol calls skip the netplay refusal, since the synced path has to save and load while
// netplay is active. The gates on content, title and configuration still apply.
int savestate_request_save_protocol(int slot) { return psx::savestate::request_save(slot); }

int savestate_request_load_protocol(int slot) {
    // poll_load prefers a staged blob to a slot's file, so one left over would be loaded in place
    // of this slot.
    psx::savestate::drop_blob();
    return psx::savestate::request_load(slot);
}

int savestate_request_load_blob_protocol(const uint8_t* data, size_t size) {
    return psx::savestate::request_blob(data, size, false);
}

int savestate_request_load_blob_quiet(const uint8_t* data, size_t size) {
    return savestate_request_load_blob_quiet_then(data, size, nullptr);
}

int savestate_request_load_blob_quiet_then(const uint8_t* data, size_t size, void (*on_loaded)(void)) {
    if (psx::savestate::netplay_refuses() || !psx::savestate::request_blob(data, size, true)) return 0;
    m().on_loaded = on_loaded;
    return 1;
}

// An anchor needs an idle module: it uses slot 0 for both its save and its load, so a waiting
// request would be overwritten. Starting one discards an earlier anchor that was not taken.
int savestate_request_anchor(void) {
    if (psx::savestate::netplay_refuses()) return 0;
    auto& s = m();
    if (!psx_hle_scheduler_enabled() || psx::savestate::anchor_busy() || s.save_slot >= 0 || s.load_slot >= 0)
        return 0;
    psx::savestate::free_anchor_blob();
    s.anchor_result = 0;
    s.anchor_requested = true;
    psx::savestate::record_save(0);
    return 1;
}

// Returns 1 once for a finished anchor, -1 once for a failed one and 0 otherwise. With both
// pointers given, the buffer passes to the caller, who releases it with std::free; clearing the
// module's pointer prevents a second release.
int savestate_take_anchor(uint8_t** out_data, size_t* out_size) {
    auto& s = m();
    const int result = s.anchor_result;
    s.anchor_result = 0;
    if (out_data) *out_data = nullptr;
    if (out_size) *out_size = 0;
    if (result == 1 && out_data && out_size) {
        *out_data = s.anchor_blob;
        *out_size = s.anchor_size;
        s.anchor_blob = nullptr;
        s.anchor_size = 0;
    }
    return result;
}

int savestate_pending(void) { return (m().save_slot >= 0 || m().load_slot >= 0) ? 1 : 0; }

int savestate_take_load_completed(void) {
    const int v = m().load_completed ? 1 : 0;
    m().load_completed = false;
    return v;
}
int savestate_take_load_failed(void) {
    const int v = m().load_failed ? 1 : 0;
    m().load_failed = false;
    return v;
}
int savestate_take_save_failed(void) {
    const int v = m().save_failed ? 1 : 0;
    m().save_failed = false;
    return v;
}
uint32_t savestate_last_save_pc(void) { return m().last_save_pc; }

// A PC must be word aligned: 0x80010002 fails, as its two low bits are 2. The three fixed
// addresses are refused whatever the two lookups would say of them.
int savestate_resume_pc_ok(uint32_t pc) {
    // Code runs only from RAM or the ROM; any other PC ends the session at its first fetch.
    return pc != 0 && (pc & 3u) == 0 && pc != 0x80000000u && pc != 0x80000080u && pc != 0xBFC00180u &&
           psx_code_address_ok(pc) && psx_is_dispatchable(pc);
}

uint32_t savestate_resolve_resume_pc(CPUState* cpu, uint32_t hint) {
    // Tried in order, and the first usable one wins. The snapshot's PC counts only while a site is
    // recorded; the return address comes last, as it says where the CPU would go rather than where
    // it is. Absent values are 0, which savestate_resume_pc_ok refuses.
    const uint32_t candidates[] = {
        psx_irq_resume_context_snapshot_site() != 0 ? psx_irq_resume_context_snapshot_pc() : 0u,
        hint,
        cpu ? cpu->pc : 0u,
        psx_compiled_irq_resume_pc(),
        psx_last_irq_check_pc(),
        psx_netplay_rb_sticky_bb_pc(),
        cpu ? cpu->gpr[31] : 0u,
    };
    for (uint32_t pc : candidates)
        if (savestate_resume_pc_ok(pc)) return pc;
    return 0;
}

void savestate_poll(CPUState* cpu, uint32_t hint) {
    auto& s = m();
    // Comes before the early return, so the guard is looked at on polls without a request too.
    psx::savestate::resume_guard_expire(false);
    if (!cpu || (s.save_slot < 0 && s.load_slot < 0)) return;
    // Counts polls only while a request is pending. Each early return below keeps the request and
    // leaves in wait the reason it was held up this time.
    ++s.polls;
    if (psx::machine_mods_seams.psx_mod_function_entry_active()) {
        s.wait = psx::savestate::WaitReason::ModCallback;
        return;
    }
    if (g_psx_guest_time_frozen) {
        s.wait = psx::savestate::WaitReason::HostContinuation;
        return;
    }
    if (!psx::savestate_mods_seams.psx_mod_snapshot_ready()) {
        s.wait = psx::savestate::WaitReason::ModSnapshot;
        return;
    }
    s.wait = psx::savestate::WaitReason::ResumePc;
    // The save goes first: run after the load, it would store the loaded state instead of the one
    // that was asked for.
    if (s.save_slot >= 0 && psx::savestate::poll_save(cpu, hint)) return;
    if (s.load_slot >= 0) psx::savestate::poll_load(cpu, hint);
}

} // extern "C"
