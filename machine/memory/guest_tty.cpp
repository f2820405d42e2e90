/*
 * Each guest character goes into a 64 KB ring and a line buffer, which is printed to stderr at a
 * newline or when full. The ring is indexed by a running total that is stored after the character,
 * so a snapshot that reads the total finds its newest characters already in place.
 */
#include "machine/memory/guest_tty.h"

#include <atomic>
#include <cstdio>

namespace {
constexpr size_t kRingSize = 65536;
// The line being assembled and the ring of what was written.
struct TtyState {
    char ring[kRingSize] = {};
    char line[257] = {};
    size_t line_len = 0;
    std::atomic<uint64_t> total{0}; // published to readers on other threads
};
TtyState s_tty;

void flush_line() {
    s_tty.line[s_tty.line_len] = '\0';
    std::fprintf(stderr, "tty: %s\n", s_tty.line);
    s_tty.line_len = 0;
}
} // namespace

extern "C" {

void psx_guest_tty_putchar(int ch) {
    uint64_t total = s_tty.total.load(std::memory_order_relaxed);
    s_tty.ring[total & (kRingSize - 1)] = (char)ch;
    s_tty.total.store(total + 1, std::memory_order_seq_cst);
    if (ch == '\n') {
        flush_line();
        return;
    }
    if (ch == '\r') return;
    // The buffer has 257 bytes, so 256 characters still leave room for the terminator.
    if (s_tty.line_len == 256) flush_line();
    s_tty.line[s_tty.line_len++] = (char)ch;
}

size_t psx_guest_tty_snapshot(char* buf, size_t max, uint64_t* out_total) {
    uint64_t total = s_tty.total.load(std::memory_order_acquire);
    if (out_total) *out_total = total;
    size_t n = max;
    if (total < n) n = (size_t)total;
    if (n > kRingSize) n = kRingSize;
    // With a total of 70000, n is 65536 and copying starts at ring index 4464, the oldest
    // character kept.
    if (buf)
        for (size_t i = 0; i < n; ++i) buf[i] = s_tty.ring[(total - n + i) & (kRingSize - 1)];
    return n;
}

void psx_guest_tty_reset(void) {
    s_tty.total.store(0, std::memory_order_seq_cst);
    s_tty.line_len = 0;
}

} // extern "C"
