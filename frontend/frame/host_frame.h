// The host side of every guest VBlank. The GPU calls sdl_vblank_present on the emulator
// thread from inside the guest run; start-up registers it once the window, the audio and
// the renderer exist.
#pragma once

#include <cstdint>

#include "frontend/input/pads/pad_ext.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
PSX_EXPORT void sdl_vblank_present(void);
PSX_END_DECLS

namespace psx::frontend {

// Status word bit: the frame ended without a present.
inline constexpr uint64_t kFrameSkipped = uint64_t{1} << 32;

struct FrameResult {
    uint64_t status = 0;   // low 32 bits: netplay was active when input was taken; kFrameSkipped
    int32_t pad_word = -1; // the route's forced pad word of the frame, negative for none
};

FrameResult sdl_vblank_present_body();

// What the GPU's VBlank callback slot takes; registers the host frame.
uint64_t host_frame_vblank_entry(uint64_t value);
void host_frame_register();

// The result of the last body run (tests, reports).
FrameResult host_frame_last_result();

// The neighbours the frame calls that tests stand in for. Each starts as the real one.
struct FrameNeighbours {
    int (*route_boundary)();
    int32_t (*route_release_override)();
    void (*sample_pad)(int32_t pad_word);
    void (*sample_headless_pad)(int32_t pad_word);
    // The wall-clock wait of one pacer interval on the shared frame pacer.
    void (*pacer_wait)(double interval_ms);
};
FrameNeighbours& frame_neighbours();

// Waits one pacer interval through the frame's pacer wait.
void host_pacer_wait(double interval_ms);

// The flags that decide whether live input reaches the game, for a pad word (0 or more: a
// route forces it).
PadInputContext host_input_context(int32_t override_pad, bool headless);

// Back to a process that has run no frame (tests): counters, latches, neighbours.
void host_frame_reset();

} // namespace psx::frontend
