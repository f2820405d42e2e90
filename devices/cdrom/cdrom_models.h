// The drive's timing and quirk models, chosen at each reset by the PSX_CD_ model
// variables. Each non-default value makes the drive reproduce one outside core's
// behaviour; the reference clock replays that core's jitter from a recorded tape.
#pragma once

#include <cstdint>

#include "devices/cdrom/cdrom_clock_tape.h"

namespace psx::cdrom {

struct Models {
    bool firmware = false;      // Test 0x20's version reply
    bool cold_status = false;   // reset status 0x12, GetStat variant
    bool toc_seek = false;      // ReadTOC seeks to the start of the disc
    bool explicit_seek = false; // SeekL/SeekP cost by distance
    bool pipeline = false;      // read start through the reference pipeline
    bool clock = false;         // a tape is loaded
    bool drive = false;         // head tracking, reset sequence
    bool cdda = false;          // reference CD audio
    bool jitter_first = false;  // Init draws the seek jitter before the reset floor
    bool xa_eof = false;
    bool dma = false; // the reference core's data FIFO
    bool os262 = false, os242 = false, os27 = false;
    bool tray = false; // reference tray notices (only beside "octoshock-2.7")

    // The flags word the state section carries (bit i for each model, in this order).
    uint32_t flags() const {
        const bool bits[] = {firmware,     cold_status, toc_seek, explicit_seek, pipeline, clock, drive, cdda,
                             jitter_first, xa_eof,      dma,      os262,         os242,    os27,  tray};
        uint32_t f = 0;
        for (int i = 0; i < (int)(sizeof bits / sizeof bits[0]); ++i)
            if (bits[i]) f |= 1u << i;
        return f;
    }
    // Any of the models that change read starts, pauses and the read's first response.
    bool reference_read() const { return clock || pipeline || explicit_seek || toc_seek; }
    // A drive model whose spin-up follows a lid close.
    bool spins_up() const { return os262 || os242 || os27; }
};

// Reads and checks every model variable and loads the tape (and its extension) into
// tape; a bad or inconsistent value prints its line on standard error and ends the
// process with status 2.
Models select_models_at_reset(CdClockTape& tape);

// Ends the process with status 2 after line on standard error: the reference models
// refuse to run outside the behaviour they reproduce.
[[noreturn]] void refuse_unqualified(const char* line);

} // namespace psx::cdrom
