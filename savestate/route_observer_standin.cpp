// Stand-in for the route capture observer: no observation can start, so the route session
// refuses a capture directory ("the capture directory or interval is not valid") and no
// sample is ever reported. The capture observer replaces this file as a whole.
#include <cstdint>

#include "savestate/route_observer.h"

extern "C" {

int input_route_observer_init(uint32_t) { return 0; }
int input_route_observer_dualshock_init(uint32_t) { return 0; }
void input_route_observer_input(uint16_t) {}
void input_route_observer_applied(uint16_t, int, int) {}
void input_route_observer_source_frame(uint32_t) {}
void input_route_observer_dualshock_input(uint16_t, const uint8_t*, uint8_t) {}
void input_route_observer_dualshock_applied(uint16_t, const uint8_t*, int, int, int) {}
void input_route_observer_boundary(uint32_t, uint64_t) {}
uint64_t input_route_observer_terminal_frame(void) { return 0; }
int input_route_observer_checkpoint_active(void) { return 0; }
int input_route_observer_checkpoint_save(const char*, uint64_t) { return 0; }

} // extern "C"
