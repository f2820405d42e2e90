/* What a session start asks of netplay: the cold reset, the title's netplay profile and
 * the local viewport aspect. This build has no transport and no title profiles. */
#ifndef VDZ_NETPLAY_NETPLAY_SESSION_H
#define VDZ_NETPLAY_NETPLAY_SESSION_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxModNetplayProfile {
    uint32_t flags;
    uint32_t aspect_set; /* bit n: aspect code n allowed */
    int32_t needs_texture_banks;
    int32_t fixed_boot;
} PsxModNetplayProfile;

PSX_EXPORT void psx_netplay_cold_reset(void);
/* The title's netplay profile, or null when it has none. */
PSX_EXPORT const PsxModNetplayProfile* psx_mod_netplay_profile(void);
/* 0 4:3, 1 16:9, 2 21:9. */
PSX_EXPORT int psx_mod_netplay_aspect(void);
PSX_EXPORT int psx_mod_netplay_requires_texture_banks(void);
/* Whether a mod-driven netplay session is active. */
PSX_EXPORT int psx_mod_netplay_is_active(void);
PSX_EXPORT void apply_netplay_local_viewport_aspect(int netplay);
/* Forgets the netplay local view after a local-view render transaction. */
PSX_EXPORT void psx_netplay_local_view_clear(void);

/* The title profile's state digest, folded into the core state digest: whether one is
 * installed, and its value (0 without one). The profile registry installs the callback;
 * null removes it. */
PSX_EXPORT int psx_mod_netplay_has_state_digest(void);
PSX_EXPORT uint32_t psx_mod_netplay_state_digest(void);
PSX_EXPORT void psx_mod_netplay_set_state_digest(uint32_t (*digest)(void));

/* 1 unless the title's netplay profile forbids save states during a match. */
PSX_EXPORT int psx_mod_netplay_savestates_supported(void);
/* Synchronised save-state requests of the match host; 1 when sent. None without a match. */
PSX_EXPORT int psx_netplay_is_host(void);
PSX_EXPORT int psx_netplay_request_save(int slot);
PSX_EXPORT int psx_netplay_request_load(int slot);

PSX_END_DECLS

#endif
