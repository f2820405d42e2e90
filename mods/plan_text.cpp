/*
 * Puts plan entries into a repeatable order and renders a finished plan as text that can be
 * hashed. canonical_plan_text begins with the disc digest, passes the packages and writes to
 * append_packages and append_writes, and formats the remaining lists itself. It walks each list as
 * it stands, so sorting has to happen before the text is built. Case, number base and separators
 * are all part of the hashed bytes, and changing any of them changes the fingerprints of plans
 * that contain such a line. No state is kept between calls.
 */
#include "mods/plan_text.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include <fmt/format.h>

#include "machine/core/checksums.h"

namespace VAVAdadizV4 {

namespace {

// These words end up in the hashed text as well as in byte_resource. Any target other than the two
// named ones reads as disc_user.
const char* target_word(ModPatchTarget target) {
    switch (target) {
    case ModPatchTarget::main_exe:
        return "main_exe";
    case ModPatchTarget::disc_raw:
        return "disc_raw";
    default:
        return "disc_user";
    }
}

template <class Entry>
void stable_sort_by_order(std::vector<const Entry*>& entries) {
    // The comparison must stay strict, as the sort requires. Entries A, B, C with orders 5, 1, 5
    // come out as B, A, C.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry* a, const Entry* b) { return a->order < b->order; });
}

// `values` borrows a map inside the selection, so a FeatureState must not outlive that selection.
struct FeatureState {
    bool enabled = false;
    const std::map<std::string, std::string>* values = nullptr; // null: defaults only
};

// A legacy feature takes its state and values from the package-level selection, others from their
// own entry. Without a selection or an entry the manifest default holds. For example, an entry
// with `enabled` true but `enabled_explicit` false, on a feature that is off by default, gives
// disabled while its stored values still count.
FeatureState feature_state(const ModFeature& feature, const ModSelection* selection) {
    if (!selection) return {feature.default_enabled, nullptr};
    if (feature.legacy) return {selection->enabled, &selection->values};
    const auto it = selection->features.find(feature.id);
    if (it == selection->features.end()) return {feature.default_enabled, nullptr};
    // Values count whenever the feature selection exists; its state only once decided.
    return {it->second.enabled_explicit ? it->second.enabled : feature.default_enabled, &it->second.values};
}

void append_packages(std::string& text, const std::map<std::string, ModSelection>& selections,
                     const std::vector<const ModPackage*>& packages) {
    for (const ModPackage* package : packages) {
        // A package whose features are all host-only leaves no trace in the text, not even its id
        // and version.
        const bool contributes = std::any_of(package->features.begin(), package->features.end(),
                                             [](const ModFeature& f) { return !f.host_only; });
        if (!contributes) continue;
        text += fmt::format("{}@{}\n", package->id, package->version);
        const auto found = selections.find(package->id);
        // Null is kept apart from an empty selection: for a legacy feature, null means the
        // manifest default, while an existing selection means its own `enabled` flag.
        const ModSelection* selection = found == selections.end() ? nullptr : &found->second;
        for (const ModFeature& feature : package->features) {
            if (feature.host_only) continue;
            const FeatureState state = feature_state(feature, selection);
            text += fmt::format("feature:{}={}\n", feature.id, state.enabled ? "enabled" : "disabled");
            // Options are rescanned for each feature, which groups their lines under it and keeps
            // manifest order within the group.
            for (const ModOption& option : package->options) {
                if (option.feature != feature.id) continue;
                // Starts at the default and is redirected if a value is stored, so leaving an
                // option alone and storing its default give the same line.
                const std::string* value = &option.default_value;
                if (state.values) {
                    const auto v = state.values->find(option.id);
                    if (v != state.values->end()) value = &v->second;
                }
                text += fmt::format("feature:{}:{}={}\n", feature.id, option.id, *value);
            }
        }
    }
}

// A write without fields replaces its whole range and gives a line such as
// "main_exe@1f0:00ff>1234:pkg:feat" for address 496. One with fields is sparse: the expected bytes
// become the guard and only the listed fields are owned.
void append_writes(std::string& text, const std::vector<ModResolution::Write>& writes) {
    for (const ModResolution::Write& w : writes) {
        if (w.fields.empty()) {
            text += fmt::format("{}@{:x}:{}>{}:{}:{}\n", target_word(w.target), w.address, hex_bytes(w.expected),
                                hex_bytes(w.replace), w.package_id, w.feature_id);
            continue;
        }
        text += fmt::format("sparse_{}@{:x}:guard={}:owned=", target_word(w.target), w.address, hex_bytes(w.expected));
        // Fields are printed as stored, so sort_fields_by_offset must already have run for equal
        // writes to give equal text. The comma after the last field belongs to the format.
        for (const ModResolution::Write::Field& f : w.fields) text += fmt::format("{:x}={},", f.offset, hex_bytes(f.bytes));
        text += fmt::format(":{}:{}\n", w.package_id, w.feature_id);
    }
}

} // namespace

std::string fingerprint_text(const std::string& bytes) {
    std::uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    return psx::sha256_hex(digest);
}

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // The high half comes first, so 0x0f becomes "0f" and a byte always takes two characters.
        out += kDigits[b >> 4];
        out += kDigits[b & 0xf];
    }
    return out;
}

std::string byte_resource(ModPatchTarget target, std::uint64_t address) {
    // The end of the byte at the top of the address space wraps, as unsigned arithmetic does.
    return fmt::format("{}:0x{:x}-0x{:x}", target_word(target), address, address + 1);
}

bool parse_canonical_int64(const std::string& text, std::int64_t& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars skips no blanks and takes no "+". Empty text and 9223372036854775808 fail through
    // `ec`, and "12x" fails because parsing stops before the end.
    const auto [end, ec] = std::from_chars(first, last, out);
    if (ec != std::errc() || end != last) return false;
    // The round trip refuses "-0", "01" and the like that the conversion itself accepts.
    char rendered[24];
    // The longest int64 text has 20 characters, so 24 always suffice and the conversion needs no
    // error check.
    const auto back = std::to_chars(rendered, rendered + sizeof rendered, out);
    // For "007" the parsed value 7 renders as "7", which differs from the input, so the text is
    // refused.
    return std::string_view(rendered, static_cast<std::size_t>(back.ptr - rendered)) == text;
}

void sort_by_plan_order(std::vector<const ModPatch*>& patches) { stable_sort_by_order(patches); }
void sort_by_plan_order(std::vector<const ModOverlay*>& overlays) { stable_sort_by_order(overlays); }
void sort_by_plan_order(std::vector<const ModPlugin*>& plugins) { stable_sort_by_order(plugins); }

void sort_fields_by_offset(ModResolution::Write& write) {
    std::sort(write.fields.begin(), write.fields.end(),
              [](const ModResolution::Write::Field& a, const ModResolution::Write::Field& b) {
                  return a.offset < b.offset;
              });
}

std::string canonical_plan_text(const std::string& source_disc_sha256,
                                const std::map<std::string, ModSelection>& selections, const ModResolution& plan) {
    std::string text = "source_disc=" + source_disc_sha256 + "\n";
    append_packages(text, selections, plan.packages);
    append_writes(text, plan.writes);
    // An overlay is represented by its digest, not its bytes, which is why the digest has to match
    // the payload before the overlay joins the plan.
    for (const ModResolution::Overlay& o : plan.overlays)
        text += fmt::format("{}@{:x}:{}:{}:{}:{}\n",
                            o.target == ModPatchTarget::disc_raw ? "disc_raw_overlay" : "disc_user_overlay", o.offset,
                            o.sha256, o.expected_sha256, o.package_id, o.feature_id);
    // The patch path is left out, so the same package installed in another folder yields the same
    // line.
    for (const ModResolution::DerivedDisc& d : plan.derived_discs)
        text += fmt::format("derived_disc:{}:{}:{}:{}:{}\n", d.kind, d.patch_sha256, d.output_size, d.output_sha256,
                            d.package_id);
    for (const ModResolution::Plugin& p : plan.plugins)
        if (!p.netplay_host_only) text += fmt::format("plugin:{}:{}:{}\n", p.plugin_id, p.package_id, p.feature_id);
    for (const ModResolution::Resource& r : plan.resources) {
        text += fmt::format("resource:{}:{}:{}=", r.package_id, r.feature_id, r.resource_id);
        // Loaded data is named by format, size and digest, which makes the line independent of
        // where the file lies. Without data the path is all there is to tell one choice from
        // another, so the fingerprint then depends on it.
        text += r.data ? fmt::format("{}:{}:{}\n", r.format, r.data->size(), r.sha256) : r.path + "\n";
    }
    return text;
}

} // namespace VAVAdadizV4
