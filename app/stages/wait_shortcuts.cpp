/*
 * Passes the title's wait settings to the idle-skip and VSync-query modules and builds the report
 * lines. The idle-skip settings go first, because the report is worded from the module's resulting
 * globals and not from the configuration.
 */
#include "app/stages/wait_shortcuts.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

#include "machine/kernel/idle_skip.h"
#include "machine/kernel/vsync_query_hle.h"

namespace VAVAdadizV4 {

std::vector<std::string> apply_wait_shortcuts(const GameConfig& cfg) {
    std::vector<std::string> lines;
    const RuntimeConfig& rc = cfg.runtime;
    // The result is a set of bits telling which of the two switches the environment decided; the
    // lines below test them one by one.
    const int from_env = psx_idle_skip_apply_start_settings(rc.idle_skip, rc.idle_skip_store_counters);
    const auto& sites = rc.idle_skip_store_counter_sites;
    // The count parameter is an int, so a larger size is capped instead of wrapping to a negative
    // number.
    psx_idle_skip_set_store_counter_sites(sites.data(), (int)std::min<size_t>(sites.size(), INT_MAX));

    // No build-selected wait family exists in this build, so only the override is named.
    lines.push_back(fmt::format("vavadadiz: idle_skip {}{}\n", g_idle_skip_enabled > 0 ? "enabled" : "disabled",
                                (from_env & PSX_IDLE_SKIP_FROM_ENV) ? " (environment override)" : ""));
    // Reported only when both switches are on. With an empty list the line still appears, saying 0
    // sites and that nothing is skipped.
    if (g_idle_skip_enabled > 0 && g_idle_skip_ext > 0)
        lines.push_back(fmt::format("vavadadiz: idle_skip store-counter loops on{}, {} audited site(s){}\n",
                                    (from_env & PSX_IDLE_SKIP_EXT_FROM_ENV) ? " (environment override)" : "",
                                    sites.size(), sites.empty() ? " -- none listed, so nothing is skipped" : ""));

    for (uint32_t ra : cfg.event_horizon_sites) psx_vsync_query_hle_add_event_horizon_site(ra);
    for (uint32_t ra : cfg.event_horizon_extra_sites) psx_vsync_query_hle_add_extra_event_horizon_site(ra);
    // The five addresses come together or not at all (the configuration insists).
    psx_vsync_query_hle_configure(cfg.vsync_query_func, cfg.vsync_query_counter_addr, cfg.vsync_query_gpustat_ptr_addr,
                                  cfg.vsync_query_timer1_ptr_addr, cfg.vsync_query_timer1_cache_addr);
    psx_vsync_query_hle_set_horizon_any(cfg.event_horizon_any ? 1 : 0);
    return lines;
}

} // namespace VAVAdadizV4
