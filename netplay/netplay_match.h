/* Opening and ending a netplay match, and the lobby a match came from. This build has no
 * transport: a start always fails and nothing is ever active, but the texts a player sees
 * and the soft exit are the ones a transport would use. */
#ifndef VDZ_NETPLAY_NETPLAY_MATCH_H
#define VDZ_NETPLAY_NETPLAY_MATCH_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "netplay/netplay_config.h"

PSX_BEGIN_DECLS

/* 0 when the match started; -1 here, always. */
PSX_EXPORT int psx_netplay_start(const PsxNetplayConfig* config);
PSX_EXPORT const char* psx_netplay_transport_name(void);
PSX_EXPORT uint32_t psx_netplay_sim_tick(void);
PSX_EXPORT void psx_netplay_shutdown(void);
PSX_EXPORT void psx_netplay_bind_guest_saves(void);
PSX_EXPORT void psx_netplay_bind_cpu(CPUState* cpu);

typedef struct PsxLobbyMatchCaps {
    int valid;
    uint32_t flags;
} PsxLobbyMatchCaps;
PSX_EXPORT PsxLobbyMatchCaps psx_lobby_match_caps(void);
PSX_EXPORT void psx_lobby_set_disc_fp(const char* fingerprint);
PSX_EXPORT void psx_lobby_disconnect(void);
PSX_EXPORT int psx_lobby_set_ready(void);
PSX_EXPORT void psx_lobby_clear_launch_pending(void);

/* Seat kinds of the match's input port. */
enum { PSX_SEAT_PAD = 0, PSX_SEAT_MOUSE = 1, PSX_SEAT_NEGCON = 2, PSX_SEAT_GUNCON = 3 };
/* Nonzero, with the player's text in out, for every kind but a pad or the keyboard. */
PSX_EXPORT int netplay_seat_refusal(int kind, int port, char* out, size_t size);

/* The texts of a failed start: the short reason, the player's text and the report's. */
typedef struct PsxNetplayStartFailure {
    char reason[96];
    char player_text[320];
    char report_text[320];
} PsxNetplayStartFailure;
/* Prints the failure to standard error and fills the texts. */
PSX_EXPORT void netplay_start_failure(int code, const PsxNetplayConfig* config, PsxNetplayStartFailure* out);

/* The pending exit reason a soft exit reports; "" when none. */
PSX_EXPORT const char* netplay_exit_reason(void);
PSX_EXPORT void netplay_set_exit_reason(const char* reason);
/* How a soft exit without a lobby to return to ends the process: the runtime's shutdown
 * and the host's exit with status 0. */
typedef void (*PsxNetplayProcessEnd)(const char* origin);
PSX_EXPORT void netplay_set_process_end(PsxNetplayProcessEnd end);
/* What the presentation does when a match ends (its cadence goes back to the local one);
 * the host installs it. */
typedef void (*PsxNetplayPresentationReset)(void);
PSX_EXPORT void netplay_set_presentation_reset(PsxNetplayPresentationReset reset);
/* Ends the match: with the keep-lobby flag it asks for the return to the lobby, otherwise
 * the process ends through the installed end. */
PSX_EXPORT void netplay_soft_exit(const char* origin);
/* The origin of the last soft exit, for the reports; "" before any. */
PSX_EXPORT const char* netplay_soft_exit_reason(void);

PSX_EXPORT void netplay_overlay_pin(void);
/* Nonzero while the match holds compiled-code tier 1. */
PSX_EXPORT int netplay_overlay_pinned(void);
PSX_EXPORT void netplay_overlay_unpin(void);

/* The game's own BIOS boot and the session's; the game's replace the session's. */
typedef struct PsxNetplayBootMode {
    int kernel_calls;
    int keep_intro;
    int fast_boot;
} PsxNetplayBootMode;
/* Nonzero when any session value changed. */
PSX_EXPORT int netplay_boot_mode_settle(const PsxNetplayBootMode* game, PsxNetplayBootMode* session);

PSX_END_DECLS

#endif
