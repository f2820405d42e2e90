#include "machine/memory/guest_tty.h"

#include <atomic>
#include <cstdio>

namespace {
constexpr size_t kRingSize = 65536;
char s_ring[kRingSize];
std::atomic<uint64_t> s_total{0};
char s_line[257];
size_t s_line_len = 0;

void flush_line() {
    s_line[s_line_len] = '\0';
    std::fprintf(stderr, "tty: %s\n", s_line);
    s_line_len = 0;
}
} // namespace

extern "C" {

void psx_guest_tty_putchar(int ch) {
    uint64_t total = s_total.load(std::memory_order_relaxed);
    s_ring[total & (kRingSize - 1)] = (char)ch;
    s_total.store(total + 1, std::memory_order_seq_cst);
    if (ch == '\n') {
        flush_line();
        return;
    }
    if (ch == '\r') return;
    if (s_line_len == 256) flush_line();
    s_line[s_line_len++] = (char)ch;
}

size_t psx_guest_tty_snapshot(char* buf, size_t max, uint64_t* out_total) {
    uint64_t total = s_total.load(std::memory_order_acquire);
    if (out_total) *out_total = total;
    size_t n = max;
    if (total < n) n = (size_t)total;
    if (n > kRingSize) n = kRingSize;
    if (buf)
        for (size_t i = 0; i < n; ++i) buf[i] = s_ring[(total - n + i) & (kRingSize - 1)];
    return n;
}

void psx_guest_tty_reset(void) {
    s_total.store(0, std::memory_order_seq_cst);
    s_line_len = 0;
}

} // extern "C"
