/* Which transport a match takes, and the session slots an ICE hub gives its connections.
 * Pure functions: no state, no socket. */
#ifndef VDZ_NETPLAY_TRANSPORT_CHOICE_H
#define VDZ_NETPLAY_TRANSPORT_CHOICE_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* preference is the record's `transport` (0 not chosen, 1 ICE, 2 LAN). Returns -1 (no
 * way), 0 direct, 1 ICE or 2 through the hub. */
PSX_EXPORT int psx_transport_decide(int preference, int hub, int direct, int first_condition, int second_condition,
                                    int allow, int available);

enum {
    PSX_ICE_MAP_OK = 0,
    PSX_ICE_MAP_BAD_ARGUMENTS = 1,
    PSX_ICE_MAP_NO_SLOT = 2,
    PSX_ICE_MAP_SEAT_TWICE = 3,
    PSX_ICE_MAP_SLOT_UNCONNECTED = 4
};
PSX_EXPORT const char* psx_ice_hub_map_error_text(int code);
/* One session slot per connection (slot 0 is the hub); 0, or -1 with the error code.
 * seat_of_slot (slot_count entries) is read only with table_flag; slots written before
 * an error stay written. */
PSX_EXPORT int psx_ice_hub_map_seats(const int* seat_of_slot, int table_flag, int slot_count, int offset_flag,
                                     const int* seats, int connection_count, int* out_slots, int* out_error);

PSX_END_DECLS

#endif
