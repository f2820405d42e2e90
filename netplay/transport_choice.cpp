/*
 * Decides which kind of connection a match uses and assigns each connected seat its session slot.
 * The mapping checks its arguments, finds a slot per connection by table or by seat number, and
 * then confirms that no slot is left over. Failures return -1, with the cause in an optional error
 * output that the text function can word.
 */
#include "netplay/transport_choice.h"

#include <cstdint>

namespace {

// The upper limit matches the 32 bits of the mask that records assigned slots. Slots from 1 up
// each need a connection, so with eight at most, no more than nine slots can succeed.
constexpr int kMinSlots = 2, kMaxSlots = 32;
constexpr int kMinConnections = 1, kMaxConnections = 8;
constexpr int kPreferLan = 2, kPreferIce = 1;

int fail(int* out_error, int code) {
    if (out_error) *out_error = code;
    return -1;
}

// The connection's slot by the lobby's table, or by its seat; an error code when none.
int slot_of(const int* seat_of_slot, int table_flag, int slot_count, int offset_flag, int seat, int* error) {
    if (table_flag) {
        // Slot 0 is never handed out. If the table lists a seat twice, the lower slot wins.
        for (int s = 1; s < slot_count; ++s)
            if (seat_of_slot[s] == seat) return s;
        *error = PSX_ICE_MAP_NO_SLOT;
        return -1;
    }
    // Widened before adding, so the largest int seat cannot overflow. With the offset seat 0
    // becomes slot 1; without it, seat 0 is refused.
    const long long slot = offset_flag ? static_cast<long long>(seat) + 1 : seat;
    if (slot <= 0 || slot >= slot_count) {
        *error = PSX_ICE_MAP_NO_SLOT;
        return -1;
    }
    return static_cast<int>(slot);
}

} // namespace

extern "C" {

int psx_transport_decide(int preference, int hub, int direct, int first_condition, int second_condition, int allow,
                         int available) {
    // The hub case comes first and overrides the direct flag: a hub with preference 2 gives -1,
    // never 0.
    if (hub) return available && preference != kPreferLan ? 2 : -1;
    if (direct || preference == kPreferLan) return 0;
    if (first_condition || second_condition) return allow ? 0 : -1;
    return preference == kPreferIce && available ? 1 : 0;
}

const char* psx_ice_hub_map_error_text(int code) {
    switch (code) {
        case PSX_ICE_MAP_OK: return "ok";
        case PSX_ICE_MAP_BAD_ARGUMENTS: return "bad arguments";
        case PSX_ICE_MAP_NO_SLOT: return "a connected seat holds no session slot";
        case PSX_ICE_MAP_SEAT_TWICE: return "two connections for one seat";
        case PSX_ICE_MAP_SLOT_UNCONNECTED: return "a session slot has no connection";
        default: return "unknown";
    }
}

// With the offset and three slots, seats {1, 0} give slots {2, 1}; with four slots the same seats
// fail because slot 3 has no connection. On failure, entries stored before the failing connection
// remain in out_slots.
int psx_ice_hub_map_seats(const int* seat_of_slot, int table_flag, int slot_count, int offset_flag, const int* seats,
                          int connection_count, int* out_slots, int* out_error) {
    if (out_error) *out_error = PSX_ICE_MAP_OK;
    if (slot_count < kMinSlots || slot_count > kMaxSlots || connection_count < kMinConnections ||
        connection_count > kMaxConnections || !seats || !out_slots || (table_flag && !seat_of_slot))
        return fail(out_error, PSX_ICE_MAP_BAD_ARGUMENTS);
    uint32_t given = 0;
    for (int c = 0; c < connection_count; ++c) {
        // Refused before the lookup, where a negative seat could match a negative table entry.
        if (seats[c] < 0) return fail(out_error, PSX_ICE_MAP_NO_SLOT);
        for (int earlier = 0; earlier < c; ++earlier)
            if (seats[earlier] == seats[c]) return fail(out_error, PSX_ICE_MAP_SEAT_TWICE);
        int error = PSX_ICE_MAP_OK;
        const int slot = slot_of(seat_of_slot, table_flag, slot_count, offset_flag, seats[c], &error);
        if (slot < 0) return fail(out_error, error);
        if (given & (1u << slot)) return fail(out_error, PSX_ICE_MAP_SEAT_TWICE);
        out_slots[c] = slot;
        given |= 1u << slot;
    }
    // Starts at 1, as slot 0 takes no connection here.
    for (int s = 1; s < slot_count; ++s)
        if (!(given & (1u << s))) return fail(out_error, PSX_ICE_MAP_SLOT_UNCONNECTED);
    return 0;
}

} // extern "C"
