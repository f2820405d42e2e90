/* The debug side of pad input: what a client forces onto the two pad ports, the route of
 * button steps it appends or a route file preloaded at power-on, and the getters that
 * pad-sampling code outside the runtime (compiled game libraries, plugins) calls once per
 * pad sample. Button words are active low: 0xFFFF presses nothing. Emulator thread only. */
#ifndef VDZ_DEBUG_INPUT_OVERRIDES_H
#define VDZ_DEBUG_INPUT_OVERRIDES_H

#include <stdint.h>

#include "machine/exported.h"
#include "savestate/routes/input_route_format.h"

PSX_BEGIN_DECLS

/* This sample's port-1 (port-2) word, or 0xFFFFFFFF when nothing is forced. */
PSX_EXPORT uint32_t debug_server_get_input_override(void);
PSX_EXPORT uint32_t debug_server_get_input_override_port2(void);
/* 1 and the four axis bytes (lx in the low byte) while the axis override holds. */
PSX_EXPORT int debug_server_get_axis_override(uint32_t* out);
PSX_EXPORT int debug_server_get_trigger_override(int* lt, int* rt);
PSX_EXPORT int debug_server_get_pad_type_override(void);
/* -1 automatic, 0 disconnected, 1 connected; -1 for a port index other than 0 or 1. */
PSX_EXPORT int debug_server_get_pad_connected_override(uint32_t port);
/* 1 and the host layer's values (each pointer may be null) while it is on. */
PSX_EXPORT int debug_server_get_host_pad(uint16_t* buttons, uint32_t* axes, uint8_t* lt, uint8_t* rt);
/* 1 and the port-2 word of a preloaded two-pad route. */
PSX_EXPORT int debug_server_route_port2(uint16_t* out);
/* Puts a DualShock route sample on port 1; 0 without a preloaded DualShock route. */
PSX_EXPORT int debug_server_apply_dualshock_input(uint16_t buttons);
/* Loads a route file before the first frame; 1 on success. A refused file is named on
 * standard error and leaves no route. */
PSX_EXPORT int debug_server_preload_input_route(const char* path);
/* Moves a running preloaded one-pad route to a frame; 1 on success. */
PSX_EXPORT int debug_server_seek_input_route(uint32_t frame);
/* Frames of the preloaded route delivered so far. */
PSX_EXPORT uint64_t debug_server_input_route_consumed(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {

inline constexpr uint32_t kRouteStepRoom = 131072;
inline constexpr uint32_t kDebugRouteAppendLimit = 4096;

// The override store; reset values are the members' initialisers.
struct InputOverrides {
    int32_t buttons = -1; // port 1; negative: none
    int32_t hold = 0;     // samples left; 0: held until changed
    uint8_t axes[4] = {0x80, 0x80, 0x80, 0x80};
    int32_t axes_active = 0;
    bool triggers_active = false;
    uint8_t lt = 0, rt = 0;
    int32_t pad_type = -1;
    int32_t connected[2] = {-1, -1};
    int32_t buttons_p2 = -1;
    int32_t hold_p2 = 0;
    bool host_layer = false;
    uint16_t host_buttons = 0xFFFF;
    uint8_t host_axes[4] = {0x80, 0x80, 0x80, 0x80};
    uint8_t host_lt = 0, host_rt = 0;
};

// Where the route stands; the steps live in the arrays below.
struct InputRoute {
    uint32_t steps = 0;
    bool active = false;
    uint32_t index = 0;
    uint32_t remaining = 0;
    uint32_t consumed = 0;
    int port = 1;
    bool waiting_for_load = false;
    uint64_t start_frame = 0;
    bool preloaded = false, two_pad = false, dualshock = false, update_mode = false, owed = false;
    uint16_t port2_word = 0xFFFF;
    uint8_t ds_axes[4] = {0x80, 0x80, 0x80, 0x80};
    uint8_t ds_analog = 0;
};

InputOverrides& input_overrides_mut();
const InputOverrides& input_overrides();
InputRoute& input_route();
InputRouteStep* input_route_steps();          // kRouteStepRoom
uint16_t* input_route_port2_words();          // kRouteStepRoom
InputRouteDualShockStep* dualshock_route_steps(); // kRouteStepRoom
// Counts one frame off the current step of the digital or DualShock route.
void route_count_frame();
// The cold-boot override: pad type, nothing pressed for good, sticks centred.
void input_overrides_cold_boot(int pad_type);
// A save state was loaded: a route waiting for it starts from its first step.
void input_route_note_state_loaded();
// Store and route back to their reset values (tests; the preload's once-only rule too).
void input_overrides_reset();
// One axis byte as the DualShock route hands it to the pad.
uint8_t dualshock_axis_byte(uint8_t v, bool octoshock_byte);

} // namespace psx::debug
#endif

#endif
