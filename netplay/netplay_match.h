/* Opening and ending a netplay match, and the lobby a match came from. This build has no
 * transport: a start always fails and nothing is ever active, but the texts a player sees
 * and the soft exit are the ones a transport would use. */
#ifndef VDZ_NETPLAY_NETPLAY_MATCH_H
#define VDZ_NETPLAY_NETPLAY_MATCH_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"
#include "netplay/bios_agreement.h"
#include "netplay/lobby_client.h"
#include "netplay/match_texts.h"
#include "netplay/netplay_config.h"
#include "netplay/netplay_session.h"

PSX_BEGIN_DECLS

/* The viewport aspect of a match's local split view (none outside a match). */
PSX_EXPORT void apply_netplay_local_viewport_aspect(int netplay);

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

PSX_END_DECLS

#endif
