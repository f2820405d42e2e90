// The netplay plan commits: the vanilla clear, the lobby and direct plans, the title's
// netplay profile and the own-view plans, with the mod plan a lobby offers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mods/mod_resolution.h"

struct DOZIzeNetplayProfile;

namespace VAVAdadizV4 {

// The host's mod plan as a lobby offers it; texts are NUL-terminated.
struct NetplayModOffer {
    struct Package {
        char id[96];
        char version[96];
        char features[392]; // the netplay feature list
    };
    uint32_t present = 0;
    int32_t aspect_width = 0;
    int32_t aspect_height = 0;
    char plan_fingerprint[96] = {};
    int32_t package_count = 0; // 0 to 12
    Package offered_packages[12] = {};
};

// Where the offer comes from; null puts back the lobby client's own record, which carries
// no mod plan in this build.
using NetplayModOfferSource = const NetplayModOffer* (*)();
void mod_runtime_set_netplay_offer_source(NetplayModOfferSource source);
const NetplayModOffer* mod_runtime_netplay_offer();

bool mod_runtime_clear_for_netplay(std::string* error);

// The trusted-settings fingerprint of an offer on this machine.
bool mod_runtime_netplay_settings_fingerprint(const NetplayModOffer* offer, std::string& fingerprint,
                                              std::string* error);
bool prepare_profile_settings(const DOZIzeNetplayProfile& profile, const NetplayModOffer* offer, ModResolution& plan,
                              std::string& fingerprint, std::string* error);

// Keys "package/feature" of the features that only touch this player's view, in byte order.
std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution& plan);
void commit_netplay_own_features(const std::string& disc_path, std::string* error, bool host_only);
bool mod_runtime_netplay_input_active();

} // namespace VAVAdadizV4
