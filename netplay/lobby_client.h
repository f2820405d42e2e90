/* The lobby client's interface. This build carries no lobby client: nothing connects,
 * every request is refused (-1), every query is empty (0 or ""), and the records read
 * all zero. Entries whose arguments no caller passes are declared without them. */
#ifndef VDZ_NETPLAY_LOBBY_CLIENT_H
#define VDZ_NETPLAY_LOBBY_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The host's match settings; a zero `valid` means there are none. */
typedef struct PsxLobbyMatchCaps {
    /* Test this before using the other fields; they carry no settings while it is zero. */
    int32_t valid;
    uint32_t flags;
    /* Brings the record to eight 32-bit words, 4 + 4 + 24 = 32 bytes, with no padding between
       fields. Changing the count changes the size that callers are built against. */
    uint32_t reserved[6];
} PsxLobbyMatchCaps;

/* PSX_NET_LOBBY_URL when set and not empty, else the built-in endpoint. */
PSX_EXPORT const char* psx_lobby_default_url(void);
/* A constant text that the caller must not free or alter. */
PSX_EXPORT const char* psx_lobby_game_version(void);
/* Spectators take the session slots from here on. */
PSX_EXPORT int psx_lobby_spectator_slot_base(void);
/* 1 for seats 0 to 7. */
PSX_EXPORT int psx_lobby_seat_valid(int seat);

/* The lobby's records, each zero throughout. */
PSX_EXPORT const void* psx_lobby_join_info(void);
/* Points at one shared constant, not a copy, and its valid field reads 0. */
PSX_EXPORT const PsxLobbyMatchCaps* psx_lobby_match_caps(void);
/* Untyped: the caller must know the record's layout, and may read at most 256 bytes through the
   pointer. */
PSX_EXPORT const void* psx_lobby_mod_offer(void);
/* Not null even though there are no credentials, so look at the contents to tell. */
PSX_EXPORT const void* psx_lobby_turn_credentials(void);
PSX_EXPORT const void* psx_lobby_bios_offer(void);
PSX_EXPORT const void* psx_lobby_memcard_offer(void);

/* The text getters return "" and never null. The texts are constants, so the pointers may be kept
   and must not be freed. */
PSX_EXPORT const char* psx_lobby_display_name(void);
PSX_EXPORT const char* psx_lobby_player_id(void);
/* Remains "" after psx_lobby_set_disc_fp, which does not store its text. */
PSX_EXPORT const char* psx_lobby_disc_fp(void);
PSX_EXPORT const char* psx_lobby_host_player_id(void);
/* Stays empty even after a refused request, so failure has to be read from the request's own
   return value and not from here. */
PSX_EXPORT const char* psx_lobby_ice_launch_error(void);
PSX_EXPORT const char* psx_lobby_automatch_error(void);
/* Returns null, so check it before use; no ownership passes to the caller. */
PSX_EXPORT void* psx_lobby_ice_take_guest_agent(void);

/* -1, with the reason in the buffer. */
PSX_EXPORT int psx_lobby_replay_room(const char* room, char* buf, size_t size);
/* Same contract as psx_lobby_replay_room: the buffer may be null or have size 0, and the result is
   still -1. */
PSX_EXPORT int psx_lobby_ingest_record(const char* record, char* buf, size_t size);
/* Returns 0 and empties the buffer, unlike the two entries above, so a test for a negative result
   does not catch this case. */
PSX_EXPORT int psx_lobby_json_str(const char* json, const char* key, char* buf, size_t size);
/* Returns 0 with an empty text: no transfer has failed, as none can start. */
PSX_EXPORT int psx_lobby_mod_xfer_failed(char* buf, size_t size);
/* Everyone boots OpenBIOS: the token "openbios" (needs 9 bytes), checksum 0, no text. */
PSX_EXPORT int psx_lobby_settle_session_bios(char* token, size_t token_size, uint32_t* crc, char* text,
                                             size_t text_size);

/* Refused. */
PSX_EXPORT int psx_lobby_connect(void);
/* The refusal does not depend on earlier calls, so connecting first or trying again changes
   nothing. */
PSX_EXPORT int psx_lobby_create(void);
PSX_EXPORT int psx_lobby_join(void);
PSX_EXPORT int psx_lobby_leave(void);
PSX_EXPORT int psx_lobby_ice_take_hub(void);
PSX_EXPORT int psx_lobby_kick(void);
/* Test for a negative value before using this as an index or subtracting the spectator base: -1 -
   64 would give -65. */
PSX_EXPORT int psx_lobby_spectator_slot(void);
/* Negative as well, so it fails psx_lobby_seat_valid and cannot be mistaken for seat 0. */
PSX_EXPORT int psx_lobby_local_wire_slot(void);
PSX_EXPORT int psx_lobby_move_member(void);
PSX_EXPORT int psx_lobby_mod_xfer_start(void);
/* Differs from 0, which could be taken for a transfer that has just begun. */
PSX_EXPORT int psx_lobby_mod_xfer_progress(void);
PSX_EXPORT int psx_lobby_set_match_caps(void);
/* Means there is no measurement; keep it out of averages and maximums. */
PSX_EXPORT int psx_lobby_member_latency_ms(void);
PSX_EXPORT int psx_lobby_send_server_chat(void);
PSX_EXPORT int psx_lobby_send_signal(void);
PSX_EXPORT int psx_lobby_request_turn_credentials(void);
/* A refused call leaves psx_lobby_local_ready at 0. */
PSX_EXPORT int psx_lobby_set_ready(void);
PSX_EXPORT int psx_lobby_send_chat(void);
PSX_EXPORT int psx_lobby_report_chat(void);
PSX_EXPORT int psx_lobby_set_blocks(void);
PSX_EXPORT int psx_lobby_automatch_request_rulesets(void);
PSX_EXPORT int psx_lobby_automatch_queue(void);
PSX_EXPORT int psx_lobby_automatch_cancel(void);
PSX_EXPORT int psx_lobby_automatch_accept(void);
PSX_EXPORT int psx_lobby_seat_move_self(void);
PSX_EXPORT int psx_lobby_seat_swap_request(void);
PSX_EXPORT int psx_lobby_seat_swap_respond(void);
PSX_EXPORT int psx_lobby_request_start(void);
PSX_EXPORT int psx_lobby_ready_message(void);
PSX_EXPORT int psx_lobby_start_message(void);

/* False, none or an empty count. */
PSX_EXPORT int psx_lobby_connected(void);
/* Not connected and not connecting together mean that no attempt is under way, so waiting for one
   is pointless. */
PSX_EXPORT int psx_lobby_connecting(void);
PSX_EXPORT int psx_lobby_list_count(void);
/* Takes no output argument: 0 says that no entry was delivered, and there is nothing further to
   read. */
PSX_EXPORT int psx_lobby_list_get(void);
PSX_EXPORT int psx_lobby_online_count(void);
PSX_EXPORT int psx_lobby_online_get(void);
/* The preference queries stay 0 whatever was set, because their setters keep nothing. */
PSX_EXPORT int psx_lobby_relay_host_pref(void);
PSX_EXPORT int psx_lobby_host_relay_status(void);
PSX_EXPORT int psx_lobby_relay_via_ice_pref(void);
PSX_EXPORT int psx_lobby_ice_available(void);
PSX_EXPORT int psx_lobby_host_ice_status(void);
PSX_EXPORT int psx_lobby_allow_spectators_pref(void);
PSX_EXPORT int psx_lobby_allow_spectators(void);
/* Zero even though a spectator slot base is defined, so no slot from that base on is open. */
PSX_EXPORT int psx_lobby_max_spectators(void);
PSX_EXPORT int psx_lobby_spectator_count(void);
PSX_EXPORT int psx_lobby_local_is_spectator(void);
PSX_EXPORT int psx_lobby_in_lobby(void);
/* Zero does not imply being a guest: psx_lobby_in_lobby is 0 too, so ask that first. */
PSX_EXPORT int psx_lobby_is_host(void);
PSX_EXPORT int psx_lobby_need_mods_count(void);
PSX_EXPORT int psx_lobby_need_mods_get(void);
PSX_EXPORT int psx_lobby_need_mods_can_transfer(void);
/* No caps are encoded, so a caller must not send or store a result from this call. */
PSX_EXPORT int psx_lobby_encode_match_caps(void);
PSX_EXPORT int psx_lobby_decode_match_caps(void);
PSX_EXPORT int psx_lobby_member_count(void);
PSX_EXPORT int psx_lobby_member_get(void);
PSX_EXPORT int psx_lobby_server_chat_count(void);
PSX_EXPORT int psx_lobby_server_chat_get(void);
PSX_EXPORT int psx_lobby_member_is_host(void);
/* Zero means no signal is waiting, not that polling failed. */
PSX_EXPORT int psx_lobby_poll_signal(void);
PSX_EXPORT int psx_lobby_local_ready(void);
/* Stays 0 with an empty room, so an empty member list is not treated as everyone being ready. */
PSX_EXPORT int psx_lobby_all_ready(void);
PSX_EXPORT int psx_lobby_automatch_available(void);
PSX_EXPORT int psx_lobby_automatch_ruleset_count(void);
PSX_EXPORT int psx_lobby_automatch_ruleset_get(void);
PSX_EXPORT int psx_lobby_automatch_state(void);
PSX_EXPORT int psx_lobby_automatch_queued_secs(void);
PSX_EXPORT int psx_lobby_automatch_pool(void);
PSX_EXPORT int psx_lobby_automatch_found_get(void);
PSX_EXPORT int psx_lobby_automatch_room(void);
/* Both swap queries are 0, so neither direction has a request to answer or withdraw. */
PSX_EXPORT int psx_lobby_seat_swap_incoming(void);
PSX_EXPORT int psx_lobby_seat_swap_outgoing(void);
PSX_EXPORT int psx_lobby_chat_count(void);
PSX_EXPORT int psx_lobby_chat_get(void);
/* 0: a netplay launch from the launcher returns to the launcher afterwards. */
PSX_EXPORT int psx_lobby_handoff_active(void);
/* Zero, so a caller that polls this for a launch goes on without one. */
PSX_EXPORT int psx_lobby_launch_pending(void);

/* Nothing to do. */
PSX_EXPORT void psx_lobby_disconnect(void);
PSX_EXPORT void psx_lobby_set_display_name(void);
/* Makes no progress on anything, so it may be called each frame or not at all. */
PSX_EXPORT void psx_lobby_pump(void);
PSX_EXPORT void psx_lobby_request_list(void);
PSX_EXPORT void psx_lobby_set_game_identity(void);
/* The mounted disc's fingerprint text. */
PSX_EXPORT void psx_lobby_set_disc_fp(const char* fingerprint);
PSX_EXPORT void psx_lobby_set_max_slots(void);
PSX_EXPORT void psx_lobby_set_relay_host_pref(void);
PSX_EXPORT void psx_lobby_host_relay_release_port(void);
PSX_EXPORT void psx_lobby_set_relay_via_ice_pref(void);
PSX_EXPORT void psx_lobby_ice_discard(void);
/* Matches psx_lobby_ice_take_guest_agent, which hands out no agent; calling it repeatedly or
   without a prior take is fine. */
PSX_EXPORT void psx_lobby_ice_destroy_agent(void);
PSX_EXPORT void psx_lobby_set_allow_spectators(void);
PSX_EXPORT void psx_lobby_set_mod_offer(void);
PSX_EXPORT void psx_lobby_mod_xfer_cancel(void);
PSX_EXPORT void psx_lobby_set_local_match_caps(void);
PSX_EXPORT void psx_lobby_resume_waiting_room_rtt(void);
PSX_EXPORT void psx_lobby_clear_signals(void);
PSX_EXPORT void psx_lobby_set_ice_signal_accept(void);
PSX_EXPORT void psx_lobby_set_bios_offer(void);
PSX_EXPORT void psx_lobby_set_memcard_offer(void);
PSX_EXPORT void psx_lobby_automatch_refuse_local(void);
PSX_EXPORT void psx_lobby_seat_swap_clear(void);
PSX_EXPORT void psx_lobby_chat_clear(void);
/* The error text is not kept, and the error getters stay empty afterwards. */
PSX_EXPORT void psx_lobby_set_last_error(void);
PSX_EXPORT void psx_lobby_clear_launch_pending(void);

/* Closes the block opened by PSX_BEGIN_DECLS; new entries belong between the two, to match the
   extern "C" definitions. */
PSX_END_DECLS

#endif
