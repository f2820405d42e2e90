// The reference layer: the clock tape's draws, the command start timing and the
// acknowledgement hold, the read head of the reference drive, its reset sequence, and
// the reference forms of the commands whose timing differs.
#pragma once

#include <cstdint>

#include "devices/cdrom/cdrom_clock_tape.h"

namespace psx::cdrom {

// The tape loaded at the last reset (empty without the reference clock).
extern CdClockTape g_tape;

// Draws from the tape: the next word whose masked value is within the draw's bound. An
// exhausted tape ends the process with status 2.
int32_t draw_command_jitter();
int32_t draw_seek_jitter();
int32_t draw_pause_jitter();
int32_t draw_reset_floor();

// The head model: brought up to the current cycle, stopped, and the explicit-seek step
// that runs before every command and second response.
void head_update();
void head_stop();
void complete_explicit_seek_step();
// The head's position where the drive model tracks it, else -1.
int32_t tracked_head();

// The reset sequence of a reference Init, run by the device step.
void reference_reset_step();

// Reference forms of the commands.
void reference_init();
int32_t source_pause_complete_delay_cycles();
int32_t explicit_seek_delay_cycles(uint8_t command);
int32_t toc_seek_delay_cycles();
void complete_seek_with_drive(uint8_t command);

// The reference CD audio model.
void reference_play();
void source_cdda_clear();
void source_cdda_step(uint32_t elapsed);
void source_cdda_present();
bool source_cdda_scan_q(int32_t from, int count, bool backwards);

} // namespace psx::cdrom
