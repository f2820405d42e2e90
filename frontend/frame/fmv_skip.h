// The automatic FMV skip: while a movie plays (the MDEC decodes new frames), the front end
// either presses START on pad 1 or, when the title names a table of end-of-movie totals,
// writes the current movie's end total so the game believes the movie is over.
#pragma once

#include <cstdint>

namespace psx::frontend {

// game.toml [video] fmv_skip_*; set by start-up.
struct FmvSkipConfig {
    uint32_t total_table = 0; // guest address of the 16-bit totals; 0 presses START instead
    uint32_t movie_id = 0;    // guest address of the current movie's id byte
    uint32_t end_total = 0;   // written as 16 bits
    bool no_xa = false;       // movies without XA audio are skipped too
    int32_t no_xa_hold = 4;   // frames a silent movie stays skipped after a decode, 4 to 3600
};
void set_fmv_skip_config(const FmvSkipConfig& config);
const FmvSkipConfig& fmv_skip_config();

// Frames an XA movie stays skipped after its last decoded frame (counting that frame).
inline constexpr int32_t kFmvSkipXaHold = 4;
// START pressed, every other button up (active low).
inline constexpr uint16_t kFmvSkipStartPad = 0xFFF7;

// One frame. `allowed` is false while the skip is switched off, in netplay and while the
// self-check re-simulates; the skip is then off for the frame. `decode_count` is the MDEC's
// running decode count and `xa` whether an XA stream plays. Returns whether the skip is on.
bool fmv_skip_step(bool allowed, uint32_t decode_count, bool xa);

void fmv_skip_reset(); // tests: state and configuration

} // namespace psx::frontend
