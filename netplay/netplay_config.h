/* The launch's netplay record as start-up fills it: defaults, then the environment, then
 * the command line, then the launcher's negotiated launch; a later source wins. */
#ifndef VDZ_NETPLAY_NETPLAY_CONFIG_H
#define VDZ_NETPLAY_NETPLAY_CONFIG_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxNetplayConfig {
    int enabled;
    int slot;
    int launch_flag;  /* carried for a transport, like every launch_ and seat_ field */
    int launch_value;
    int host_spectates;
    int guest_spectates;
    int seat_ports[4];   /* -1 = none */
    int seat_players[4]; /* -1 = none */
    int seat_extra;      /* -1 = none */
    int slots;
    int players;
    int seat_mask;
    int input_player; /* -1 = not set */
    int delay;
    int prediction;
    int launch_flag_b;
    int launch_flag_c;
    int ice_hub;
    int force_turn;
    int transport; /* 0 not chosen, 1 ICE, 2 LAN */
    int mode;      /* 0 delay-based lockstep, 1 rollback */
    int guest_memcard;
    uint32_t session_id;
    char bind[64];
    char peer[64];
    /* Start-up's own, after the launch fields. */
    char session_plan_fp[65];
    uint32_t peer_blocks[2]; /* address blocks of the peers; all bits set when none */
} PsxNetplayConfig;

/* Clears the record to its defaults (slots 2, input player -1, delay 2, prediction 4,
 * session id 1, bind "0.0.0.0:7777"); returns it, null for null. */
PSX_EXPORT PsxNetplayConfig* psx_netplay_config_defaults(PsxNetplayConfig* config);
/* Overrides the record from the netplay variables that are set, then forces delay mode
 * when the title's profile forbids rollback. Returns whether rollback is supported; 0 and
 * nothing done for null. */
PSX_EXPORT int psx_netplay_apply_env(PsxNetplayConfig* config);

PSX_END_DECLS

#endif
