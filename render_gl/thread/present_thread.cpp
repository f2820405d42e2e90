// The present thread's slots, queue and thread. Every slot, queue and statistics field is
// touched under the one mutex; the present callback runs with it released, the release
// callback with it held.
#include "render_gl/thread/present_thread.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "render_gl/thread/render_ring.h"

namespace {

constexpr int kMaxSlots = 4;

// A slot goes from kCurrent to kQueued in pt_submit, to kPresenting when the present thread takes
// it, and back to kFree once the callback returns. Only a kFree slot can become kCurrent again.
enum SlotState : int { kFree = 0, kCurrent = 1, kQueued = 2, kPresenting = 3 };

struct Slot {
    int state = kFree;
    uint64_t token = 0;
    // What the last present of this slot returned, kept until pt_submit picks the slot again or
    // the thread ends. Zero means there is nothing to hand on.
    uint64_t result = 0;
};

struct PresentThread {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    PresentThreadConfig config{};
    pthread_t thread{};
    std::atomic<int> running{0};
    bool stop = false, ready = false;
    int start_result = 0;
    Slot slots[kMaxSlots];
    int current = -1;
    // Ring of slot indices in submit order. A slot cannot be queued again before it was presented,
    // so kMaxSlots entries are enough.
    int fifo[kMaxSlots] = {};
    int fifo_head = 0, fifo_count = 0;
    PresentThreadStats stats{};
};

PresentThread s;

struct Lock {
    Lock() { pthread_mutex_lock(&s.mutex); }
    ~Lock() { pthread_mutex_unlock(&s.mutex); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

void release_result(uint64_t result) {
    if (result && s.config.release) s.config.release(s.config.user, result);
}

// Takes the context first and reports the outcome through ready and start_result, which pt_start
// waits for. Then it presents slots in queue order until stop is set and the queue is empty.
void* present_main(void*) {
    pthread_setname_np(pthread_self(), "vdz-present");
    const int ok = s.config.context(s.config.user, 1);
    pthread_mutex_lock(&s.mutex);
    s.ready = true;
    s.start_result = ok;
    pthread_cond_broadcast(&s.cond);
    if (!ok) {
        pthread_mutex_unlock(&s.mutex);
        return nullptr;
    }
    for (;;) {
        while (s.fifo_count == 0 && !s.stop) pthread_cond_wait(&s.cond, &s.mutex);
        // A stop still presents everything queued before it.
        if (s.fifo_count == 0) break;
        const int slot = s.fifo[s.fifo_head];
        s.fifo_head = (s.fifo_head + 1) % kMaxSlots;
        --s.fifo_count;
        // Set under the same lock that shortens the queue, so pt_drain never sees an empty queue
        // while this slot is still on its way to the callback.
        s.slots[slot].state = kPresenting;
        const uint64_t token = s.slots[slot].token;
        s.slots[slot].token = 0;
        pthread_mutex_unlock(&s.mutex);
        const uint64_t t0 = rt_now_ns();
        const uint64_t result = s.config.present(s.config.user, slot, token);
        const uint64_t took = rt_now_ns() - t0;
        pthread_mutex_lock(&s.mutex);
        ++s.stats.presents;
        s.stats.present_ns += took;
        if (took > s.stats.present_ns_max) s.stats.present_ns_max = took;
        s.slots[slot].result = result;
        s.slots[slot].state = kFree;
        pthread_cond_broadcast(&s.cond);
    }
    // Runs before the context is given up, because the release callback may need it current: the
    // GL side deletes fences here.
    for (int i = 0; i < s.config.slots; ++i) {
        release_result(s.slots[i].result);
        s.slots[i].result = 0;
    }
    pthread_mutex_unlock(&s.mutex);
    s.config.context(s.config.user, 0);
    return nullptr;
}

} // namespace

extern "C" {

int pt_start(const PresentThreadConfig* config) {
    if (!config || s.running.load() || !config->context || !config->present || config->slots < 2 ||
        config->slots > kMaxSlots)
        return 0;
    {
        Lock lock;
        // Written before the thread exists; the thread reads config without the lock while it
        // takes its context.
        s.config = *config;
        for (Slot& slot : s.slots) slot = Slot{};
        s.slots[0].state = kCurrent;
        s.current = 0;
        s.fifo_head = s.fifo_count = 0;
        s.stop = s.ready = false;
        s.start_result = 0;
        s.stats = PresentThreadStats{};
        s.stats.slots = config->slots;
    }
    // Linux has no counterpart of the user-interactive quality-of-service class.
    if (pthread_create(&s.thread, nullptr, present_main, nullptr) != 0) return 0;
    int ok = 0;
    {
        Lock lock;
        while (!s.ready) pthread_cond_wait(&s.cond, &s.mutex);
        ok = s.start_result;
        // Set only after the context callback succeeded, so until then pt_submit and pt_current
        // answer -1.
        if (ok) s.running.store(1);
    }
    if (!ok) pthread_join(s.thread, nullptr);
    return ok ? 1 : 0;
}

void pt_stop(void) {
    if (!s.running.load()) return;
    {
        Lock lock;
        s.stop = true;
        pthread_cond_broadcast(&s.cond);
    }
    // Joined without the mutex, which the thread needs to finish the queue. running stays 1 until
    // the join is over.
    pthread_join(s.thread, nullptr);
    Lock lock;
    s.running.store(0);
    s.current = -1;
}

int32_t pt_submit(uint64_t token, uint64_t* result, uint64_t* wait_ns) {
    if (result) *result = 0;
    if (wait_ns) *wait_ns = 0;
    if (!s.running.load()) return -1;
    Lock lock;
    const int n = s.config.slots;
    const int submitted = s.current;
    s.slots[submitted].token = token;
    s.slots[submitted].state = kQueued;
    const int before = s.fifo_count;
    // The tail is head plus count, wrapped: head 3 with 2 queued writes entry 5 % 4 = 1.
    s.fifo[(s.fifo_head + s.fifo_count) % kMaxSlots] = submitted;
    ++s.fifo_count;
    ++s.stats.submits;
    if (before >= s.stats.queued_high) s.stats.queued_high = s.fifo_count;
    pthread_cond_broadcast(&s.cond);

    int found = -1;
    bool waited = false;
    uint64_t t0 = 0;
    for (;;) {
        for (int i = 0; i < n && found < 0; ++i) {
            // The search starts behind the submitted slot and ends with that slot itself: with 3
            // slots and slot 2 submitted it tries 0, 1, 2. The submitted slot can therefore come
            // back when it is presented during the wait.
            const int candidate = (submitted + 1 + i) % n;
            if (s.slots[candidate].state == kFree) found = candidate;
        }
        if (found >= 0) break;
        if (!waited) {
            waited = true;
            t0 = rt_now_ns();
            ++s.stats.submit_waits;
        }
        pthread_cond_wait(&s.cond, &s.mutex);
    }
    if (waited) {
        const uint64_t took = rt_now_ns() - t0;
        s.stats.submit_wait_ns += took;
        if (wait_ns) *wait_ns = took;
    }
    Slot& next = s.slots[found];
    next.state = kCurrent;
    s.current = found;
    // The result changes hands here: the caller now owns it, or it is released when the caller
    // passed no place for it. Clearing the field below keeps it from being released a second time.
    if (result)
        *result = next.result;
    else
        release_result(next.result);
    next.result = 0;
    return found;
}

// Both conditions are needed, since a slot being presented has already left the queue. The current
// slot does not count, as it was not submitted yet.
void pt_drain(void) {
    if (!s.running.load()) return;
    Lock lock;
    auto presenting = [] {
        for (const Slot& slot : s.slots)
            if (slot.state == kPresenting) return true;
        return false;
    };
    while (s.fifo_count > 0 || presenting()) pthread_cond_wait(&s.cond, &s.mutex);
}

int pt_running(void) { return s.running.load(); }

int32_t pt_current(void) {
    if (!s.running.load()) return -1;
    Lock lock;
    return s.current;
}

// Also answers after pt_stop: the numbers of the last run stay until the next pt_start clears
// them.
void pt_get_stats(PresentThreadStats* out) {
    if (!out) return;
    Lock lock;
    *out = s.stats;
}

} // extern "C"
