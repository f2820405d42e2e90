/* Live option values and feature switching: what plugins and the in-game menu change while
 * the game runs, and the netplay feature-list grammar. */
#ifndef VDZ_MODRT_LIVE_OPTIONS_H
#define VDZ_MODRT_LIVE_OPTIONS_H

#include <stddef.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef int (*PsxModOptionChangedFn)(const char* option, const char* value);

PSX_EXPORT int psx_mod_register_option_changed_plugin(const char* plugin_id, PsxModOptionChangedFn callback);
/* The running plugin's own option and resource. */
PSX_EXPORT int psx_mod_current_option_value(const char* option, char* buffer, int size);
PSX_EXPORT int psx_mod_current_resource_path(const char* resource, char* buffer, size_t size);
PSX_EXPORT int psx_mod_set_hd_texture_pack(const char* resource, int replacements, int dumping);
PSX_EXPORT int psx_mod_set_hd_texture_dump(int dumping);
PSX_EXPORT int psx_mod_reload_hd_texture_pack(void);
/* Switching a feature or one of its options in the player's selection, saved at once. */
PSX_EXPORT int psx_mod_feature_enable(const char* package, const char* feature, int on);
PSX_EXPORT int psx_mod_feature_set_option(const char* package, const char* feature, const char* option,
                                          const char* value);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>

namespace VAVAdadizV4 {
class ModPackageManager;
// The key of a live override: package, 0x1F, feature, 0x1F, option.
std::string live_option_key(const std::string& package, const std::string& feature, const std::string& option);
// Whether a netplay match runs; null puts back the netplay layer's own answer (tests).
void live_options_set_netplay_query(int (*active)());
// Whether the selected package has that feature and it is host-only.
bool mod_runtime_feature_host_only(const std::string& package, const std::string& feature);

// Whether a mod of "<package>/<feature>" forced vsync off in this process.
bool mod_runtime_vsync_noted(const std::string& key);

int feature_enable_impl(const char* package, const char* feature, int on);
int feature_set_option_impl(const char* package, const char* feature, const char* option, const char* value);

// The netplay feature list: "feat=opt~value+opt~value,feat".
void feat_token_split(const std::string& token, std::string& feature, std::string& options);
bool feat_csv_wants(const char* list, const std::string& feature);
bool feat_csv_apply_options(ModPackageManager& manager, const std::string& package, const std::string& feature,
                            const char* list, std::string* error);
} // namespace VAVAdadizV4
#endif

#endif
