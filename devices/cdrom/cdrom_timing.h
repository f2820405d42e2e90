// How long the drive takes, in guest cycles (33868800 a second): natural drive times
// scaled by the host's speed setting, and the seek, pause and motor costs.
#pragma once

#include <cstdint>

namespace psx::cdrom {

constexpr int32_t kSingleSpeedSector = 451584; // one sector at 75 sectors a second
constexpr int32_t kDoubleSpeedSector = 225792;
constexpr int32_t kInstantFrame = 564480; // the instant rate counts sectors per this many cycles
constexpr int32_t kShortestDelay = 500;
constexpr int32_t kMotorDelay = 30000;
constexpr int32_t kInitDelay = 131072;
constexpr int32_t kGetIdDelay = 33868;
constexpr int32_t kReadTocDelay = 30000000;
constexpr int32_t kFarSeekDelay = 1806336;
constexpr int32_t kNearSeekDelay = 2048;
constexpr int32_t kFirstResponseDelay = 5000; // INT2, INT3, INT4, INT5 reach the controller after this
constexpr int32_t kTickCycles = 33868;
constexpr int32_t kAckHold = 2000; // reference clock: no interrupt this soon after an acknowledgement
constexpr int64_t kCommandStart = 12315;
constexpr int64_t kParameterCycles = 1815;
constexpr int64_t kCommandIssue = 8500;

// The speed rule for a natural delay: kept during an XA stream, else scaled by the
// divisor (0: instant rate, -1: fastest), never below 500.
int32_t speed_scaled(int64_t natural);
// One sector at the mode's speed, unscaled.
int32_t natural_sector_cycles();
// One sector at the current settings.
int32_t sector_delay_cycles();
// What a seek's cost depends on besides its distance.
struct SeekState {
    bool motor = false, paused = false, double_speed = false, drive_model = false;
    bool toc = false; // ReadTOC: an idle spinning drive pays the pause cost
    bool idle = false;
};
SeekState current_seek_state();
int32_t seek_cost(int64_t distance, const SeekState& s);
// Cost of a seek over distance sectors from the current drive state (motor, pause, speed).
int32_t seek_cost_cycles(int64_t distance);
constexpr int64_t kDelayLimit = 2147483647;
// The reference pause formula: the head's way back from lba.
int64_t pause_formula(int64_t lba, bool double_speed);
// Seek cost of a read start: 0 unless a Setloc is pending.
int32_t implicit_read_seek_cycles();
// Delay of Pause's second response.
int32_t pause_complete_delay_cycles();
// MotorOn's and Stop's second responses.
int32_t motor_delay_cycles();
// SeekL's and SeekP's second responses: far or near Setloc.
int32_t seek_delay_cycles();

} // namespace psx::cdrom
