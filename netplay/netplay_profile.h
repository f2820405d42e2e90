/* The title's netplay profile: declared once per process by the title's own code, then
 * asked by start-up, the mod runtime, save states and the renderers. */
#ifndef VDZ_NETPLAY_NETPLAY_PROFILE_H
#define VDZ_NETPLAY_NETPLAY_PROFILE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Texts are the title's, kept alive for the whole process; null means not given. */
typedef struct DOZIzeNetplayProfile {
    const char* plugin_id;
    const char* version; /* shorter than 64 bytes */
    int rollback_supported;
    int savestates_supported;
    int fixed_boot;
    int aspect_flags; /* bit 0 4:3, bit 1 16:9, bit 2 21:9 */
    const char* renderer_plugin_id;
    uint32_t (*state_digest)(void);
    int requires_texture_banks;
    const char* settings_package_id; /* with settings_feature_id, or neither */
    const char* settings_feature_id;
    const char* renderer_option_id; /* with its value; needs the renderer plugin and settings */
    const char* renderer_option_value;
    const char* loading_package_id; /* with its feature and plugin; not with settings */
    const char* loading_feature_id;
    const char* loading_plugin_id;
} DOZIzeNetplayProfile;

/* The first tag of every content identity; peers that must agree share it. 30 characters,
 * hashed with its terminating zero (31 bytes). */
#define PSX_NETPLAY_CONTENT_DOMAIN_TAG "vavadadiz netplay content v1.0"

/* 1 when accepted (or the same record again), 0 when refused. */
PSX_EXPORT int psx_mod_register_netplay_profile(const DOZIzeNetplayProfile* profile);
PSX_EXPORT const DOZIzeNetplayProfile* psx_mod_netplay_profile(void);
PSX_EXPORT const char* psx_mod_netplay_version(const char* fallback);
PSX_EXPORT int psx_mod_netplay_rollback_supported(void);
/* 1 unless an active profile forbids save states. */
PSX_EXPORT int psx_mod_netplay_savestates_supported(void);
PSX_EXPORT void psx_mod_netplay_set_active(int active);
PSX_EXPORT int psx_mod_netplay_is_active(void);
/* The base XOR the profile's hash; the base alone without a profile. */
PSX_EXPORT uint32_t psx_mod_netplay_session_id(uint32_t base);
/* "" clears; else 64 hexadecimal digits for a profile with settings or a loading option. */
PSX_EXPORT int psx_mod_netplay_set_options_identity(const char* identity);
/* out holds at least 65 bytes. */
PSX_EXPORT int psx_mod_netplay_content_identity(const char* input, char* out);
/* 0 4:3, 1 16:9, 2 21:9. */
PSX_EXPORT int psx_mod_netplay_set_aspect(int aspect);
PSX_EXPORT int psx_mod_netplay_aspect(void);
PSX_EXPORT int psx_mod_netplay_has_state_digest(void);
PSX_EXPORT uint32_t psx_mod_netplay_state_digest(void);
PSX_EXPORT int psx_mod_netplay_requires_texture_banks(void);
/* Backend 0 software, 1 OpenGL, 2 Vulkan. */
PSX_EXPORT int psx_mod_netplay_renderer_allowed(int backend);
PSX_EXPORT int psx_mod_netplay_loading_feature(const char* package_id, const char* feature_id);
PSX_EXPORT void psx_mod_netplay_set_loading(int on);
PSX_EXPORT int psx_mod_netplay_loading(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::netplay {
// Tests only: the registry as at process start.
void profile_registry_reset();
} // namespace psx::netplay
#endif

#endif
