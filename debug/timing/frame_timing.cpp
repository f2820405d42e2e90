/*
 * Keeps two separate records of frame timing: host stamps with process resource counts, and a
 * latency ring of counter marks for each presented frame. latency_ring_frame_begin claims the next
 * slot, and marks and restamps then go to the newest frame, so they must arrive before the next
 * begin. The summary and the dump walk the last window of frames, passing over slots that no
 * longer hold the frame they expect. Marks are stored as raw counter ticks and turned into
 * microseconds only when read.
 */
#include "debug/timing/frame_timing.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "debug/timing/host_spans.h"
#include "debug/rings/published_ring.h"
#include "machine/core/bounded_text.h"
#include "platform/platform.h"

namespace psx::debug {
namespace {

// second holds the low 32 bits of the instruction count and third the flags given to
// host_frame_stamp.
struct FrameStamp {
    uint64_t host_us;
    int32_t frame, second, third;
    uint32_t page_faults, block_input;
};
PublishedRing<FrameStamp, HOST_FRAME_STAMP_RING> s_stamps;
std::atomic<int32_t> s_stamped_frame{0};
std::atomic<const void*> s_stamping_thread{nullptr};

// The address of a thread-local differs between live threads, so it serves as an identity; the
// value of tag is irrelevant.
const void* this_thread_tag() {
    static thread_local const char tag = 0;
    return &tag;
}

// Written by the presenting threads with plain word stores, read by the debug server.
struct LatencyFrame {
    // A time of 0 means the mark was not made. seq is the number of the frame owning the slot, or
    // all ones while the slot is being cleared.
    std::atomic<uint64_t> input{0}, paced{0}, swap_begin{0}, swap_end{0}, seq{0};
};
LatencyFrame s_latency[LATENCY_RING_FRAMES];
// Count of frames begun, so the newest is head - 1. With 4,096 slots, head 5000 means frame 4999
// in slot 903.
std::atomic<uint64_t> s_latency_head{0};
char s_latency_backend[16] = "";
std::atomic<int> s_present_mode{0};

uint64_t platform_counter() { return platform::perf_counter(); }
uint64_t platform_frequency() { return platform::perf_frequency(); }
LatencyCounterFn s_counter = platform_counter;
LatencyCounterFn s_frequency = platform_frequency;

LatencyFrame* newest_frame() {
    const uint64_t head = s_latency_head.load(std::memory_order_acquire);
    return head ? &s_latency[(head - 1) % LATENCY_RING_FRAMES] : nullptr;
}

// A slot is reused every LATENCY_RING_FRAMES frames, and seq tells which frame has it now. An
// unused slot 0 also reads as frame 0, so callers must keep f below the head.
bool frame_held(uint64_t f) { return s_latency[f % LATENCY_RING_FRAMES].seq.load(std::memory_order_acquire) == f; }

// Stops at frame 0: head 100 with window 240 starts at 0 instead of wrapping round.
uint64_t window_start(uint64_t head, int window) {
    return head > static_cast<uint64_t>(window) ? head - static_cast<uint64_t>(window) : 0;
}

struct Statistic {
    const char* name;
    double samples[LATENCY_RING_FRAMES];
    int n;
    // Skips pairs with a missing mark or in reversed order, where the unsigned difference would
    // wrap. At 0.1 us per tick, 1000 to 167000 adds 16600 us.
    void add(uint64_t earlier, uint64_t later, double us_per_tick) {
        if (earlier && later && later >= earlier && n < LATENCY_RING_FRAMES)
            samples[n++] = static_cast<double>(later - earlier) * us_per_tick;
    }
    void write(BoundedText& w) {
        // Sorting in place lets minimum, maximum and percentiles be picked by index. For n = 100
        // the p50 is samples[50] and the p95 samples[95]; for n = 1 both are samples[0].
        std::sort(samples, samples + n);
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += samples[i];
        const bool any = n > 0;
        w.put("\"%s\":{\"mean_us\":%.1f,\"min_us\":%.1f,\"max_us\":%.1f,\"p50_us\":%.1f,\"p95_us\":%.1f,\"n\":%d}", name,
              any ? sum / n : 0.0, any ? samples[0] : 0.0, any ? samples[n - 1] : 0.0, any ? samples[n / 2] : 0.0,
              any ? samples[(static_cast<int64_t>(n) * 95) / 100] : 0.0, n);
    }
};
// Static: four statistics of 4,096 doubles would crowd the caller's stack.
Statistic s_statistics[4] = {{"frame_period", {}, 0}, {"input_to_swap", {}, 0}, {"swap_block", {}, 0},
                             {"input_to_paced", {}, 0}};

// A frequency of 0 is taken as one tick per microsecond, which avoids dividing by zero; 10 MHz
// gives 0.1.
double microseconds_per_tick() {
    const uint64_t f = s_frequency();
    return 1e6 / (f ? static_cast<double>(f) : 1e6);
}

} // namespace

int32_t stamped_frame() { return s_stamped_frame.load(std::memory_order_relaxed); }
bool on_stamping_thread() { return s_stamping_thread.load(std::memory_order_relaxed) == this_thread_tag(); }

// Null restores the platform function. The pointers are plain variables, so change them only while
// no other thread is marking or reading; marks already stored are converted with the frequency in
// force when they are read.
void latency_ring_use_counter(LatencyCounterFn counter, LatencyCounterFn frequency) {
    s_counter = counter ? counter : platform_counter;
    s_frequency = frequency ? frequency : platform_frequency;
}

// Also restores the platform counter, so a substitute has to be installed after this call. The
// fields are cleared one by one, which calls for no frame being recorded meanwhile.
void frame_timing_clear() {
    s_stamps.clear();
    s_stamped_frame = 0;
    s_stamping_thread = nullptr;
    for (LatencyFrame& f : s_latency) f.input = f.paced = f.swap_begin = f.swap_end = f.seq = 0;
    s_latency_head = 0;
    s_latency_backend[0] = '\0';
    s_present_mode = 0;
    latency_ring_use_counter(nullptr, nullptr);
}

} // namespace psx::debug

extern "C" {

// Makes the calling thread the stamping thread, which on_stamping_thread then recognises. The
// clock and resource counts are gathered before publish, so the callback only fills in the record.
void host_frame_stamp(uint64_t frame, uint64_t instructions, int flags) {
    using namespace psx::debug;
    s_stamping_thread.store(this_thread_tag(), std::memory_order_relaxed);
    s_stamped_frame.store(static_cast<int32_t>(frame), std::memory_order_relaxed);
    const uint64_t now = host_clock_us();
    rusage usage{};
    // getrusage gives running totals for the whole process, so the cost of one frame is the
    // difference between two stamps. If it fails, both counts are stored as 0.
    const bool counted = getrusage(RUSAGE_SELF, &usage) == 0;
    s_stamps.publish([&](FrameStamp& s) {
        s.host_us = now;
        s.frame = static_cast<int32_t>(frame);
        s.second = static_cast<int32_t>(instructions);
        s.third = flags;
        s.page_faults = counted ? static_cast<uint32_t>(usage.ru_minflt + usage.ru_majflt) : 0;
        s.block_input = counted ? static_cast<uint32_t>(usage.ru_inblock / 2) : 0;
    });
}

uint64_t host_frame_stamp_total(void) { return psx::debug::s_stamps.total(); }

int host_frame_stamp_get(uint64_t seq, int32_t* frame, uint64_t* host_us, int32_t* second, int32_t* third,
                         uint32_t* page_faults, uint32_t* block_input) {
    psx::debug::FrameStamp s{};
    // When the record cannot be read the outputs are left untouched; on success any of them may be
    // null.
    if (!psx::debug::s_stamps.read(seq, &s)) return 0;
    if (frame) *frame = s.frame;
    if (host_us) *host_us = s.host_us;
    if (second) *second = s.second;
    if (third) *third = s.third;
    if (page_faults) *page_faults = s.page_faults;
    if (block_input) *block_input = s.block_input;
    return 1;
}

// The head is loaded and later stored, not incremented atomically, so two threads must not begin
// frames at the same time.
void latency_ring_frame_begin(void) {
    using namespace psx::debug;
    const uint64_t head = s_latency_head.load(std::memory_order_relaxed);
    LatencyFrame& f = s_latency[head % LATENCY_RING_FRAMES];
    f.seq.store(~uint64_t{0}, std::memory_order_relaxed); // not any frame while it is cleared
    f.paced.store(0, std::memory_order_relaxed);
    f.swap_begin.store(0, std::memory_order_relaxed);
    f.swap_end.store(0, std::memory_order_relaxed);
    // Taken after the other marks are cleared, so the clearing does not count towards the frame's
    // latency.
    f.input.store(s_counter(), std::memory_order_relaxed);
    // The release pairs with the acquire in frame_held: a reader that sees this number also sees
    // the cleared marks and the input stamp. The head moves last, so it covers the frame only once
    // its slot is ready.
    f.seq.store(head, std::memory_order_release);
    s_latency_head.store(head + 1, std::memory_order_release);
}

// Does nothing before the first frame or for an unknown mark; repeating a mark overwrites the
// earlier time.
void latency_ring_mark(int mark) {
    using namespace psx::debug;
    LatencyFrame* f = newest_frame();
    if (!f) return;
    std::atomic<uint64_t>* slot = mark == LATENCY_MARK_PACER_DONE       ? &f->paced
                                  : mark == LATENCY_MARK_BEFORE_PRESENT ? &f->swap_begin
                                  : mark == LATENCY_MARK_AFTER_PRESENT  ? &f->swap_end
                                                                        : nullptr;
    if (slot) slot->store(s_counter(), std::memory_order_relaxed);
}

void latency_ring_restamp_input(uint64_t input_stamp) {
    using namespace psx::debug;
    // A nonzero stamp must be in ticks of the current counter, as it is compared with the other
    // marks; 0 means now.
    if (LatencyFrame* f = newest_frame()) f->input.store(input_stamp ? input_stamp : s_counter(), std::memory_order_relaxed);
}

void latency_ring_set_present_mode(int swap_interval) {
    psx::debug::s_present_mode.store(swap_interval, std::memory_order_relaxed);
}

void latency_ring_set_backend(const char* name) {
    // A null name keeps the previous one, and a longer name is cut to 15 characters.
    if (name) std::snprintf(psx::debug::s_latency_backend, sizeof psx::debug::s_latency_backend, "%s", name);
}
const char* latency_ring_backend(void) { return psx::debug::s_latency_backend; }

int latency_ring_summary_json(char* buffer, size_t size, int window) {
    using namespace psx::debug;
    if (window <= 0) window = 240;
    const uint64_t head = s_latency_head.load(std::memory_order_acquire);
    const double us = microseconds_per_tick();
    // The sample arrays are shared statics, so calls to this function must not overlap.
    for (Statistic& s : s_statistics) s.n = 0;
    auto& [period, to_swap, swap_block, to_paced] = s_statistics;
    for (uint64_t f = window_start(head, window); f < head; ++f) {
        if (!frame_held(f)) continue;
        const LatencyFrame& r = s_latency[f % LATENCY_RING_FRAMES];
        const uint64_t input = r.input.load(std::memory_order_acquire);
        // The period needs the previous frame's input too, which may lie just before the window:
        // with head 500 and window 240, frame 260 is measured against 259.
        if (f != 0 && frame_held(f - 1))
            period.add(s_latency[(f - 1) % LATENCY_RING_FRAMES].input.load(std::memory_order_acquire), input, us);
        const uint64_t swap_begin = r.swap_begin.load(std::memory_order_acquire);
        to_swap.add(input, swap_begin, us);
        swap_block.add(swap_begin, r.swap_end.load(std::memory_order_acquire), us);
        to_paced.add(input, r.paced.load(std::memory_order_acquire), us);
    }
    psx::BoundedText w(buffer, size);
    // "frames" counts all frames begun since the last clear, while each statistic's n counts only
    // the samples it accepted from the window.
    w.put("{\"backend\":\"%s\",\"present_mode\":%d,\"frames\":%llu,", s_latency_backend, s_present_mode.load(),
          static_cast<unsigned long long>(head));
    for (int i = 0; i < 4; ++i) {
        if (i) w.put(",");
        s_statistics[i].write(w);
    }
    w.put("}");
    return w.done();
}

int latency_ring_dump_json(char* buffer, size_t size, int window) {
    using namespace psx::debug;
    if (window <= 0) window = 120;
    const uint64_t head = s_latency_head.load(std::memory_order_acquire);
    const double us = microseconds_per_tick();
    psx::BoundedText w(buffer, size);
    w.put("[");
    bool first = true;
    uint64_t base = 0;
    // A stamp in microseconds after the first frame's input; -1.0 for a mark never made.
    auto at = [&](uint64_t stamp) {
        // The signed cast keeps a stamp earlier than base small and negative: at 1 us per tick,
        // 900 against base 1000 gives -100.0.
        return stamp ? static_cast<double>(static_cast<int64_t>(stamp - base)) * us : -1.0;
    };
    for (uint64_t f = window_start(head, window); f < head; ++f) {
        if (!frame_held(f)) continue;
        const LatencyFrame& r = s_latency[f % LATENCY_RING_FRAMES];
        const uint64_t input = r.input.load(std::memory_order_acquire);
        // The origin is the first frame actually held, which can be later than the window's start
        // if older slots were reused.
        if (first) base = input;
        w.put("%s{\"f\":%llu,\"input\":%.1f,\"paced\":%.1f,\"swap_begin\":%.1f,\"swap_end\":%.1f}", first ? "" : ",",
              static_cast<unsigned long long>(f), at(input), at(r.paced.load(std::memory_order_acquire)),
              at(r.swap_begin.load(std::memory_order_acquire)), at(r.swap_end.load(std::memory_order_acquire)));
        first = false;
        // Frames go out oldest first, so when room runs low the newest ones are left out; the
        // closing bracket is still put after the loop.
        if (w.left() < 128) break;
    }
    w.put("]");
    return w.done();
}

} // extern "C"
