/*
 * Records what is loaded into RAM and saves the evidence of executed code before a transfer
 * replaces it. overlay_capture_before_dma copies RAM and bitmaps into a snapshot, queues it and
 * clears the evidence; a background writer turns snapshots into store text and commits them. When
 * the queue is full or cannot take the snapshot, the calling thread writes the store itself from
 * live RAM. overlay_capture_on_dma separately keeps the latest bytes per load address and has the
 * loader check its cache when they change. The state lives in s_cap, where the queue's mutex
 * covers the items, flags and counters that both threads use.
 */
#include "codegen/capture/overlay_capture.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "codegen/capture/background_stop.h"
#include "codegen/capture/capture_commit.h"
#include "codegen/capture/capture_internal.h"
#include "codegen/capture/capture_store_format.h"
#include "codegen/loader/overlay_loader.h"
#include "codegen/seams/debug.h"
#include "machine/core/checksums.h"
#include "machine/core/writer_temporaries.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"

namespace psx::capture {
namespace {

// Limits distinct start addresses. Once the list is full, new addresses are ignored, while known
// ones still get their bytes replaced.
constexpr uint32_t kMaxLoads = 4096;
// Counts the snapshots waiting and the one being written. Each holds a full copy of RAM, so this
// also bounds memory.
constexpr uint32_t kQueueCap = 64;
constexpr uint32_t kSpanLoadNote = 7;
constexpr uint32_t kSpanPreserve = 8;

// One entry per exact start address; loads that overlap but start elsewhere stay separate entries.
struct Load {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
    uint32_t flag = 0;
};

struct PreserveQueue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::unique_ptr<Snapshot>> items;
    std::thread writer;
    bool quit = false;
    bool held = false; // tests: the writer leaves the queue alone until released or quit
    // held_now rises when a snapshot is queued and falls when it is committed or given up. A retry
    // leaves it alone, so failing snapshots keep taking up room under the cap.
    uint32_t queued = 0, held_now = 0, most_at_once = 0, committed_at_cap = 0, commit_at_cap_failed = 0,
             writer_failed_attempts = 0, dropped = 0, given_up_at_quit = 0;
    bool drop_reported = false, give_up_reported = false;
};

struct CaptureState {
    Config config;
    std::vector<Load> loads;
    PreserveQueue queue;
    std::atomic<uint64_t> sequence{0};
};
CaptureState s_cap;

// Background writers must not compete with the emulator thread.
void lower_thread_priority(const char* name) {
    pthread_setname_np(pthread_self(), name);
    // Linux keeps the nice value per thread, so passing this thread's own id slows the writer and
    // leaves the emulator thread as it was.
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 10);
}

// The view points into the snapshot's vectors, so the snapshot must outlive it and must not be
// resized meanwhile.
EvidenceView snapshot_view(const Snapshot& s) {
    EvidenceView ev;
    ev.ram = s.ram.data();
    ev.ram_size = (uint32_t)s.ram.size();
    ev.executed = s.executed.data();
    ev.dispatch = s.dispatch.data();
    for (int i = 0; i < 3; ++i) ev.segments[i] = s.segments[i].data();
    ev.pages = s.pages.data();
    ev.page_words = s.page_words;
    ev.overlay_floor = s.overlay_floor;
    return ev;
}

uint32_t page_word_count() {
    uint32_t n = dirty_ram_get_bitmap_word_count();
    // Rounded up to whole 32-bit words: 2 MB of RAM is 512 pages and needs 16. Taking the larger
    // count gives every RAM page a bit.
    const uint32_t need = (g_psx_ram_size / 4096 + 31) / 32;
    return n < need ? need : n;
}

// Runs until quit is set and the queue is empty. A failed snapshot goes to the back of the queue,
// so it does not block the others, and it keeps the sequence number it got when it was taken.
void preserve_writer_main() {
    lower_thread_priority("overlay-preserve-write");
    PreserveQueue& q = s_cap.queue;
    uint32_t consecutive_failures = 0;
    std::unique_lock<std::mutex> lk(q.lock);
    for (;;) {
        // quit overrides held, so a held writer can still be shut down and drains what is left.
        q.wake.wait(lk, [&] { return (!q.items.empty() && !q.held) || q.quit; });
        if (q.items.empty()) break;
        std::unique_ptr<Snapshot> snap = std::move(q.items.front());
        q.items.pop_front();
        // The lock is released for the slow formatting and disk work, so the emulator thread can
        // queue more in the meantime.
        lk.unlock();
        const uint64_t fp = snapshot_write(*snap, "preserve-outgoing");
        lk.lock();
        if (fp) {
            consecutive_failures = 0;
            --q.held_now;
            continue;
        }
        ++snap->tries;
        ++q.writer_failed_attempts;
        ++consecutive_failures;
        // Before shutdown there is no limit on retries. The pause grows by 100 ms per try of this
        // snapshot up to one second, for example 300 ms after its third failure; quit cuts it
        // short, new snapshots do not.
        if (!q.quit) {
            const uint32_t tries = snap->tries;
            q.items.push_back(std::move(snap));
            const uint32_t ms = tries * 100 < 1000 ? tries * 100 : 1000;
            q.wake.wait_for(lk, std::chrono::milliseconds(ms), [&] { return q.quit; });
        } else if (snap->tries <= 4 && consecutive_failures <= 4) {
            q.items.push_back(std::move(snap));
        } else {
            ++q.given_up_at_quit;
            --q.held_now;
            if (!q.give_up_reported) {
                q.give_up_reported = true;
                std::fprintf(stderr,
                             "vavadadiz: ERROR: outgoing overlay snapshot could not be retained after "
                             "shutdown retries (further ones are counted, not printed)\n");
            }
        }
    }
}

bool start_preserve_writer() {
    PreserveQueue& q = s_cap.queue;
    // The thread is created for the first queued snapshot; later calls find it joinable and do
    // nothing.
    if (q.writer.joinable()) return true;
    try {
        codegen_background_thread_starting();
        q.writer = std::thread(preserve_writer_main);
    } catch (const std::system_error&) {
        // The caller then falls back to writing on its own thread.
        return false;
    }
    return true;
}

// Takes the queue lock itself, so it must not be called with that lock held.
void count_drop() {
    PreserveQueue& q = s_cap.queue;
    std::lock_guard<std::mutex> g(q.lock);
    ++q.dropped;
    if (!q.drop_reported) {
        q.drop_reported = true;
        std::fprintf(stderr,
                     "vavadadiz: ERROR: could not preserve outgoing overlay evidence; discarding stale epoch "
                     "(further losses are counted, not printed)\n");
    }
}

// Looks at whole pages, so an executed word anywhere in a touched page counts, even outside the
// byte range. end must be greater than 0, or end - 1 wraps.
bool range_has_executed(uint32_t first, uint32_t end) {
    for (uint32_t page = first >> 12; page <= (end - 1) >> 12; ++page) {
        const uint8_t* p = g_dirty_ram_exec_pc_bitmap + page * 128;
        for (int i = 0; i < 128; ++i)
            if (p[i]) return true;
    }
    return false;
}

void set_store_in_dir(const char* dir) {
    s_cap.config.store_path = std::string(dir ? dir : ".") + "/overlay_captures.json";
}

} // namespace

Config& config() { return s_cap.config; }

// The increment comes first, so numbering starts at 1. The counter is atomic because snapshots and
// direct writes may take numbers on different threads.
uint64_t next_sequence() { return ++s_cap.sequence; }

std::unique_ptr<Snapshot> snapshot_create(uint32_t first, uint32_t end) {
    auto snap = std::make_unique<Snapshot>();
    // The bitmaps cover an 8 MB window; only the part over RAM is ever read.
    const uint32_t bytes = g_psx_ram_size / 32 < kBitmapBytes ? g_psx_ram_size / 32 : kBitmapBytes;
    try {
        // Copying all of RAM here lets the transfer go ahead while the writer works. If memory
        // runs out during the copies the result is null, and overlay_capture_before_dma writes
        // directly instead.
        snap->ram.assign(g_psx_ram, g_psx_ram + g_psx_ram_size);
        snap->dispatch.assign(g_dirty_ram_dispatch_pc_bitmap, g_dirty_ram_dispatch_pc_bitmap + bytes);
        for (int i = 0; i < 3; ++i)
            snap->segments[i].assign(g_dirty_ram_dispatch_seg_bitmap[i], g_dirty_ram_dispatch_seg_bitmap[i] + bytes);
        snap->executed.assign(g_dirty_ram_exec_pc_bitmap, g_dirty_ram_exec_pc_bitmap + bytes);
        snap->page_words = page_word_count();
        snap->pages.assign(snap->page_words, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    executed_pages(snap->pages.data(), snap->page_words, snap->executed.data(), g_psx_ram_size, first, end, true);
    snap->overlay_floor = g_overlay_region_floor;
    // Numbered when taken, not when written: a snapshot that waits or is retried still ranks
    // before evidence captured after it.
    snap->seq = next_sequence();
    return snap;
}

uint64_t snapshot_write(Snapshot& snap, const char* reason) {
    // The formatting and base64 work happens here, so for queued snapshots its cost falls on the
    // writer thread.
    const std::string text = store_text(snapshot_view(snap));
    snap.fingerprint = write_and_commit(s_cap.config.store_path, text, snap.seq, reason);
    return snap.fingerprint;
}

void clear_evidence(uint32_t first, uint32_t end) {
    if (end > g_psx_ram_size) end = g_psx_ram_size;
    if (first >= end) return;
    // Whole pages are cleared even when the range covers part of them: [0x10800, 0x11004) clears
    // pages 16 and 17, bitmap bytes 2048 to 2303.
    for (uint32_t page = first >> 12; page <= (end - 1) >> 12; ++page) {
        const size_t at = page * 128;
        std::memset(g_dirty_ram_exec_pc_bitmap + at, 0, 128);
        std::memset(g_dirty_ram_dispatch_pc_bitmap + at, 0, 128);
        for (auto& plane : g_dirty_ram_dispatch_seg_bitmap) std::memset(plane + at, 0, 128);
        // This bitmap has one bit per page in bytes, unlike the 32-bit words of a snapshot's
        // pages: page 17 is bit 1 of byte 2.
        g_dirty_ram_exec_page_bitmap[page >> 3] &= (uint8_t) ~(1u << (page & 7));
    }
}

bool preserve_enqueue(std::unique_ptr<Snapshot>& snap) {
    if (!start_preserve_writer()) return false;
    PreserveQueue& q = s_cap.queue;
    std::lock_guard<std::mutex> g(q.lock);
    try {
        // If the queue cannot grow, the exception comes before the pointer is moved, so the caller
        // still owns the snapshot.
        q.items.push_back(std::move(snap));
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++q.queued;
    ++q.held_now;
    if (q.held_now > q.most_at_once) q.most_at_once = q.held_now;
    q.wake.notify_one();
    return true;
}

} // namespace psx::capture

using namespace psx::capture;

extern "C" {

int overlay_capture_set_path(const char* path) {
    // A path that is too long is refused before anything changes, so the previous store path stays
    // in force.
    if (path && std::strlen(path) >= 768) {
        std::fprintf(stderr, "vavadadiz: overlay capture path is too long (%zu bytes)\n", std::strlen(path));
        return 0;
    }
    s_cap.config.store_path = (path && *path) ? path : "overlay_captures.json";
    // What writers of this store that were killed mid-write left beside it, in either
    // naming the store's writers have used.
    const std::filesystem::path store(s_cap.config.store_path);
    psx::TemporarySweep sweep;
    // A bare file name has no parent path, so the working directory is swept.
    psx::remove_dead_writers_temporaries(store.has_parent_path() ? store.parent_path() : ".", store.filename().string(),
                                         sweep, psx::TemporaryForms::current_and_older);
    if (sweep.files)
        std::printf("vavadadiz: removed the temporary files of runs that ended early beside %s (%s freed)\n",
                    s_cap.config.store_path.c_str(), psx::temporary_sweep_text(sweep).c_str());
    return 1;
}

void overlay_capture_init(const char* dir) { set_store_in_dir(dir); }
void overlay_capture_set_out_dir(const char* dir) { set_store_in_dir(dir); }
void overlay_capture_set_enabled(int enabled) { s_cap.config.enabled = enabled != 0; }
// The pointer belongs to the configuration string and is good until the store path is next changed
// or reset.
const char* overlay_capture_path(void) { return s_cap.config.store_path.c_str(); }

void overlay_capture_configure_history(int enabled, const char* immutable_dir, const char* game_id) {
    // The store path in force at this call is the one handed on, so set the path first.
    configure_history(enabled != 0, immutable_dir, game_id, s_cap.config.store_path);
}

void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t* bytes) {
    if (length == 0 || !s_cap.config.enabled) return;
    // Loads before the game has started are not recorded. Once seen, the start is remembered and
    // not asked for again.
    if (!s_cap.config.game_started) {
        if (!fntrace_is_game_started()) return;
        s_cap.config.game_started = true;
    }
    const uint64_t t0 = psx::codegen_debug_seams.host_span_begin();
    for (Load& e : s_cap.loads) {
        if (e.address != address) continue;
        // Reloading the same bytes is common enough to end here: nothing is stored and the
        // loader's cache is not checked again.
        if (e.bytes.size() == length && std::memcmp(e.bytes.data(), bytes, length) == 0) {
            psx::codegen_debug_seams.host_span_end(kSpanLoadNote, t0, address);
            return;
        }
        try {
            // The copy is finished before the swap, so running out of memory keeps the old bytes
            // and not a half-filled entry.
            std::vector<uint8_t> copy(bytes, bytes + length);
            e.bytes.swap(copy);
        } catch (const std::bad_alloc&) {
            psx::codegen_debug_seams.host_span_end(kSpanLoadNote, t0, address);
            return;
        }
        e.flag = 0;
        overlay_loader_check_cache(address, length);
        psx::codegen_debug_seams.host_span_end(kSpanLoadNote, t0, address);
        return;
    }
    if (s_cap.loads.size() < kMaxLoads) {
        try {
            Load e;
            e.address = address;
            e.bytes.assign(bytes, bytes + length);
            s_cap.loads.push_back(std::move(e));
        } catch (const std::bad_alloc&) {
            psx::codegen_debug_seams.host_span_end(kSpanLoadNote, t0, address);
            return;
        }
        overlay_loader_check_cache(address, length);
    }
    psx::codegen_debug_seams.host_span_end(kSpanLoadNote, t0, address);
}

// Must run while RAM still holds the old code, since both the snapshot and the direct write read
// it from there.
void overlay_capture_before_dma(uint32_t address, uint32_t length) {
    if (length == 0 || !s_cap.config.enabled || !s_cap.config.game_started) return;
    const uint64_t t0 = psx::codegen_debug_seams.host_span_begin();
    // Removes the segment bits, so 0x80010800 becomes offset 0x10800.
    const uint32_t a = address & g_psx_ram_mask & 0x7FFFFFu;
    if (a >= g_psx_ram_size) {
        psx::codegen_debug_seams.host_span_end(kSpanPreserve, t0, a);
        return;
    }
    // The start is rounded down to its page, but the end stays exact. A load of 0x1000 bytes at
    // 0x10800 gives [0x10000, 0x11800), which touches pages 16 and 17; the widened snapshot also
    // looks at 15 and 18.
    const uint32_t first = a & 0x7FF000u;
    // Added in 64 bits so that a huge length cannot wrap past the clamp to RAM size.
    const uint64_t want = (uint64_t)a + length;
    const uint32_t end = want < g_psx_ram_size ? (uint32_t)want : g_psx_ram_size;
    if (!range_has_executed(first, end)) {
        psx::codegen_debug_seams.host_span_end(kSpanPreserve, t0, a);
        return;
    }
    PreserveQueue& q = s_cap.queue;
    bool at_cap;
    {
        std::lock_guard<std::mutex> g(q.lock);
        at_cap = q.held_now > kQueueCap - 1;
    }
    if (at_cap) {
        // At 64 held snapshots the emulator thread pays for the write itself instead of waiting
        // for room. The queue lock is free during it, so the writer can go on.
        const bool ok = overlay_capture_write_current("preserve-sync-fallback", first, end, 1) != 0;
        std::lock_guard<std::mutex> g(q.lock);
        if (ok)
            ++q.committed_at_cap;
        else
            ++q.commit_at_cap_failed;
        if (!ok) {
            ++q.dropped;
            if (!q.drop_reported) {
                q.drop_reported = true;
                std::fprintf(stderr,
                             "vavadadiz: ERROR: could not preserve outgoing overlay evidence; discarding "
                             "stale epoch (further losses are counted, not printed)\n");
            }
        }
    } else {
        std::unique_ptr<Snapshot> snap = snapshot_create(first, end);
        if (!snap || !preserve_enqueue(snap)) {
            if (!overlay_capture_write_current("preserve-sync-fallback", first, end, 1)) count_drop();
        }
    }
    // Done even when the evidence could not be saved: bits left behind would describe the old code
    // but be paired with the bytes about to arrive.
    clear_evidence(first, end);
    psx::codegen_debug_seams.host_span_end(kSpanPreserve, t0, a);
}

// Reads live RAM and bitmaps without copying or locking them, so they must not change until it
// returns. Before the game has started it writes nothing and returns 0.
uint64_t overlay_capture_write_current(const char* reason, uint32_t first, uint32_t end, int widen) {
    if (!s_cap.config.game_started) return 0;
    const uint32_t words = page_word_count();
    std::vector<uint32_t> pages(words);
    executed_pages(pages.data(), words, g_dirty_ram_exec_pc_bitmap, g_psx_ram_size, first, end, widen != 0);
    EvidenceView ev;
    ev.ram = g_psx_ram;
    ev.ram_size = g_psx_ram_size;
    ev.executed = g_dirty_ram_exec_pc_bitmap;
    ev.dispatch = g_dirty_ram_dispatch_pc_bitmap;
    for (int i = 0; i < 3; ++i) ev.segments[i] = g_dirty_ram_dispatch_seg_bitmap[i];
    ev.pages = pages.data();
    ev.page_words = words;
    ev.overlay_floor = g_overlay_region_floor;
    return write_and_commit(s_cap.config.store_path, store_text(ev), next_sequence(), reason);
}

// No widening, as the range already covers every page.
void overlay_capture_write_json(void) { overlay_capture_write_current("shutdown-or-manual", 0, g_psx_ram_size, 0); }

uint32_t overlay_capture_count(void) { return (uint32_t)s_cap.loads.size(); }

uint32_t overlay_capture_get_region_crc(uint32_t address, uint32_t size) {
    std::vector<uint8_t> buf;
    try {
        // Bytes that no recorded load covers count as zero in the checksum.
        buf.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Kept in 64 bits so that a region reaching the top of the address space does not wrap to a
    // small end.
    const uint64_t end = (uint64_t)address + size;
    for (const Load& e : s_cap.loads) {
        // Addresses are compared as overlay_capture_on_dma received them, segment bits included. A
        // load that starts before the region is left out even if it reaches into it.
        if (e.address < address || e.address >= end) continue;
        const uint64_t room = end - e.address;
        // Cuts a load off at the region's end: for region 0x10000 of size 0x1000, a load of 0x1000
        // bytes at 0x10800 supplies its first 0x800. Where loads overlap, the later list entry
        // wins.
        const size_t n = e.bytes.size() < room ? e.bytes.size() : (size_t)room;
        std::memcpy(buf.data() + (e.address - address), e.bytes.data(), n);
    }
    return crc32_compute(buf.data(), size);
}

int overlay_capture_queue_report_json(char* buffer, size_t size) {
    PreserveQueue& q = s_cap.queue;
    char text[512];
    int n;
    {
        std::lock_guard<std::mutex> g(q.lock);
        // Formatted under the lock so that the counters belong to one moment; the copy to the
        // caller needs no lock.
        n = std::snprintf(text, sizeof text,
                          "{\"cap\": %u, \"queued\": %u, \"held_now\": %u, \"most_at_once\": %u, \"committed_at_cap\": "
                          "%u, \"commit_at_cap_failed\": %u, \"writer_failed_attempts\": %u, \"dropped\": %u, "
                          "\"given_up_at_quit\": %u}",
                          kQueueCap, q.queued, q.held_now, q.most_at_once, q.committed_at_cap, q.commit_at_cap_failed,
                          q.writer_failed_attempts, q.dropped, q.given_up_at_quit);
    }
    if (!buffer || size == 0) return -1;
    // n leaves out the terminator, so a buffer of exactly n bytes is too small. The caller gets
    // the whole report or an empty string, not a cut one.
    if (n < 0 || (size_t)n >= size) {
        buffer[0] = '\0';
        return -1;
    }
    std::memcpy(buffer, text, (size_t)n + 1);
    return n;
}

} // extern "C"

namespace psx::capture {
// The preserve writer drains the queue before it quits.
void preserve_shutdown() {
    PreserveQueue& q = s_cap.queue;
    {
        std::lock_guard<std::mutex> g(q.lock);
        // Set under the lock so that the writer cannot miss it between testing its condition and
        // going to sleep.
        q.quit = true;
        q.wake.notify_all();
    }
    // Joined with the lock released, because the writer needs it to finish. A writer that was
    // never started is skipped.
    if (q.writer.joinable()) q.writer.join();
    std::lock_guard<std::mutex> g(q.lock);
    if (q.queued || q.committed_at_cap || q.dropped) {
        std::printf(
            "vavadadiz: overlay capture: %u outgoing snapshots queued (most at once %u, cap %u), %u committed "
            "on the emulation thread at the cap, %u dropped and %u given up at quit because the store could "
            "not be written\n",
            q.queued, q.most_at_once, kQueueCap, q.committed_at_cap, q.dropped, q.given_up_at_quit);
        std::fflush(stdout);
    }
}
} // namespace psx::capture

namespace psx {
// Does not interrupt a write already under way; it keeps the writer from taking the next snapshot.
void overlay_capture_hold_preserve_writer_for_tests(bool hold) {
    PreserveQueue& q = s_cap.queue;
    std::lock_guard<std::mutex> g(q.lock);
    q.held = hold;
    q.wake.notify_all();
}

void overlay_capture_reset_for_tests() {
    capture::autocapture_reset();
    PreserveQueue& q = s_cap.queue;
    {
        std::lock_guard<std::mutex> g(q.lock);
        q.quit = true;
        q.wake.notify_all();
    }
    // The writer drains the queue before it ends, so pending snapshots are still written. After
    // the join no writer shares the queue, and the fields below are reset without the lock.
    if (q.writer.joinable()) q.writer.join();
    q.items.clear();
    // Must be cleared, or the next writer would end as soon as it found the queue empty.
    q.quit = false;
    q.held = false;
    q.queued = q.held_now = q.most_at_once = q.committed_at_cap = q.commit_at_cap_failed = 0;
    q.writer_failed_attempts = q.dropped = q.given_up_at_quit = 0;
    q.drop_reported = q.give_up_reported = false;
    s_cap.loads.clear();
    // Also switches capture off and forgets that the game had started.
    s_cap.config = capture::Config{};
    capture::commit_reset_for_tests();
}
} // namespace psx
