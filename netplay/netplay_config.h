/* The session's netplay settings as start-up fills them. */
#ifndef VDZ_NETPLAY_NETPLAY_CONFIG_H
#define VDZ_NETPLAY_NETPLAY_CONFIG_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxNetplayConfig {
    int enabled;
    int slot;
    int input_player;
    int delay;
    uint32_t session_id;
    char bind[64];
    char peer[64];
    char session_plan_fp[65];
    int forced_turn;
    int lobby_hub;           /* the match goes through the lobby's relay hub */
    int slot_count;          /* 1, or 2 with a second peer */
    uint32_t peer_blocks[2]; /* address blocks of the peers; all bits set when none */
} PsxNetplayConfig;

/* Bind "0.0.0.0:7777", session id 1, everything else zero and empty. */
PSX_EXPORT void psx_netplay_config_defaults(PsxNetplayConfig* config);
/* Overrides the record from the netplay environment variables. */
PSX_EXPORT void psx_netplay_apply_env(PsxNetplayConfig* config);
/* Nonzero while a lobby hands this run its match. */
PSX_EXPORT int psx_lobby_handoff_active(void);

PSX_END_DECLS

#endif
