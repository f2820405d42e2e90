/*
 * Moves a background capture on by one step per tick: sample how much code ran interpreted, take a
 * snapshot, write it on a thread, then ask the code provider to compile. The stage is held in
 * s_auto, where a snapshot or a nonzero request fingerprint marks work in progress, which is
 * served before a new sample is taken. The writer thread reports back through the atomic
 * write_state, and its snapshot is freed only when no writer runs. Failed writes and refused
 * requests are retried at growing frame distances.
 */
#include "codegen/capture/autocapture.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "codegen/capture/background_stop.h"
#include "codegen/capture/capture_internal.h"
#include "codegen/capture/overlay_capture.h"
#include "codegen/loader/code_provider.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/core/host_time.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/memory/bus.h"
#include "machine/seams/devices.h"
#include "machine/seams/frontend.h"

namespace psx::capture {
namespace {

// The order must match the names array in overlay_autocapture_gate_name, which is indexed by these
// values.
enum Gate : int { None, WriteJoin, WriteRetry, ProviderPending, Disabled, WriteBusy, Interval };

enum WriteState : int { Idle = 0, Writing = 1, Written = 2 };

constexpr uint64_t kSampleFrames = 120, kSampleMs = 2000;
constexpr uint64_t kCaptureFrames = 300, kCaptureMs = 5000;
constexpr uint32_t kMaxBackoff = 64;

uint64_t default_frame() { return s_frame_count; }
uint64_t default_now() { return psx_host_mono_ms(); }

struct Request {
    uint64_t fingerprint = 0;
    uint64_t not_before = 0;
    uint32_t tries = 0;
};

struct Autocapture {
    AutocaptureClock clock{default_frame, default_now};
    bool enabled = false;
    std::atomic<int> write_state{Idle};
    std::unique_ptr<Snapshot> snapshot;
    std::thread writer;
    Request request;
    bool sampled = false;
    uint64_t last_frame = 0, last_ms = 0;
    uint64_t next_frame = 0, next_ms = 0;
    uint64_t last_dispatches = 0, last_insns = 0;
    uint64_t dispatch_delta = 0, insns_delta = 0;
    uint32_t backoff = 1, futile = 0;
    uint32_t accepted = 0;
    uint64_t accepted_fingerprint = 0;
    int32_t accepted_libraries = -1;
    int gate = None;
};
Autocapture s_auto;

// Needs a held snapshot. The wait grows by 6 frames a try and stops at 60: the first failure waits
// 6 frames, the ninth 54, the tenth and later ones 60.
void push_back_retry(uint64_t frame) {
    Snapshot& s = *s_auto.snapshot;
    ++s.tries;
    const uint64_t wait = s.tries * 6 < 60 ? s.tries * 6 : 60;
    s.not_before_frame = frame + wait;
}

void writer_main(Snapshot* snap) {
    pthread_setname_np(pthread_self(), "overlay-capture-write");
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 10);
    snapshot_write(*snap, "autocap");
    s_auto.write_state.store(Written);
}

bool start_writer() {
    // Set before the thread exists: set afterwards, it could overwrite the Written of a fast
    // writer, and the tick would never join it.
    s_auto.write_state.store(Writing);
    try {
        codegen_background_thread_starting();
        s_auto.writer = std::thread(writer_main, s_auto.snapshot.get());
    } catch (const std::system_error&) {
        s_auto.write_state.store(Idle);
        return false;
    }
    return true;
}

// Offers the pending request to the provider. Too early a frame or a busy provider leaves it
// pending without counting a try; a refusal counts one and delays the next by 6 to 60 frames, with
// no limit on tries.
void request_try(const CodeProvider* provider, uint64_t frame) {
    Request& r = s_auto.request;
    if (frame < r.not_before || (provider->busy && provider->busy())) return;
    const int32_t libraries = overlay_loader_registered_count();
    // The same content was accepted before and the library count has not moved since, so no new
    // compile is asked for. The gap to the next capture doubles instead: the first time to 2 * 300
    // = 600 frames or 10000 ms, then 1200 frames, up to 64 * 300 = 19200.
    if (r.fingerprint == s_auto.accepted_fingerprint && libraries == s_auto.accepted_libraries) {
        ++s_auto.futile;
        s_auto.backoff = s_auto.backoff * 2 > kMaxBackoff ? kMaxBackoff : s_auto.backoff * 2;
        s_auto.next_frame = frame + (uint64_t)s_auto.backoff * kCaptureFrames;
        s_auto.next_ms = s_auto.clock.now_ms() + (uint64_t)s_auto.backoff * kCaptureMs;
        r = Request{};
        return;
    }
    if (provider->request && provider->request()) {
        s_auto.accepted_fingerprint = r.fingerprint;
        s_auto.accepted_libraries = libraries;
        s_auto.backoff = 1;
        ++s_auto.accepted;
        r = Request{};
        return;
    }
    ++r.tries;
    r.not_before = frame + (r.tries * 6 < 60 ? r.tries * 6 : 60);
}

void join_writer() {
    if (s_auto.writer.joinable()) s_auto.writer.join();
}

} // namespace

// The join comes first because the writer works through a raw pointer to the snapshot. The
// installed clock survives the reset.
void autocapture_reset() {
    join_writer();
    s_auto.snapshot.reset();
    const AutocaptureClock clock = s_auto.clock;
    s_auto.write_state.store(Idle);
    s_auto.enabled = false;
    s_auto.request = Request{};
    s_auto.sampled = false;
    s_auto.last_frame = s_auto.last_ms = s_auto.next_frame = s_auto.next_ms = 0;
    s_auto.last_dispatches = s_auto.last_insns = s_auto.dispatch_delta = s_auto.insns_delta = 0;
    s_auto.backoff = 1;
    s_auto.futile = s_auto.accepted = 0;
    s_auto.accepted_fingerprint = 0;
    s_auto.accepted_libraries = -1;
    s_auto.gate = None;
    s_auto.clock = clock;
}

} // namespace psx::capture

using namespace psx::capture;

namespace psx {
void overlay_autocapture_set_clock(const AutocaptureClock& clock) {
    s_auto.clock = clock;
    if (!s_auto.clock.frame) s_auto.clock.frame = default_frame;
    if (!s_auto.clock.now_ms) s_auto.clock.now_ms = default_now;
}
void overlay_autocapture_join_writer_for_tests() {
    if (s_auto.writer.joinable()) s_auto.writer.join();
}
} // namespace psx

extern "C" {

// Turning this off stops new samples only; the tick still finishes a held snapshot or a pending
// request, since it handles both before it looks at this flag.
void overlay_autocapture_set_enabled(int enabled) { s_auto.enabled = enabled != 0; }

void overlay_autocapture_tick(void) {
    const CodeProvider* provider = code_provider_active();
    const uint64_t frame = s_auto.clock.frame();
    if (s_auto.write_state.load() == Written) {
        s_auto.gate = WriteJoin;
        join_writer();
        s_auto.write_state.store(Idle);
        if (s_auto.snapshot->fingerprint == 0) {
            push_back_retry(frame);
            return;
        }
        s_auto.request = Request{s_auto.snapshot->fingerprint, frame, 0};
        s_auto.snapshot.reset();
        request_try(provider, frame);
        return;
    }
    // Also taken while the writer still runs: one snapshot is held at a time, and nothing new is
    // sampled until it is gone.
    if (s_auto.snapshot) {
        s_auto.gate = WriteRetry;
        if (s_auto.write_state.load() == Idle && frame >= s_auto.snapshot->not_before_frame && !start_writer())
            push_back_retry(frame);
        return;
    }
    if (s_auto.request.fingerprint) {
        s_auto.gate = ProviderPending;
        request_try(provider, frame);
        return;
    }
    if (!s_auto.enabled || !config().game_started) {
        s_auto.gate = Disabled;
        return;
    }
    if (s_auto.write_state.load() != Idle) {
        s_auto.gate = WriteBusy;
        return;
    }
    const uint64_t now = s_auto.clock.now_ms();
    // Both limits must be unreached to skip: 119 frames and 1999 ms skip, while 2000 ms after only
    // 50 frames takes a sample.
    if (s_auto.sampled && frame - s_auto.last_frame < kSampleFrames && now - s_auto.last_ms < kSampleMs) {
        s_auto.gate = Interval;
        return;
    }
    s_auto.gate = None;
    s_auto.sampled = true;
    s_auto.last_frame = frame;
    s_auto.last_ms = now;
    // Counted from the previous sample whether or not that one led to a capture, so slow activity
    // does not add up: 100 dispatches in each of two intervals stay below the 128 needed.
    s_auto.dispatch_delta = g_dirty_window_dispatches - s_auto.last_dispatches;
    s_auto.insns_delta = g_dirty_ram_insns_run - s_auto.last_insns;
    s_auto.last_dispatches = g_dirty_window_dispatches;
    s_auto.last_insns = g_dirty_ram_insns_run;
    const bool worth = s_auto.dispatch_delta >= 128 || s_auto.insns_delta >= 100000;
    const bool due = frame >= s_auto.next_frame || now >= s_auto.next_ms;
    if (!worth || !due || psx::machine_devices_seams.cdrom_load_in_progress() || (provider->busy && provider->busy()))
        return;
    // Moved on before the snapshot is made, so a failed creation or thread start also waits for
    // the next slot.
    s_auto.next_frame = frame + kCaptureFrames;
    s_auto.next_ms = now + kCaptureMs;
    s_auto.snapshot = snapshot_create(0, g_psx_ram_size);
    if (!s_auto.snapshot) return;
    if (!start_writer()) {
        s_auto.snapshot.reset();
        return;
    }
    // Done only after the writer has started; on the earlier returns the evidence stays for a
    // later snapshot.
    clear_evidence(0, g_psx_ram_size);
}

void overlay_capture_wait_pending(void) {
    join_writer();
    if (s_auto.snapshot) {
        // After the join the state is Idle or Written. A written snapshot with a fingerprint is
        // finished; any other goes to the preserve queue for another attempt.
        if (s_auto.write_state.load() == Written && s_auto.snapshot->fingerprint != 0) {
            s_auto.snapshot.reset();
        } else if (!preserve_enqueue(s_auto.snapshot)) {
            std::fprintf(stderr,
                         "vavadadiz: ERROR: periodic overlay snapshot could not be queued for shutdown retry\n");
        }
        s_auto.snapshot.reset();
        s_auto.write_state.store(Idle);
    }
    preserve_shutdown();
}

void overlay_autocapture_shutdown(void) {
    join_writer();
    s_auto.snapshot.reset();
    // A Written left here would send the next tick to a snapshot that is gone.
    s_auto.write_state.store(Idle);
}

void overlay_autocapture_get_status(int* enabled, uint32_t* accepted, uint64_t* last_dispatch_delta) {
    if (enabled) *enabled = s_auto.enabled;
    if (accepted) *accepted = s_auto.accepted;
    if (last_dispatch_delta) *last_dispatch_delta = s_auto.dispatch_delta;
}
uint64_t overlay_autocapture_last_insns_delta(void) { return s_auto.insns_delta; }
void overlay_autocapture_get_futility(uint32_t* backoff, uint32_t* futile) {
    if (backoff) *backoff = s_auto.backoff;
    if (futile) *futile = s_auto.futile;
}
const char* overlay_autocapture_gate_name(void) {
    static const char* const names[] = {"none",     "write-join", "write-retry", "provider-pending",
                                        "disabled", "write-busy", "interval"};
    return names[s_auto.gate];
}
uint64_t overlay_autocapture_ms_since_sample(void) {
    return s_auto.sampled ? s_auto.clock.now_ms() - s_auto.last_ms : 0;
}
void overlay_autocapture_get_gates(int* game_started, int* write_state, int* snapshot_pending, uint32_t* snapshot_tries,
                                   int* request_pending, uint32_t* request_tries) {
    if (game_started) *game_started = config().game_started;
    if (write_state) *write_state = s_auto.write_state.load();
    if (snapshot_pending) *snapshot_pending = s_auto.snapshot != nullptr;
    if (snapshot_tries) *snapshot_tries = s_auto.snapshot ? s_auto.snapshot->tries : 0;
    if (request_pending) *request_pending = s_auto.request.fingerprint != 0;
    if (request_tries) *request_tries = s_auto.request.tries;
}

} // extern "C"
