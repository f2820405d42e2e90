/*
 * Answers the lobby interface with fixed results and keeps no changing state, so calls may come in
 * any order and none affects a later one. Two small helpers fill text buffers for the entries that
 * have one, and the record getters hand out constant zeroed objects. Only the default address
 * depends on something outside the file, a netplay switch.
 */
#include "netplay/lobby_client.h"

#include <cstdio>
#include <cstring>

#include "netplay/netplay_switches.h"

namespace {

// Used when the switch gives null or an empty text. As a literal it lives for the whole run, so
// its pointer can be returned directly.
constexpr const char* kBuiltInLobby = "ws://localhost:8765";
// Lies well above the seat numbers 0 to 7, so a spectator slot never passes psx_lobby_seat_valid.
constexpr int kSpectatorSlotBase = 64;
// Unsigned to match the cast in psx_lobby_seat_valid, which makes a single comparison cover both
// ends of the range.
constexpr unsigned kSeats = 8;

// Never written: every field reads zero.
struct ZeroRecord {
    // The room behind each untyped record pointer: a caller that casts one must not read beyond
    // these 256 bytes.
    uint8_t bytes[256];
};
// Separate constants with static lifetime, so each getter's pointer stays valid and distinct for
// the whole run.
const ZeroRecord s_join_info{};
// Typed, unlike its neighbours, because callers read its fields; the zero in valid tells them
// there are no settings.
const PsxLobbyMatchCaps s_match_caps{};
const ZeroRecord s_mod_offer{};
const ZeroRecord s_turn_credentials{};
const ZeroRecord s_bios_offer{};
const ZeroRecord s_memcard_offer{};

constexpr const char* kNoLobby = "this build has no lobby client";

// The result is -1 whether or not the text could be written. A short buffer gets a cut but
// terminated text: size 8 holds "this bu".
int refuse_into(char* buf, size_t size) {
    if (buf && size) std::snprintf(buf, size, "%s", kNoLobby);
    return -1;
}

// Terminates the buffer at once, so a caller that ignores the return value reads an empty text and
// not leftover bytes.
void empty_into(char* buf, size_t size) {
    if (buf && size) buf[0] = '\0';
}

} // namespace

extern "C" {

const char* psx_lobby_default_url(void) {
    // The switch is asked on each call and nothing is cached here. Null is tested before the first
    // character is read.
    const char* url = psx::switches::kNetLobbyUrl.get();
    return url && url[0] ? url : kBuiltInLobby;
}
const char* psx_lobby_game_version(void) { return "0.3.7"; }
int psx_lobby_spectator_slot_base(void) { return kSpectatorSlotBase; }
// The cast turns a negative seat into a huge number: 7 gives 1, while 8 and -1 both give 0.
int psx_lobby_seat_valid(int seat) { return static_cast<unsigned>(seat) < kSeats ? 1 : 0; }

// The getters return the address of a constant, so the result is never null and a null test says
// nothing about whether a record exists.
const void* psx_lobby_join_info(void) { return &s_join_info; }
const PsxLobbyMatchCaps* psx_lobby_match_caps(void) { return &s_match_caps; }
const void* psx_lobby_mod_offer(void) { return &s_mod_offer; }
const void* psx_lobby_turn_credentials(void) { return &s_turn_credentials; }
const void* psx_lobby_bios_offer(void) { return &s_bios_offer; }
const void* psx_lobby_memcard_offer(void) { return &s_memcard_offer; }

// Empty literals instead of null let callers print or compare the result without a check.
const char* psx_lobby_display_name(void) { return ""; }
const char* psx_lobby_player_id(void) { return ""; }
const char* psx_lobby_disc_fp(void) { return ""; }
const char* psx_lobby_host_player_id(void) { return ""; }
const char* psx_lobby_ice_launch_error(void) { return ""; }
const char* psx_lobby_automatch_error(void) { return ""; }
// Null means no agent is handed over, so the caller has nothing to release.
void* psx_lobby_ice_take_guest_agent(void) { return nullptr; }

// The record text is ignored, so a bad one and a good one get the same refusal.
int psx_lobby_replay_room(const char*, char* buf, size_t size) { return refuse_into(buf, size); }
int psx_lobby_ingest_record(const char*, char* buf, size_t size) { return refuse_into(buf, size); }
// Neither the JSON nor the key is looked at: the answer is 0 with an empty buffer even when the
// key is present.
int psx_lobby_json_str(const char*, const char*, char* buf, size_t size) {
    empty_into(buf, size);
    return 0;
}
// Here 0 means no failed transfer to report; it is not the refusal value.
int psx_lobby_mod_xfer_failed(char* buf, size_t size) {
    empty_into(buf, size);
    return 0;
}

int psx_lobby_settle_session_bios(char* token, size_t token_size, uint32_t* crc, char* text, size_t text_size) {
    // As an array, not a pointer, it lets sizeof count the text and its terminator: 8 + 1 = 9.
    static const char kToken[] = "openbios";
    // Checked before anything is written, so a refusal leaves all three outputs as they were. A
    // token of 8 bytes is refused instead of being cut to "openbio".
    if (!token || token_size < sizeof kToken) return -1;
    std::snprintf(token, token_size, "%s", kToken);
    // The checksum and the text are optional outputs; passing null for either still succeeds.
    if (crc) *crc = 0;
    empty_into(text, text_size);
    return 0;
}

int psx_lobby_connect(void) { return -1; }
int psx_lobby_create(void) { return -1; }
int psx_lobby_join(void) { return -1; }
int psx_lobby_leave(void) { return -1; }
int psx_lobby_ice_take_hub(void) { return -1; }
int psx_lobby_kick(void) { return -1; }
// For slots, -1 is needed because 0 is a valid seat number.
int psx_lobby_spectator_slot(void) { return -1; }
int psx_lobby_local_wire_slot(void) { return -1; }
int psx_lobby_move_member(void) { return -1; }
int psx_lobby_mod_xfer_start(void) { return -1; }
int psx_lobby_mod_xfer_progress(void) { return -1; }
int psx_lobby_set_match_caps(void) { return -1; }
// A 0 here would read as a perfect connection, so the absence of a measurement is negative.
int psx_lobby_member_latency_ms(void) { return -1; }
int psx_lobby_send_server_chat(void) { return -1; }
int psx_lobby_send_signal(void) { return -1; }
int psx_lobby_request_turn_credentials(void) { return -1; }
int psx_lobby_set_ready(void) { return -1; }
int psx_lobby_send_chat(void) { return -1; }
int psx_lobby_report_chat(void) { return -1; }
int psx_lobby_set_blocks(void) { return -1; }
int psx_lobby_automatch_request_rulesets(void) { return -1; }
int psx_lobby_automatch_queue(void) { return -1; }
int psx_lobby_automatch_cancel(void) { return -1; }
int psx_lobby_automatch_accept(void) { return -1; }
int psx_lobby_seat_move_self(void) { return -1; }
int psx_lobby_seat_swap_request(void) { return -1; }
int psx_lobby_seat_swap_respond(void) { return -1; }
int psx_lobby_request_start(void) { return -1; }
int psx_lobby_ready_message(void) { return -1; }
int psx_lobby_start_message(void) { return -1; }

int psx_lobby_connected(void) { return 0; }
// Zero together with psx_lobby_connected means idle, so a loop that waits while connecting ends at
// once.
int psx_lobby_connecting(void) { return 0; }
// The counts agree with their getters: a loop up to the count never runs, and a direct get
// delivers nothing.
int psx_lobby_list_count(void) { return 0; }
int psx_lobby_list_get(void) { return 0; }
int psx_lobby_online_count(void) { return 0; }
int psx_lobby_online_get(void) { return 0; }
int psx_lobby_relay_host_pref(void) { return 0; }
int psx_lobby_host_relay_status(void) { return 0; }
int psx_lobby_relay_via_ice_pref(void) { return 0; }
int psx_lobby_ice_available(void) { return 0; }
int psx_lobby_host_ice_status(void) { return 0; }
int psx_lobby_allow_spectators_pref(void) { return 0; }
int psx_lobby_allow_spectators(void) { return 0; }
int psx_lobby_max_spectators(void) { return 0; }
int psx_lobby_spectator_count(void) { return 0; }
int psx_lobby_local_is_spectator(void) { return 0; }
int psx_lobby_in_lobby(void) { return 0; }
int psx_lobby_is_host(void) { return 0; }
int psx_lobby_need_mods_count(void) { return 0; }
int psx_lobby_need_mods_get(void) { return 0; }
int psx_lobby_need_mods_can_transfer(void) { return 0; }
int psx_lobby_encode_match_caps(void) { return 0; }
int psx_lobby_decode_match_caps(void) { return 0; }
int psx_lobby_member_count(void) { return 0; }
int psx_lobby_member_get(void) { return 0; }
int psx_lobby_server_chat_count(void) { return 0; }
int psx_lobby_server_chat_get(void) { return 0; }
int psx_lobby_member_is_host(void) { return 0; }
// Zero ends a loop that drains signals on its first pass.
int psx_lobby_poll_signal(void) { return 0; }
int psx_lobby_local_ready(void) { return 0; }
// A room without members does not count as ready, so a start that waits for this does not go
// ahead.
int psx_lobby_all_ready(void) { return 0; }
int psx_lobby_automatch_available(void) { return 0; }
int psx_lobby_automatch_ruleset_count(void) { return 0; }
int psx_lobby_automatch_ruleset_get(void) { return 0; }
int psx_lobby_automatch_state(void) { return 0; }
int psx_lobby_automatch_queued_secs(void) { return 0; }
int psx_lobby_automatch_pool(void) { return 0; }
int psx_lobby_automatch_found_get(void) { return 0; }
int psx_lobby_automatch_room(void) { return 0; }
int psx_lobby_seat_swap_incoming(void) { return 0; }
int psx_lobby_seat_swap_outgoing(void) { return 0; }
int psx_lobby_chat_count(void) { return 0; }
int psx_lobby_chat_get(void) { return 0; }
int psx_lobby_handoff_active(void) { return 0; }
int psx_lobby_launch_pending(void) { return 0; }

// These return nothing, so a caller cannot tell from the call that it had no effect.
void psx_lobby_disconnect(void) {}
void psx_lobby_set_display_name(void) {}
void psx_lobby_pump(void) {}
void psx_lobby_request_list(void) {}
void psx_lobby_set_game_identity(void) {}
// The pointer is neither read nor kept, so null is accepted and the caller may free the text
// straight away. psx_lobby_disc_fp still gives "".
void psx_lobby_set_disc_fp(const char*) {}
void psx_lobby_set_max_slots(void) {}
void psx_lobby_set_relay_host_pref(void) {}
void psx_lobby_host_relay_release_port(void) {}
void psx_lobby_set_relay_via_ice_pref(void) {}
void psx_lobby_ice_discard(void) {}
void psx_lobby_ice_destroy_agent(void) {}
void psx_lobby_set_allow_spectators(void) {}
void psx_lobby_set_mod_offer(void) {}
void psx_lobby_mod_xfer_cancel(void) {}
void psx_lobby_set_local_match_caps(void) {}
void psx_lobby_resume_waiting_room_rtt(void) {}
void psx_lobby_clear_signals(void) {}
void psx_lobby_set_ice_signal_accept(void) {}
void psx_lobby_set_bios_offer(void) {}
void psx_lobby_set_memcard_offer(void) {}
void psx_lobby_automatch_refuse_local(void) {}
void psx_lobby_seat_swap_clear(void) {}
void psx_lobby_chat_clear(void) {}
void psx_lobby_set_last_error(void) {}
// psx_lobby_launch_pending is constantly 0, which leaves no flag to clear.
void psx_lobby_clear_launch_pending(void) {}

} // extern "C"
