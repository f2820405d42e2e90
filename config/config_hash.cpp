// The configuration hash names compiled-code cache directories that persist
// between runs, and the generator computes the same value on its side: any
// change to what is fed, or in which order, orphans every existing cache.
#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

#include "config/game_config.h"
#include "config/game_options.h"

namespace VAVAdadizV4 {

namespace {

// Drops the top three address bits, so a site written as 0x80012340 or 0xA0012340 feeds the same
// 0x00012340.
constexpr std::uint32_t kPhys = 0x1FFFFFFFu;

// A running 32-bit hash in FNV-1a form: xor in a byte, then multiply by the FNV prime, wrapping
// modulo 2^32. Every feed ends in byte(), and the result depends on order. Lists put a name and a
// count before their items, so {1} followed by {2, 3} feeds other bytes than {1, 2} followed by
// {3}.
class ConfigHash {
  public:
    std::uint32_t value() const { return state_; }

    void byte(std::uint8_t b) { state_ = (state_ ^ b) * 16777619u; }

    // Feeds the low byte first by shifting, so the host's byte order has no effect: 0x01020304
    // goes in as 04, 03, 02, 01.
    void word(std::uint32_t w) {
        for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(w >> shift));
    }

    void name(const char* text) {
        for (const char* c = text; *c; ++c) byte(static_cast<std::uint8_t>(*c));
        // The zero byte marks where the name ends, so its last letters cannot merge with the data
        // that follows.
        byte(0);
    }

    // Narrowed to 32 bits so that hosts with a 4-byte and an 8-byte size_t feed the same four
    // bytes.
    void count(std::size_t n) { word(static_cast<std::uint32_t>(n)); }

    // Order and repeats of a site list carry no meaning.
    void words(const char* list_name, std::vector<std::uint32_t> list) {
        name(list_name);
        // Works on the by-value copy, leaving the configuration untouched. {8, 4, 8} feeds the
        // count 2, then 4 and 8; an empty list still feeds its name and a count of 0.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        count(list.size());
        for (std::uint32_t w : list) word(w);
    }

    // Records sorted by `key`; each fed by `feed`.
    template <class Record, class Key, class Feed>
    void records(const char* list_name, const std::vector<Record>& list, Key key, Feed feed) {
        name(list_name);
        // Repeated records are counted and fed, unlike the repeats that words() drops.
        count(list.size());
        // Sorting pointers leaves the configuration's own order alone and copies no records.
        std::vector<const Record*> order;
        order.reserve(list.size());
        for (const Record& r : list) order.push_back(&r);
        std::sort(order.begin(), order.end(), [&key](const Record* a, const Record* b) { return key(*a) < key(*b); });
        for (const Record* r : order) feed(*r);
    }

  private:
    // Differs from the standard FNV offset basis, 2166136261, so a stock FNV-1a routine does not
    // reproduce these hashes.
    std::uint32_t state_ = 0x8FA669A6u;
};

// An explicit width wins, then the first screen width as configured, then 320. With no explicit
// width, {384, 320} gives 384 but {320, 384} gives 320, so here the order of that list matters
// although words() ignores it.
std::uint32_t clip_edge_width_of(const GameConfig& cfg) {
    if (cfg.clip_edge_width != 0) return static_cast<std::uint32_t>(cfg.clip_edge_width);
    return cfg.screen_w_imms.empty() ? 320u : cfg.screen_w_imms.front();
}

// Each step feeds the hash in a fixed order: reordering them changes every cache key.
void hash_mod_sites(ConfigHash& h, const GameConfig& cfg) {
    h.words("sprite_tag_funcs", cfg.sprite_tag_funcs);
    h.words("mod_function_entry_funcs", cfg.mod_function_entry_funcs);
    // Even an empty list would feed its name and count. The guard keeps the hash of a
    // configuration without such sites as it was, so removing it changes the hash of all of those;
    // the other emptiness tests work the same way.
    if (!cfg.packed_x_sites.empty()) {
        h.records(
            "cull_packed_x", cfg.packed_x_sites, [](const auto& s) { return s.address & kPhys; },
            [&h](const auto& s) {
                h.word(s.address & kPhys);
                h.word(s.expected);
            });
    }
    if (!cfg.masked_reject_sites.empty()) {
        h.records(
            "cull_masked_reject", cfg.masked_reject_sites, [](const auto& s) { return s.address & kPhys; },
            [&h](const auto& s) {
                h.word(s.address & kPhys);
                h.word(s.expected);
                h.word(s.reject_mask);
            });
    }
    if (!cfg.mod_instruction_sites.empty()) h.words("mod_instruction_sites", cfg.mod_instruction_sites);
    if (!cfg.mod_immediate_sites.empty()) {
        h.records(
            "mod_immediate_sites", cfg.mod_immediate_sites,
            [](const auto& s) { return std::make_tuple(s.address & kPhys, s.expected); },
            [&h](const auto& s) {
                h.word(s.address & kPhys);
                h.word(s.expected);
                h.word(s.group);
                // The number of values varies by record, so the count marks where the next record
                // begins.
                h.count(s.values.size());
                for (std::uint16_t v : s.values) h.word(v);
            });
    }
}

// These lists are fed as configured, without kPhys, so respelling an address in another segment
// changes the hash. Lists without a guard feed their name and count even when empty, and adding a
// guard to one would change existing hashes.
void hash_cull_site_lists(ConfigHash& h, const GameConfig& cfg) {
    h.words("cull_bias", cfg.bias_sites);
    if (!cfg.bias_lower_sites.empty()) h.words("cull_bias_lower", cfg.bias_lower_sites);
    h.words("cull_range", cfg.range_sites);
    h.words("cull_a1", cfg.a1_sites);
    h.words("cull_screen_x", cfg.screen_x_sites);
    h.words("cull_slti", cfg.slti_sites);
    h.words("cull_slti_lower", cfg.slti_lower_sites);
    h.words("cull_bltz", cfg.bltz_sites);
    h.words("cull_negsub", cfg.negsub_sites);
    h.words("cull_vxrange", cfg.vxrange_sites);
    h.words("cull_depth", cfg.depth_sites);
    h.words("cull_plane_nx", cfg.plane_nx_sites);
    h.words("cull_xclip_load", cfg.xclip_load_sites);
    h.words("cull_nclip_keep", cfg.nclip_keep_sites);
    h.words("cull_nclip_exact", cfg.nclip_exact_sites);
    h.words("cull_branch_keep", cfg.branch_keep_sites);
    h.words("cull_w_imms", cfg.screen_w_imms);
    h.words("cull_h_imms", cfg.screen_h_imms);
    h.words("backdrop_x", cfg.backdrop_x_sites);
    h.words("backdrop_unsquash", cfg.backdrop_unsquash_funcs);
    if (!cfg.bgez_sites.empty()) h.words("cull_bgez", cfg.bgez_sites);
    if (!cfg.clip_edge_x_load_sites.empty()) {
        h.words("cull_clip_edge_x_load", cfg.clip_edge_x_load_sites);
        // The width matters only with clip-edge sites, so it is fed inside their guard; changing
        // it has no effect on other configurations.
        h.word(clip_edge_width_of(cfg));
    }
    if (!cfg.local_viewport_width_sites.empty()) h.words("local_viewport_width", cfg.local_viewport_width_sites);
}

void hash_flags_and_streaming_sites(ConfigHash& h, const GameConfig& cfg) {
    h.name("flags");
    h.word(cfg.auto_screen_x ? 1u : 0u);
    h.word(cfg.auto_backdrop ? 1u : 0u);
    h.word(cfg.bg2d.init_func);
    // The cast to unsigned is well defined for a negative number too: -1 would feed 0xFFFFFFFF.
    h.word(static_cast<std::uint32_t>(cfg.guard_pixels));
    h.word(static_cast<std::uint32_t>(cfg.activation_guard_pixels));

    // The streaming sites are baked into compiled code, so code generated for other sites must
    // not load; a configuration without them hashes as before.
    const auto& bg = cfg.bg2d;
    const std::uint32_t bg_sites[] = {bg.count_site,        bg.startcol_site, bg.startx_site, bg.stream_left_site,
                                      bg.stream_right_site, bg.bufbase_site,  bg.cap_site};
    // One non-zero site is enough to feed all seven, zeros included. The position of a word tells
    // which site it is, so the array's order is part of the hash.
    if (std::any_of(std::begin(bg_sites), std::end(bg_sites), [](std::uint32_t a) { return a != 0; })) {
        h.name("bg2d_sites");
        for (const std::uint32_t a : bg_sites) h.word(a & 0x1FFFFFFFu);
    }
}

void hash_cull_site_records(ConfigHash& h, const GameConfig& cfg) {
    h.records(
        "signed_x_bounds", cfg.signed_x_bound_sites,
        [](const auto& s) { return std::make_tuple(s.address, s.expected); },
        [&h](const auto& s) {
            h.word(s.address);
            h.word(s.expected);
        });
    // The key holds every field that is fed, so records that tie feed the same bytes and their
    // order cannot alter the hash.
    h.records(
        "cull_keep", cfg.cull_keep_sites,
        [](const auto& s) { return std::make_tuple(s.address, s.expected, s.result); },
        [&h](const auto& s) {
            h.word(s.address);
            h.word(s.expected);
            h.word(s.result);
        });
    if (!cfg.cull_sxy_sites.empty()) {
        h.records(
            "cull_sxy", cfg.cull_sxy_sites, [](const auto& s) { return s.fold_addresses.at(0); },
            [&h](const auto& s) {
                // Fed first because it sets the record's length: 3 vertices give 1 + 3 * 3 + 2 =
                // 12 words. A count beyond the stored entries makes at() throw instead of reading
                // past them.
                h.word(s.vertex_count);
                for (std::uint32_t i = 0; i < s.vertex_count; ++i) {
                    h.word(s.fold_addresses.at(i));
                    h.word(s.fold_expected.at(i));
                    h.word(s.vertex_regs.at(i));
                }
                h.word(s.consumer_address);
                h.word(s.consumer_expected);
            });
    }
    if (!cfg.cull_scale_sites.empty()) {
        h.records(
            "cull_scale", cfg.cull_scale_sites, [](const auto& s) { return s.address; },
            [&h](const auto& s) {
                h.word(s.address);
                h.word(s.expected);
                h.word(s.operand);
                h.word(static_cast<std::uint32_t>(s.half_extent));
            });
    }
    h.records(
        "cull_angle", cfg.cull_angle_sites, [](const auto& s) { return std::make_tuple(s.address, s.expected); },
        [&h](const auto& s) {
            h.word(s.address);
            h.word(s.expected);
        });
    h.records(
        "aspect_cone", cfg.aspect_cone_sites, [](const auto& s) { return std::make_tuple(s.address, s.expected); },
        [&h](const auto& s) {
            h.word(s.address);
            h.word(s.expected);
            // The order in this braced list is the order fed, so a new field or a swap changes the
            // hash of every configuration that has aspect-cone sites.
            for (std::int32_t v : {s.cosine_threshold, s.object_reg, s.x_reg, s.z_reg, s.y_reg})
                h.word(static_cast<std::uint32_t>(v));
            h.word(s.queue_guard ? 1u : 0u);
        });
}

// These settings carry no names or counts; only their fixed positions tell them apart.
void hash_aspect_cone_settings(ConfigHash& h, const GameConfig& cfg) {
    const AspectConeSettings& ac = cfg.aspect_cone;
    h.word(ac.forward_addr);
    // The offsets are fed only when they differ from 0, 2, 4, so configurations with those
    // defaults hash as if the field did not exist. The marker word goes in first to set the three
    // extra words apart from the settings that follow.
    if (ac.forward_offsets != std::array<std::uint32_t, 3>{0, 2, 4}) {
        h.word(0x41584953u);
        for (std::uint32_t v : ac.forward_offsets) h.word(v);
    }
    for (std::uint32_t v :
         {ac.object_type_offset, ac.object_reg, ac.x_reg, ac.z_reg, ac.y_reg, ac.hysteresis_pixels, ac.queue_reserve})
        h.word(v);
    for (const auto* triple : {&ac.queue_count_addrs, &ac.queue_capacities, &ac.queue_type_masks})
        for (std::uint32_t v : *triple) h.word(v);
}

void hash_patches_and_batches(ConfigHash& h, const GameConfig& cfg) {
    // Unlike the cull records above, patch addresses are masked in both the key and the feed, so
    // the same patch written for another segment hashes alike.
    h.records(
        "instruction_patches", cfg.patches,
        [](const RavedailerPatch& p) { return std::make_tuple(p.address & kPhys, p.expected, p.replacement); },
        [&h](const RavedailerPatch& p) {
            h.word(p.address & kPhys);
            h.word(p.expected);
            h.word(p.replacement);
        });

    h.name("load_charge_batch");
    h.word(cfg.load_charge_batch ? 1u : 0u);
    // Sorted but not stripped of repeats, so naming a function twice raises the count and changes
    // the hash. The list is fed whether or not the flag is set.
    std::vector<std::uint32_t> batch = cfg.load_charge_batch_funcs;
    std::sort(batch.begin(), batch.end());
    h.count(batch.size());
    for (std::uint32_t f : batch) h.word(f);
    // The game's stores of its persistent options, from the game_options.toml the run reads
    // beside this configuration; fed only when present, so other titles keep their caches.
    std::vector<std::uint32_t> sites;
    // Without a configuration path there is no folder to look in, so the step is skipped.
    // Otherwise the hash also depends on a file outside cfg: the same GameConfig can hash
    // differently once the option file beside it changes.
    if (!cfg.config_path.empty())
        for (std::uint32_t pc : game_option_store_sites_beside(cfg.config_path)) sites.push_back(pc & kPhys);
    if (!sites.empty()) h.words("game_option_store_sites", sites);
}

} // namespace

// The order of these calls is part of the hash, so a new group belongs behind a guard that feeds
// nothing when it is unused. The state is local, so each call starts afresh.
std::uint32_t overlay_codegen_config_hash(const GameConfig& cfg) {
    ConfigHash h;
    hash_mod_sites(h, cfg);
    hash_cull_site_lists(h, cfg);
    hash_flags_and_streaming_sites(h, cfg);
    hash_cull_site_records(h, cfg);
    hash_aspect_cone_settings(h, cfg);
    hash_patches_and_batches(h, cfg);
    return h.value();
}

} // namespace VAVAdadizV4
