// The default timing layer: the host's speed settings, the speed rule, seek, pause and
// motor costs, and the device-event pair the machine's device service calls.
#include "devices/cdrom/cdrom_timing.h"

#include <algorithm>
#include <cstdlib>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_diagnostics.h"
#include "machine/dma/dma.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_reference.h"

namespace psx::cdrom {
namespace {

constexpr int64_t kMotorSpinUp = 33868800;     // a seek with the motor off spins it up first
constexpr int64_t kLongSeek = 10160640;        // 2250 sectors or more
constexpr int64_t kPausedSeekSingle = 2475904; // leaving a pause
constexpr int64_t kPausedSeekDouble = 1237952;
constexpr int64_t kDriveShortSeekSingle = 1806336; // the reference drive's 3 to 11 sector hop
constexpr int64_t kDriveShortSeekDouble = 903168;
constexpr uint32_t kNoEvent = 0xFFFFFFFFu;

bool double_speed() { return g_drive.mode & kModeDoubleSpeed; }

int32_t limited(int64_t v) { return (int32_t)std::clamp<int64_t>(v, 0, kDelayLimit); }

// P(lba) of the default pause: the head's way back from lba, longer at single speed.
int32_t pause_cost(int32_t lba) {
    const int64_t p = (int64_t)std::max(0, lba) * 42596 / 4500 + 1124584;
    return limited(double_speed() ? p : 2 * p);
}

int32_t position_lba() { return msf_to_lba(g_drive.position); }

void distance_to(uint32_t& d, uint64_t cycle) {
    const uint64_t t = now();
    const uint64_t left = cycle > t ? cycle - t : 0;
    if (left < d) d = (uint32_t)std::min<uint64_t>(left, kNoEvent - 1);
}

} // namespace

int32_t speed_scaled(int64_t natural) {
    const Drive& d = g_drive;
    int64_t v;
    if (d.xa.active)
        v = natural;
    else if (d.speed.divisor == 0)
        v = kInstantFrame / d.speed.instant_rate;
    else if (d.speed.divisor < 0) // -1, and any other negative, is the fastest rate
        v = kShortestDelay;
    else
        v = natural / d.speed.divisor;
    return v < kShortestDelay + 1 ? kShortestDelay : limited(v);
}

int32_t natural_sector_cycles() { return double_speed() ? kDoubleSpeedSector : kSingleSpeedSector; }

int32_t sector_delay_cycles() {
    const int32_t natural = natural_sector_cycles();
    if (g_drive.xa.active || (g_drive.mode & (kModeXaFilter | kModeXaAdpcm))) return natural;
    return speed_scaled(natural);
}

SeekState current_seek_state() {
    const Drive& d = g_drive;
    SeekState s;
    s.motor = d.status & kStatMotor;
    s.paused = d.paused;
    s.double_speed = double_speed();
    s.drive_model = d.models.drive;
    return s;
}

int32_t seek_cost(int64_t distance, const SeekState& s) {
    const int64_t n = std::llabs(distance);
    int64_t cost = std::max<int64_t>(20000, n * 1568 / 15);
    if (!s.motor) cost += kMotorSpinUp;
    if (n >= 2250)
        cost += kLongSeek;
    else if (s.paused || (s.toc && s.idle))
        cost += s.double_speed ? kPausedSeekDouble : kPausedSeekSingle;
    else if (!s.toc && s.drive_model && n >= 3 && n <= 11)
        cost += s.double_speed ? kDriveShortSeekDouble : kDriveShortSeekSingle;
    return limited(cost);
}

int32_t seek_cost_cycles(int64_t distance) { return seek_cost(distance, current_seek_state()); }

int64_t pause_formula(int64_t lba, bool double_speed) {
    const int64_t p = lba * 42596 / 4500 + 1124584;
    return std::min(double_speed ? p : 2 * p, kDelayLimit);
}

int32_t implicit_read_seek_cycles() {
    const Drive& d = g_drive;
    if (!d.setloc_pending) return 0;
    const int32_t origin = (d.status & kStatMotor) ? std::max(0, position_lba()) : 0;
    const int32_t cost = seek_cost_cycles((int64_t)d.setloc_lba - origin);
    return d.xa.active ? cost : speed_scaled(cost);
}

int32_t pause_complete_delay_cycles() {
    const Drive& d = g_drive;
    if (d.read.reading) return pause_cost(position_lba());
    if (d.status & (kStatReading | kStatPlaying)) return pause_cost(d.delivered_lba);
    return kFirstResponseDelay;
}

int32_t motor_delay_cycles() { return g_drive.xa.active ? kMotorDelay : speed_scaled(kMotorDelay); }

int32_t seek_delay_cycles() {
    const int32_t natural = g_drive.far_setloc ? kFarSeekDelay : kNearSeekDelay;
    return g_drive.xa.active ? natural : speed_scaled(natural);
}

} // namespace psx::cdrom

using namespace psx::cdrom;

extern "C" {

void cdrom_set_speed(int32_t divisor) { g_drive.speed.divisor = divisor; }
int32_t cdrom_get_speed(void) { return g_drive.speed.divisor; }
void cdrom_set_game_speed(int32_t divisor) { g_drive.speed.game_divisor = divisor; }
int32_t cdrom_get_game_speed(void) { return g_drive.speed.game_divisor; }
void cdrom_set_instant_rate(int32_t rate) { g_drive.speed.instant_rate = std::clamp(rate, 1, 4096); }
int32_t cdrom_get_instant_rate(void) { return g_drive.speed.instant_rate; }
void cdrom_notify_game_started(void) {
    g_drive.speed.divisor = g_drive.speed.game_divisor;
    psx_devices_note_change(); // called from the running game's code, not a register
}

uint32_t cdrom_cycles_to_irq(uint32_t irq_mask) {
    if (!(irq_mask & (1u << kIrqLine))) return kNoEvent;
    const Drive& d = g_drive;
    uint32_t dist = kNoEvent;
    // A set flag not yet raised: at its presentation cycle, or when a running exception
    // handler stops holding it back.
    if (d.flag && (d.enable & d.flag & 7) && !d.irq.presented) {
        const bool held = d.exception_probe && now() >= d.irq.cycle && d.exception_probe();
        distance_to(dist, held ? d.irq.cycle + 564480 : d.irq.cycle);
    }
    const bool clock = d.models.clock;
    const uint64_t hold = clock ? d.ref.ack_hold : 0;
    // A due second response waits for the flag register to clear, which only a port
    // write does.
    if (d.second.pending && (d.second.due > now() || !d.flag)) distance_to(dist, std::max(d.second.due, hold));
    if (d.data_ready.delivery_cycle) distance_to(dist, d.data_ready.delivery_cycle);
    const bool route_waits = warm_route_rate() && (d.data_ready.pending || (d.flag && !dma_cdrom_transfer_active()));
    if (d.read.reading && d.read.delay > 0 && !route_waits) distance_to(dist, now() + (uint64_t)d.read.delay);
    if (d.cdda.playing) distance_to(dist, now() + (uint64_t)(d.cdda.countdown > 0 ? d.cdda.countdown : 0));
    if (d.models.cdda && d.scdda.irq && !d.flag) distance_to(dist, hold);
    if (clock && d.queue.busy && !d.flag) distance_to(dist, std::max(hold, d.ref.start_cycle));
    if (d.ref.reset_end) distance_to(dist, d.ref.reset_end);
    if (d.lid_open && !d.tray.irq_pending && d.tray.deadline >= 0) distance_to(dist, (uint64_t)d.tray.deadline);
    if (!d.lid_open && d.tray.deadline > 0) distance_to(dist, (uint64_t)d.tray.deadline); // spin-up
    if (d.tray.irq_pending && !d.flag) distance_to(dist, d.models.tray ? hold : now());
    if (d.tray.notice) distance_to(dist, now());
    return dist;
}

// Each call is left out when its own first test would return at once: the drive steps at
// every device service, mostly with nothing to do.
void cdrom_advance(uint32_t cycles) {
    Drive& d = g_drive;
    if (d.tray.notice) process_source_lid_notice();
    if (lid_state_pending()) process_lid_state();
    if (interrupt_to_present()) present_interrupt();
    if (reference_reset_running()) reference_reset_step();
    if (d.scdda.irq) source_cdda_present();
    if (second_response_due()) second_response_step();
    if (!d.models.clock && !d.flag && d.queue.busy) release_queued_command();
    if (data_ready_waiting()) deliver_pending_data_ready();
    if (d.read.reading) read_stream_step(cycles);
    if (d.cdda.playing) cdda_step(cycles);
    if (d.cdda.playing) source_cdda_step(cycles);
    if (data_end_waiting()) deliver_data_end_interrupts();
    if (lid_state_pending()) process_lid_state();
    if (d.models.clock) reference_queue_step();
    if (interrupt_to_present()) present_interrupt();
}

void cdrom_tick(void) { cdrom_advance(kTickCycles); }

} // extern "C"
