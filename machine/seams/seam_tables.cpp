// The machine's seam tables with their idle answers, and the flags the layers above raise
// for the machine to read: both live here so the machine links without those layers.
#include "machine/seams/netplay.h"
#include "machine/seams/savestate.h"

extern "C" {
volatile int g_psx_savestate_pending = 0;
}

namespace psx {
namespace {
void no_poll(CPUState*, uint32_t) {}
int off() { return 0; }
void no_capture(CPUState*) {}
uint32_t no_mismatch(const uint8_t*, uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t*,
                     uint32_t, uint32_t*) {
    return 0;
}
int no_return_capture(CPUState*, uint32_t, uint32_t, uint64_t) { return 0; }
void no_window(CPUState*, uint32_t, uint64_t) {}
uint64_t no_terminal_frame() { return 0; }
int no_recovery(CPUState*, uint32_t*) { return 0; }
} // namespace

constinit SavestateSeams savestate_seams = {
    no_poll, no_poll, off, no_poll, no_capture, no_mismatch, no_return_capture, no_window, no_terminal_frame,
};
constinit NetplaySeams netplay_seams = {off, no_poll, no_recovery};
} // namespace psx
