// The checks over the whole plan once every package has added its part: one derived-disc
// provider, one plugin per id, well-formed writes, and no two writes or overlays that
// disagree about a byte. Items are judged in plan order against those kept before them;
// range indexes find the kept ones that can meet a new item, so a plan of many separate
// writes does not compare every pair.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mods/internal/resolve_steps.h"
#include "mods/plan_text.h"

namespace VAVAdadizV4 {

namespace {

using Write = ModResolution::Write;
using Overlay = ModResolution::Overlay;

std::uint64_t end_of(std::uint64_t start, std::uint64_t size) {
    std::uint64_t end = 0;
    return __builtin_add_overflow(start, size, &end) ? std::numeric_limits<std::uint64_t>::max() : end;
}

// Kept items of one target by the span they cover.
class SpanIndex {
  public:
    void add(std::uint64_t start, std::uint64_t end, std::size_t item) {
        if (start >= end) return;
        by_start_[start].push_back({end, item});
        longest_ = std::max(longest_, end - start);
    }

    // Items whose span meets [start, end), in the order they were kept.
    std::vector<std::size_t> meeting(std::uint64_t start, std::uint64_t end) const {
        std::vector<std::size_t> items;
        if (start >= end || longest_ == 0) return items;
        const std::uint64_t lowest = start >= longest_ ? start - longest_ + 1 : 0;
        for (auto it = by_start_.lower_bound(lowest); it != by_start_.end() && it->first < end; ++it)
            for (const Span& span : it->second)
                if (span.end > start) items.push_back(span.item);
        std::sort(items.begin(), items.end());
        return items;
    }

  private:
    struct Span {
        std::uint64_t end;
        std::size_t item;
    };
    std::map<std::uint64_t, std::vector<Span>> by_start_;
    std::uint64_t longest_ = 0;
};

using TargetIndexes = std::map<std::uint32_t, SpanIndex>;

std::uint32_t space(ModPatchTarget target) { return static_cast<std::uint32_t>(target); }

// Bytes at consecutive addresses.
struct Run {
    std::uint64_t start;
    const std::vector<std::uint8_t>* bytes;

    std::uint64_t end() const { return end_of(start, bytes->size()); }
    std::uint8_t at(std::uint64_t address) const { return (*bytes)[address - start]; }
};

std::vector<Run> owned_runs(const Write& write) {
    if (write.fields.empty()) return {{write.address, &write.replace}};
    std::vector<Run> runs;
    for (const Write::Field& field : write.fields) runs.push_back({end_of(write.address, field.offset), &field.bytes});
    return runs;
}

Run guard_run(const Write& write) { return {write.address, &write.expected}; }

// The lowest address that both runs cover and where `differs` holds.
template <class Differs>
std::optional<std::uint64_t> first_in_common(const Run& a, const Run& b, Differs differs) {
    const std::uint64_t low = std::max(a.start, b.start);
    const std::uint64_t high = std::min(a.end(), b.end());
    for (std::uint64_t address = low; address < high; ++address)
        if (differs(address)) return address;
    return std::nullopt;
}

bool well_shaped(const Write& write) {
    if (write.expected.empty()) return false;
    if (write.fields.empty()) return write.replace.size() == write.expected.size();
    if (!write.replace.empty()) return false;
    std::uint64_t previous_end = 0;
    for (const Write::Field& field : write.fields) {
        std::uint64_t end = 0;
        if (field.bytes.empty() || field.offset < previous_end ||
            __builtin_add_overflow(field.offset, field.bytes.size(), &end) || end > write.expected.size())
            return false;
        previous_end = end;
    }
    return true;
}

bool same_write(const Write& a, const Write& b) {
    return a.address == b.address && a.expected == b.expected && a.replace == b.replace &&
           std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(), b.fields.end(),
                      [](const Write::Field& x, const Write::Field& y) {
                          return x.offset == y.offset && x.bytes == y.bytes;
                      });
}

struct Party {
    const std::string& package_id;
    const std::string& feature_id;
};

// `dropped` is the later item, `kept` the earlier one still in the plan.
void report(ModResolution& plan, const char* what, const std::string& code, Party dropped, Party kept) {
    ModResolution::Diagnostic diagnostic{dropped.package_id + "/" + dropped.feature_id + what + code + " with " +
                                             kept.package_id + "/" + kept.feature_id,
                                         code,
                                         dropped.package_id,
                                         dropped.feature_id,
                                         kept.package_id,
                                         kept.feature_id};
    plan.errors.push_back(diagnostic.message);
    plan.diagnostics.push_back(std::move(diagnostic));
}

constexpr const char* kIncompatibleGuard = " has an incompatible guard at ";
constexpr const char* kCollides = " collides at ";

// How a write fares beside a kept one: it stays, it is the same write (dropped silently),
// or it is dropped with a report.
enum class Verdict { stays, same, dropped };

Verdict judge(ModResolution& plan, const Write& write, const Write& kept) {
    if (same_write(write, kept)) return Verdict::same;
    const Run guard = guard_run(write), kept_guard = guard_run(kept);
    if (const auto address = first_in_common(guard, kept_guard, [&](std::uint64_t a) {
            return guard.at(a) != kept_guard.at(a);
        })) {
        report(plan, kIncompatibleGuard, byte_resource(write.target, *address), {write.package_id, write.feature_id},
               {kept.package_id, kept.feature_id});
        return Verdict::dropped;
    }
    for (const Run& kept_run : owned_runs(kept))
        for (const Run& run : owned_runs(write))
            if (const auto address = first_in_common(kept_run, run, [&](std::uint64_t a) {
                    return guard.at(a) != kept_guard.at(a) || run.at(a) != kept_run.at(a);
                })) {
                report(plan, kCollides, byte_resource(write.target, *address), {write.package_id, write.feature_id},
                       {kept.package_id, kept.feature_id});
                return Verdict::dropped;
            }
    return Verdict::stays;
}

void check_plugins(ModResolution& plan) {
    std::vector<ModResolution::Plugin> kept;
    std::map<std::string, std::size_t> by_id;
    for (ModResolution::Plugin& plugin : plan.plugins) {
        const auto [at, fresh] = by_id.try_emplace(plugin.plugin_id, kept.size());
        if (fresh) {
            kept.push_back(std::move(plugin));
            continue;
        }
        const ModResolution::Plugin& earlier = kept[at->second];
        if (earlier.package_id != plugin.package_id || earlier.feature_id != plugin.feature_id)
            report(plan, kCollides, "plugin:" + plugin.plugin_id, {plugin.package_id, plugin.feature_id},
                   {earlier.package_id, earlier.feature_id});
    }
    plan.plugins = std::move(kept);
}

// Leaves the kept writes in plan.writes and their guard spans in `indexes`.
void check_writes(ModResolution& plan, TargetIndexes& indexes) {
    std::vector<Write> kept;
    for (Write& write : plan.writes) {
        if (!well_shaped(write)) {
            plan.errors.push_back(write.package_id + "/" + write.feature_id + ": resolver emitted invalid write");
            continue;
        }
        SpanIndex& index = indexes[space(write.target)];
        const std::uint64_t end = end_of(write.address, write.expected.size());
        Verdict verdict = Verdict::stays;
        for (std::size_t k : index.meeting(write.address, end)) {
            verdict = judge(plan, write, kept[k]);
            if (verdict != Verdict::stays) break;
        }
        if (verdict != Verdict::stays) continue;
        index.add(write.address, end, kept.size());
        kept.push_back(std::move(write));
    }
    plan.writes = std::move(kept);
}

// True when a kept write owns a byte of the overlay with another value; reported then.
bool overlay_meets_write(ModResolution& plan, const Overlay& overlay, const SpanIndex& writes) {
    const Run run{overlay.offset, &overlay.data};
    // Owned bytes lie inside the guard, so the guard spans find every write that can meet it.
    for (std::size_t w : writes.meeting(run.start, run.end())) {
        const Write& write = plan.writes[w];
        for (const Run& owned : owned_runs(write))
            if (const auto address =
                    first_in_common(owned, run, [&](std::uint64_t a) { return owned.at(a) != run.at(a); })) {
                report(plan, kCollides, byte_resource(overlay.target, *address), {overlay.package_id, overlay.feature_id},
                       {write.package_id, write.feature_id});
                return true;
            }
    }
    return false;
}

// True when a kept overlay is the same one (silently) or disagrees about a byte (reported).
bool overlay_meets_overlay(ModResolution& plan, const Overlay& overlay, const std::vector<Overlay>& kept,
                           const SpanIndex& overlays) {
    const Run run{overlay.offset, &overlay.data};
    for (std::size_t o : overlays.meeting(run.start, run.end())) {
        const Overlay& other = kept[o];
        if (other.offset == overlay.offset && other.data == overlay.data &&
            other.expected_sha256 == overlay.expected_sha256)
            return true;
        const Run other_run{other.offset, &other.data};
        if (const auto address =
                first_in_common(other_run, run, [&](std::uint64_t a) { return other_run.at(a) != run.at(a); })) {
            report(plan, kCollides, byte_resource(overlay.target, *address), {overlay.package_id, overlay.feature_id},
                   {other.package_id, other.feature_id});
            return true;
        }
    }
    return false;
}

void check_overlays(ModResolution& plan, TargetIndexes& write_indexes) {
    std::vector<Overlay> kept;
    TargetIndexes overlay_indexes;
    for (Overlay& overlay : plan.overlays) {
        SpanIndex& index = overlay_indexes[space(overlay.target)];
        if (overlay_meets_write(plan, overlay, write_indexes[space(overlay.target)]) ||
            overlay_meets_overlay(plan, overlay, kept, index))
            continue;
        index.add(overlay.offset, end_of(overlay.offset, overlay.data.size()), kept.size());
        kept.push_back(std::move(overlay));
    }
    plan.overlays = std::move(kept);
}

} // namespace

void check_whole_plan(ModResolution& plan) {
    if (plan.derived_discs.size() > 1) {
        std::string providers;
        for (const ModResolution::DerivedDisc& disc : plan.derived_discs)
            providers += (providers.empty() ? "" : ", ") + disc.package_id;
        plan.errors.push_back("more than one derived-disc provider is active: " + providers);
    }
    check_plugins(plan);
    TargetIndexes write_indexes;
    check_writes(plan, write_indexes);
    check_overlays(plan, write_indexes);
}

} // namespace VAVAdadizV4
