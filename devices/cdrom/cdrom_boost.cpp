// The post-load boost: a loaded state may carry a long wait the drive recorded (a
// ReadTOC's 30 million cycles, a slow seek). For a while after the load every
// outstanding delay is cut to a few thousand cycles so the game does not sit it out.
#include <cstdio>

#include "devices/cdrom/cdrom_debug.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_switches.h"

namespace psx::cdrom {
namespace {

constexpr int32_t kBoostVblanks = 180;
constexpr int32_t kDelayCap = 4096;

int32_t s_vblanks_left = 0;

int64_t left(uint64_t cycle) { return (int64_t)cycle - (int64_t)now(); }

} // namespace
} // namespace psx::cdrom

using namespace psx::cdrom;

extern "C" {

void cdrom_apply_savestate_delay_caps(int log) {
    Drive& d = g_drive;
    const uint64_t cap = now() + kDelayCap;
    if (d.second.pending && d.second.due > cap) {
        if (log)
            std::fprintf(stderr, "cdrom: savestate clamped pending cmd=0x%02X delay %d -> %d\n", d.second.command,
                         (int)left(d.second.due), kDelayCap);
        d.second.due = cap;
    }
    if (d.read.reading && !d.xa.active && d.read.delay > kDelayCap) {
        if (log) std::fprintf(stderr, "cdrom: savestate clamped read_delay %d -> %d\n", d.read.delay, kDelayCap);
        d.read.delay = kDelayCap;
        d.read.deadline = cap;
    }
    if (d.irq.cycle > cap) d.irq.cycle = cap;
    // The service deadline may lie beyond the new events.
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
}

void cdrom_accelerate_after_savestate(void) {
    s_vblanks_left = kBoostVblanks;
    const bool probe = psx::switches::kPostLoadProbe.get();
    cdrom_apply_savestate_delay_caps(probe);
    if (probe)
        std::fprintf(stderr, "cdrom: savestate boost armed for %d vblanks (delay cap %d)\n", kBoostVblanks, kDelayCap);
}

void cdrom_savestate_boost_vblank(void) {
    if (s_vblanks_left <= 0) return;
    cdrom_apply_savestate_delay_caps(0);
    --s_vblanks_left;
}

int cdrom_savestate_cd_wait_active(void) {
    if (s_vblanks_left <= 0) return 0;
    const Drive& d = g_drive;
    return (d.second.pending && d.second.due > now()) || (d.read.reading && !d.xa.active);
}

int32_t cdrom_savestate_boost_vblanks_remaining(void) { return s_vblanks_left; }

} // extern "C"
