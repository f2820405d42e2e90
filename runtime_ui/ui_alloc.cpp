/*
 * Wraps calloc and free with two process-wide atomics: a countdown that makes allocations fail on
 * request, and a tally of blocks outstanding. An allocation consults the countdown first; only one
 * that yields a block raises the tally, which release lowers again.
 */
#include "runtime_ui/ui_alloc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace psx::runtime_ui {
namespace {
std::atomic<long> g_fail_after{-1};
std::atomic<long> g_live{0};

bool allocation_allowed() {
    long left = g_fail_after.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0) return false;
        // A failed exchange reloads left, so the zero test runs again and two threads cannot both
        // spend the last success.
        if (g_fail_after.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return true;
    }
    return true;
}
} // namespace

void* alloc_zeroed(size_t count, size_t size) {
    if (count == 0 || size == 0) count = size = 1;
    if (!allocation_allowed()) return nullptr;
    void* block = std::calloc(count, size);
    if (block) g_live.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void release(void* block) {
    if (!block) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

char* copy_text(const char* text, size_t length) {
    // Here length + 1 would wrap to 0, which alloc_zeroed turns into a one-byte block.
    if (length == (size_t)-1) return nullptr;
    auto* copy = static_cast<char*>(alloc_zeroed(length + 1, 1));
    if (copy && length) std::memcpy(copy, text, length);
    return copy;
}

void fail_allocations_after(long successes) { g_fail_after.store(successes < 0 ? -1 : successes); }

long live_allocations() { return g_live.load(std::memory_order_relaxed); }

} // namespace psx::runtime_ui
