/* Session control and queries of a netplay match. This build has no transport: each entry
 * answers the fixed result that sends its caller down the offline path, and all are
 * exported under their plain names because compiled game code and plugins bind to them. */
#ifndef VDZ_NETPLAY_NETPLAY_SESSION_H
#define VDZ_NETPLAY_NETPLAY_SESSION_H

#include <stddef.h>
#include <stdint.h>

#include "codegen/seams/netplay.h"
#include "devices/seams/netplay.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/netplay.h"
#include "netplay/netplay_config.h"
#include "netplay/netplay_profile.h"

PSX_BEGIN_DECLS

struct PsxNetPad;

/* 0 when the match started; -1 here, whatever the record. */
PSX_EXPORT int psx_netplay_start(const PsxNetplayConfig* config);
PSX_EXPORT const char* psx_netplay_transport_name(void);
PSX_EXPORT void psx_netplay_shutdown(void);
PSX_EXPORT void psx_netplay_cold_reset(void);
PSX_EXPORT void psx_netplay_bind_cpu(CPUState* cpu);
PSX_EXPORT void psx_netplay_bind_guest_saves(void);

PSX_EXPORT int psx_netplay_is_running(void);
PSX_EXPORT int psx_netplay_is_host(void);
PSX_EXPORT int psx_netplay_is_spectator(void);
PSX_EXPORT int psx_netplay_host_spectates(void);
/* -1: no seat. */
PSX_EXPORT int psx_netplay_local_slot(void);
/* The local player's console port; -1 outside a match. */
PSX_EXPORT int psx_netplay_local_port(void);
PSX_EXPORT int psx_netplay_input_player(void);
PSX_EXPORT uint32_t psx_netplay_sim_tick(void);
PSX_EXPORT int psx_netplay_seat_count(void);
PSX_EXPORT int psx_netplay_peer_seats(void);
PSX_EXPORT int psx_netplay_sim_pad(void);
PSX_EXPORT int psx_netplay_content_note(void);

PSX_EXPORT int psx_netplay_ice_failed(void);
PSX_EXPORT int psx_netplay_ice_stash_from_lobby(void);
PSX_EXPORT int psx_netplay_ice_stash_held(void);
PSX_EXPORT void psx_netplay_ice_stash_discard(void);

PSX_EXPORT int psx_netplay_local_view(void);
PSX_EXPORT int psx_netplay_local_view_shed(void);
PSX_EXPORT void psx_netplay_local_view_clear(void);
PSX_EXPORT void psx_netplay_present_local_view(void);
PSX_EXPORT int psx_netplay_needs_local_sample(void);

/* Writes 0xFFFF (nothing held) when given a word; returns 0. */
PSX_EXPORT int psx_netplay_live_pad_buttons(uint16_t* buttons);
/* Both session pads back to their idle state in the serial port. */
PSX_EXPORT void psx_netplay_release_pads(void);
PSX_EXPORT void psx_netplay_stage_local(const struct PsxNetPad* pad);
PSX_EXPORT void psx_netplay_pad_trace_dev(int zero, int stage, int start, uint16_t buttons);
/* 0: no desync; nothing written. */
PSX_EXPORT int psx_netplay_input_desync(uint32_t* tick, uint32_t* local_hash, uint32_t* remote_hash);
PSX_EXPORT int psx_netplay_peer_disconnected(uint32_t timeout_ms);
PSX_EXPORT void psx_netplay_touch_peer_liveness(void);
PSX_EXPORT uint32_t psx_netplay_running_liveness_timeout_ms(void);
PSX_EXPORT int psx_netplay_input_delay(void);
PSX_EXPORT int psx_netplay_remote_lead(void);
PSX_EXPORT uint32_t psx_netplay_resolved_through(void);
PSX_EXPORT uint32_t psx_netplay_hash_confirm_through(void);
/* 0 delay mode, 1 rollback. */
PSX_EXPORT int psx_netplay_rollback_mode(void);

/* Synchronised save-state requests of the match host; 1 when sent. */
PSX_EXPORT int psx_netplay_request_save(int slot);
PSX_EXPORT int psx_netplay_request_load(int slot);
/* Nonzero while the peers wait for each other's loads. */
PSX_EXPORT int psx_netplay_in_load_barrier(void);
PSX_EXPORT int psx_netplay_consume_load_apply_failed(void);

/* 1: the next tick may run. */
PSX_EXPORT int psx_netplay_poll_admit(void);
PSX_EXPORT void psx_netplay_pump(void);
PSX_EXPORT void psx_netplay_wait_recv(int wait);
PSX_EXPORT void psx_netplay_finish_frame(void);
/* Frames owed to catch up; each VBlank runs one more per frame consumed. */
PSX_EXPORT int psx_netplay_catchup_budget(void);
PSX_EXPORT void psx_netplay_catchup_consume_frame(void);
/* After a rollback snapshot (or the self-check's) has been applied. */
PSX_EXPORT void psx_netplay_on_rb_snap_loaded(void);
PSX_EXPORT void psx_netplay_cd_bisect_arm(void);
PSX_EXPORT void psx_netplay_hc_fork_recovery_restart(void);
PSX_EXPORT void psx_netplay_hc_fork_recovery_clear(void);
PSX_EXPORT void psx_netplay_diag_tick(void);

/* The diagnostic texts: the architecture ("off") and the player counts. */
PSX_EXPORT int psx_netplay_diag_snapshot(char* buf, size_t size, int* max_players, int* players);
PSX_EXPORT void psx_netplay_link_diag(char* buf, size_t size);
/* The admission stall text ("off"); both integers are written even without a buffer. */
PSX_EXPORT char* psx_netplay_admit_wait_info(char* buf, size_t size, uint32_t* wait_tick, int* remote_lead);

PSX_END_DECLS

#endif
