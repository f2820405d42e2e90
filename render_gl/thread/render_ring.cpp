// The render thread's command ring. Positions only grow; the byte offset is the position
// masked by the capacity. The producer publishes head and the render thread tail, each
// with a release store; every other shared word is an atomic, and sleeping or waiting
// goes through one mutex and two conditions.
#include "render_gl/thread/render_ring.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kMinRingBytes = 1u << 20;
constexpr uint64_t kWakeBytes = 131072;
constexpr uint64_t kWakeRecords = 256;
constexpr int kSpins = 4096;
constexpr int kAcquireLog = 64;
constexpr uint32_t kHeaderBytes = sizeof(RenderCommandHeader);
constexpr int16_t kMarkerSub = -32768;

static_assert(sizeof(RenderCommandHeader) == 16, "the record header is 16 bytes");

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A counter one thread writes and any thread may read: a plain load and store, no locked
// add, so the producer's path stays as cheap as a memory write.
struct Counter {
    std::atomic<uint64_t> v{0};
    void add(uint64_t n) { v.store(v.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
    uint64_t get() const { return v.load(std::memory_order_relaxed); }
    void zero() { v.store(0, std::memory_order_relaxed); }
};

struct Ring {
    // Producer side, on its own cache line.
    alignas(64) std::atomic<uint64_t> head{0};
    uint64_t cached_tail = 0; // last tail the producer saw; reloaded only when the ring looks full
    uint64_t open_start = 0, open_size = 0;
    bool open = false;
    uint32_t next_seq = 0;
    uint64_t pending_bytes = 0, pending_records = 0;
    std::atomic<int> held{0}; // written by the producer only

    // Consumer side.
    alignas(64) std::atomic<uint64_t> tail{0};
    uint64_t tick_due = 0; // render thread only

    alignas(64) uint8_t* base = nullptr;
    uint64_t capacity = 0, mask = 0;
    int max_frames_ahead = 1;
    RenderThreadConfig config{};
    pthread_t thread{};

    std::atomic<int> running{0}, consumer_sleeping{0}, producer_waiting{0}, parked{0};
    int park_requested = 0, stop_requested = 0; // under the mutex
    std::atomic<uint64_t> frames_produced{0}, frames_consumed{0};

    Counter records, bytes, acquires, releases, oversize, backpressure_waits, ring_full_waits, backpressure_ns,
        ring_full_ns, acquire_ns, busy_ns, idle_ns, high_water;
    std::atomic<uint64_t> backpressure_events{0};

    RenderAcquireEvent log[kAcquireLog]{};
    std::atomic<uint64_t> log_count{0};

    pthread_mutex_t mutex;
    pthread_cond_t consumer_cond, producer_cond;
};

Ring s;
thread_local int t_on_render_thread = 0;

void lock() { pthread_mutex_lock(&s.mutex); }
void unlock() { pthread_mutex_unlock(&s.mutex); }

// The consumer sets its sleeping flag under the mutex and looks at head again before it
// waits; the producer published head before this test and broadcasts under the same mutex,
// so the wake-up cannot fall between the two.
void wake_consumer() {
    s.pending_bytes = s.pending_records = 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!s.consumer_sleeping.load(std::memory_order_seq_cst)) return;
    lock();
    pthread_cond_broadcast(&s.consumer_cond);
    unlock();
}

template <typename Ready> void producer_wait(Ready ready) {
    lock();
    s.producer_waiting.store(1, std::memory_order_seq_cst);
    while (!ready()) pthread_cond_wait(&s.producer_cond, &s.mutex);
    s.producer_waiting.store(0, std::memory_order_relaxed);
    unlock();
}

void wake_producer_if_waiting() {
    if (!s.producer_waiting.load(std::memory_order_seq_cst)) return;
    lock();
    pthread_cond_broadcast(&s.producer_cond);
    unlock();
}

uint64_t load_tail() { return s.cached_tail = s.tail.load(std::memory_order_seq_cst); }

// Waits until a record ending at position end fits.
void wait_for_room(uint64_t end) {
    wake_consumer();
    producer_wait([end] { return end - load_tail() <= s.capacity; });
}

// Executes the record at tail and publishes the new tail. Whether a producer waits is
// looked at (with the fence that makes that test safe) once per run of records: at the
// end of what the render thread has seen published, after a frame marker, and every
// kWakeCheckRecords records, so a waiting producer is woken within a short run.
constexpr int kWakeCheckRecords = 64;

bool render_execute_one(uint64_t& tail) {
    auto* header = reinterpret_cast<const RenderCommandHeader*>(s.base + (tail & s.mask));
    bool marker = false;
    if (header->op != 0) {
        s.config.execute(s.config.user, header, reinterpret_cast<const uint8_t*>(header) + kHeaderBytes);
    } else if (header->sub < 0) {
        s.frames_consumed.fetch_add(1, std::memory_order_seq_cst);
        marker = true;
    }
    tail += header->size;
    s.tail.store(tail, std::memory_order_release);
    return marker;
}

void after_run_of_records() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    wake_producer_if_waiting();
}

void* render_main(void*) {
    pthread_setname_np(pthread_self(), "vdz-render");
    t_on_render_thread = 1;
    s.config.context(s.config.user, 1);
    uint64_t tail = s.tail.load(std::memory_order_acquire);
    // Head as last read: the producer's line is read again only once this much is done.
    uint64_t head_seen = tail;
    int since_wake_check = 0;
    bool released_by_park = false;
    // Busy time is taken over a run of records, not per record, so that the clock is not
    // read twice for every small operation.
    uint64_t run_start = 0;
    bool in_run = false;
    auto end_run = [&] {
        if (!in_run) return;
        s.busy_ns.add(rt_now_ns() - run_start);
        in_run = false;
    };

    for (;;) {
        if (s.config.tick && s.tick_due) {
            const uint64_t now = rt_now_ns();
            if (now >= s.tick_due) {
                s.tick_due = 0;
                const uint64_t next = s.config.tick(s.config.user, now);
                if (next && (s.tick_due == 0 || s.tick_due > next)) s.tick_due = next;
                s.busy_ns.add(rt_now_ns() - now);
            }
        }
        if (head_seen == tail) head_seen = s.head.load(std::memory_order_acquire);
        if (head_seen != tail) {
            if (!in_run) {
                run_start = rt_now_ns();
                in_run = true;
            }
            const bool marker = render_execute_one(tail);
            if (marker || tail == head_seen || ++since_wake_check >= kWakeCheckRecords) {
                since_wake_check = 0;
                after_run_of_records();
                // A thread that never catches up never ends its run: count it frame by frame.
                if (marker) end_run();
            }
            continue;
        }
        end_run();
        bool arrived = false;
        for (int i = 0; i < kSpins; ++i) {
            cpu_relax();
            if ((head_seen = s.head.load(std::memory_order_acquire)) != tail) {
                arrived = true;
                break;
            }
        }
        if (arrived) continue;

        const uint64_t idle_start = rt_now_ns();
        lock();
        s.consumer_sleeping.store(1, std::memory_order_seq_cst);
        while (s.head.load(std::memory_order_seq_cst) == tail && !s.stop_requested && !s.park_requested) {
            if (!s.tick_due) {
                pthread_cond_wait(&s.consumer_cond, &s.mutex);
                continue;
            }
            const uint64_t now = rt_now_ns();
            if (now >= s.tick_due) break;
            // The condition runs on the monotonic clock, so the due time is the deadline.
            timespec deadline{static_cast<time_t>(s.tick_due / 1000000000u), static_cast<long>(s.tick_due % 1000000000u)};
            pthread_cond_timedwait(&s.consumer_cond, &s.mutex, &deadline);
        }
        s.consumer_sleeping.store(0, std::memory_order_relaxed);
        if (s.park_requested && s.head.load(std::memory_order_acquire) == tail) {
            unlock();
            s.config.context(s.config.user, 0);
            lock();
            s.parked.store(1, std::memory_order_seq_cst);
            pthread_cond_broadcast(&s.producer_cond);
            while (s.park_requested && !s.stop_requested) pthread_cond_wait(&s.consumer_cond, &s.mutex);
            s.parked.store(0, std::memory_order_relaxed);
            if (!s.stop_requested) {
                unlock();
                s.config.context(s.config.user, 1);
                lock();
            } else {
                // A stop while parked: the producer keeps the context.
                released_by_park = true;
            }
        }
        const bool stop = s.stop_requested != 0;
        unlock();
        s.idle_ns.add(rt_now_ns() - idle_start);
        if (stop && s.head.load(std::memory_order_acquire) == tail) break;
    }
    end_run();
    if (!released_by_park) s.config.context(s.config.user, 0);
    t_on_render_thread = 0;
    return nullptr;
}

void zero_state() {
    s.head.store(0, std::memory_order_relaxed);
    s.tail.store(0, std::memory_order_relaxed);
    s.cached_tail = 0;
    s.open = false;
    s.open_start = s.open_size = 0;
    s.next_seq = 0;
    s.pending_bytes = s.pending_records = 0;
    s.held.store(0);
    s.tick_due = 0;
    s.consumer_sleeping.store(0);
    s.producer_waiting.store(0);
    s.parked.store(0);
    s.park_requested = s.stop_requested = 0;
    s.frames_produced.store(0);
    s.frames_consumed.store(0);
    for (Counter* c : {&s.records, &s.bytes, &s.acquires, &s.releases, &s.oversize, &s.backpressure_waits,
                       &s.ring_full_waits, &s.backpressure_ns, &s.ring_full_ns, &s.acquire_ns, &s.busy_ns, &s.idle_ns,
                       &s.high_water})
        c->zero();
    s.backpressure_events.store(0);
    std::memset(s.log, 0, sizeof s.log);
    s.log_count.store(0);
}

void init_sync() {
    pthread_mutex_init(&s.mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&s.consumer_cond, &attr);
    pthread_cond_init(&s.producer_cond, &attr);
    pthread_condattr_destroy(&attr);
}

} // namespace

extern "C" {

uint64_t rt_now_ns(void) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

int rt_start(const RenderThreadConfig* config) {
    if (!config || s.running.load() || !config->execute || !config->context) return 0;
    const uint64_t size = config->ring_bytes;
    if (size < kMinRingBytes || (size & (size - 1)) != 0) return 0;
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(64, size));
    if (!block) return 0;
    zero_state();
    s.base = block;
    s.capacity = size;
    s.mask = size - 1;
    s.max_frames_ahead = config->max_frames_ahead < 2 ? 1 : config->max_frames_ahead;
    s.config = *config;
    init_sync();
    s.config.context(s.config.user, 0);
    s.running.store(1);
    // Linux has no counterpart of the user-interactive quality-of-service class; the thread
    // runs at the default policy and priority.
    if (pthread_create(&s.thread, nullptr, render_main, nullptr) != 0) {
        s.running.store(0);
        s.config.context(s.config.user, 1);
        std::free(s.base);
        s.base = nullptr;
        return 0;
    }
    return 1;
}

void rt_stop(void) {
    if (!s.running.load()) return;
    const bool held = s.held.load() != 0;
    if (!held) rt_drain();
    lock();
    s.park_requested = 0;
    s.stop_requested = 1;
    pthread_cond_broadcast(&s.consumer_cond);
    unlock();
    pthread_join(s.thread, nullptr);
    s.running.store(0);
    s.held.store(0);
    if (!held) s.config.context(s.config.user, 1);
    std::free(s.base);
    s.base = nullptr;
}

void* rt_cmd_begin(int32_t op, int32_t sub, uint32_t len) {
    if (op == 0 || !s.running.load(std::memory_order_relaxed) || s.open) return nullptr;
    const uint64_t size = (static_cast<uint64_t>(len) + 31) & ~static_cast<uint64_t>(15);
    if (size > s.capacity / 2) {
        s.oversize.add(1);
        return nullptr;
    }
    const uint64_t head = s.head.load(std::memory_order_relaxed);
    const uint64_t off = head & s.mask;
    const uint64_t pad = off + size > s.capacity ? s.capacity - off : 0;
    const uint64_t end = head + pad + size;
    if (end - s.cached_tail > s.capacity && end - load_tail() > s.capacity) {
        const uint64_t t0 = rt_now_ns();
        s.ring_full_waits.add(1);
        if (end - load_tail() > s.capacity) wait_for_room(end);
        s.ring_full_ns.add(rt_now_ns() - t0);
        s.backpressure_events.fetch_add(1, std::memory_order_relaxed);
    }
    uint64_t start = head;
    if (pad) {
        auto* filler = reinterpret_cast<RenderCommandHeader*>(s.base + off);
        *filler = RenderCommandHeader{static_cast<uint32_t>(pad), 0, 0, 0, 0};
        start += pad;
    }
    auto* header = reinterpret_cast<RenderCommandHeader*>(s.base + (start & s.mask));
    *header = RenderCommandHeader{static_cast<uint32_t>(size), static_cast<int16_t>(op), static_cast<int16_t>(sub), len,
                                  s.next_seq++};
    s.open_start = start;
    s.open_size = size;
    s.open = true;
    return reinterpret_cast<uint8_t*>(header) + kHeaderBytes;
}

void rt_cmd_commit(void) {
    if (!s.open) return;
    s.open = false;
    const uint64_t head = s.open_start + s.open_size;
    s.head.store(head, std::memory_order_release);
    s.records.add(1);
    s.bytes.add(s.open_size);
    // Against the tail the producer last saw: no cross-core read on every commit.
    const uint64_t used = head - s.cached_tail;
    if (used > s.high_water.get()) s.high_water.v.store(used, std::memory_order_relaxed);
    s.pending_bytes += s.open_size;
    ++s.pending_records;
    // Below these a sleeping render thread is left to sleep: a frame end wakes it anyway.
    if (s.pending_bytes >= kWakeBytes || s.pending_records >= kWakeRecords) wake_consumer();
}

void rt_frame_end(void) {
    if (!s.running.load(std::memory_order_relaxed)) return;
    s.frames_produced.fetch_add(1, std::memory_order_seq_cst);
    if (s.held) {
        s.frames_consumed.fetch_add(1, std::memory_order_seq_cst);
        return;
    }
    const uint64_t head = s.head.load(std::memory_order_relaxed);
    if (head + 16 - load_tail() > s.capacity) {
        wake_consumer();
        producer_wait([head] { return head + 16 - load_tail() <= s.capacity; });
    }
    // Every record is a multiple of 16 bytes, so a marker never straddles the end.
    auto* marker = reinterpret_cast<RenderCommandHeader*>(s.base + (head & s.mask));
    *marker = RenderCommandHeader{16, 0, kMarkerSub, 0, s.next_seq++};
    s.head.store(head + 16, std::memory_order_release);
    wake_consumer();

    auto over = [] {
        return s.frames_produced.load(std::memory_order_seq_cst) - s.frames_consumed.load(std::memory_order_seq_cst) >
               static_cast<uint64_t>(s.max_frames_ahead);
    };
    if (!over()) return;
    const uint64_t t0 = rt_now_ns();
    s.backpressure_waits.add(1);
    if (over()) {
        wake_consumer();
        producer_wait([&] { return !over(); });
    }
    s.backpressure_ns.add(rt_now_ns() - t0);
    s.backpressure_events.fetch_add(1, std::memory_order_relaxed);
}

void rt_drain(void) {
    if (!s.running.load(std::memory_order_relaxed) || s.held) return;
    const uint64_t head = s.head.load(std::memory_order_relaxed);
    if (load_tail() == head) return;
    wake_consumer();
    producer_wait([head] { return load_tail() == head; });
}

void rt_acquire(const char* reason) {
    if (!s.running.load(std::memory_order_relaxed) || s.held) return;
    const uint64_t t0 = rt_now_ns();
    rt_drain();
    lock();
    s.park_requested = 1;
    pthread_cond_broadcast(&s.consumer_cond);
    unlock();
    if (!s.parked.load(std::memory_order_seq_cst)) {
        wake_consumer();
        producer_wait([] { return s.parked.load(std::memory_order_seq_cst) != 0; });
    }
    s.config.context(s.config.user, 1);
    s.held.store(1, std::memory_order_relaxed);
    const uint64_t elapsed = rt_now_ns() - t0;
    s.acquires.add(1);
    s.acquire_ns.add(elapsed);
    const uint64_t n = s.log_count.load(std::memory_order_relaxed);
    s.log[n & (kAcquireLog - 1)] = RenderAcquireEvent{s.frames_produced.load(), elapsed, reason ? reason : "?"};
    s.log_count.store(n + 1, std::memory_order_release);
}

void rt_release(void) {
    if (!s.running.load(std::memory_order_relaxed) || !s.held) return;
    s.config.context(s.config.user, 0);
    lock();
    s.park_requested = 0;
    pthread_cond_broadcast(&s.consumer_cond);
    unlock();
    s.held.store(0, std::memory_order_relaxed);
    s.releases.add(1);
}

void rt_tick_at(uint64_t due_ns) {
    if (!t_on_render_thread || due_ns == 0) return;
    if (s.tick_due == 0 || s.tick_due > due_ns) s.tick_due = due_ns;
}

void rt_get_stats(RenderThreadStats* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    out->records = s.records.get();
    out->bytes = s.bytes.get();
    out->frames_produced = s.frames_produced.load();
    out->frames_consumed = s.frames_consumed.load();
    out->acquires = s.acquires.get();
    out->releases = s.releases.get();
    out->oversize = s.oversize.get();
    out->backpressure_waits = s.backpressure_waits.get();
    out->ring_full_waits = s.ring_full_waits.get();
    out->backpressure_ns = s.backpressure_ns.get();
    out->ring_full_ns = s.ring_full_ns.get();
    out->acquire_ns = s.acquire_ns.get();
    out->busy_ns = s.busy_ns.get();
    out->idle_ns = s.idle_ns.get();
    out->high_water = s.high_water.get();
    out->max_frames_ahead = s.max_frames_ahead;
    out->running = s.running.load();
    out->held = s.held.load();
}

int32_t rt_acquire_events(RenderAcquireEvent* out, int32_t max) {
    const uint64_t n = s.log_count.load(std::memory_order_acquire);
    if (!out || n == 0 || max < 1) return 0;
    uint64_t count = n < kAcquireLog ? n : kAcquireLog;
    if (static_cast<uint64_t>(max) < count) count = static_cast<uint64_t>(max);
    for (uint64_t i = 0; i < count; ++i) out[i] = s.log[(n - 1 - i) & (kAcquireLog - 1)];
    return static_cast<int32_t>(count);
}

int rt_running(void) { return s.running.load(); }
int rt_on_render_thread(void) { return t_on_render_thread; }
int rt_held(void) { return s.held.load(std::memory_order_relaxed); }

int32_t rt_frames_ahead(void) {
    // Consumed first: it never passes produced, so the difference cannot wrap.
    const uint64_t consumed = s.frames_consumed.load();
    const uint64_t ahead = s.frames_produced.load() - consumed;
    return ahead > 1 ? static_cast<int32_t>(ahead - 1) : 0;
}

uint64_t rt_backpressure_events(void) { return s.backpressure_events.load(std::memory_order_relaxed); }
uint64_t rt_render_idle_ns(void) { return s.idle_ns.get(); }

} // extern "C"
