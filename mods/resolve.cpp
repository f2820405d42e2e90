// resolve: the player's choices for one game image turned into the plan the mod runtime
// commits, or the reasons none can be made. Which packages take part, the checks on each,
// their dependency order, then each package's part of the plan, the whole-plan checks and
// the fingerprint. Nothing in the packages or the choices throws; a built-in resolver's
// exception reaches the caller.
#include <algorithm>
#include <string>
#include <vector>

#include "mods/internal/feature_rules.h"
#include "mods/internal/resolve_steps.h"
#include "mods/internal/semver.h"
#include "mods/manifest_queries.h"
#include "mods/mod_package_manager.h"
#include "mods/plan_text.h"
#include "mods/seams/resolve_registries.h"

namespace VAVAdadizV4 {

namespace {

// Must equal the length of the prefix, since the resolver id is cut out at this position.
constexpr std::size_t kBuiltinPrefix = 8; // "builtin:"

// The targets are alternatives, and within one each stated part must match. "*" accepts any game
// and an empty digest accepts any image, but a package with no targets at all matches nothing.
bool targets_image(const ModPackage& package, const std::string& game_id, const std::string& exe_sha256,
                   const std::string& disc_sha256) {
    // Byte for byte: a digest in capitals names another image.
    return std::any_of(package.targets.begin(), package.targets.end(), [&](const ModTarget& t) {
        return (t.game_id == "*" || t.game_id == game_id) && (t.exe_sha256.empty() || t.exe_sha256 == exe_sha256) &&
               (t.disc_sha256.empty() || t.disc_sha256 == disc_sha256);
    });
}

// Holds the working state of a single resolve call. The selections must be filled in first, then
// activate, check_packages, order_by_dependencies and plan_packages run in that order, each
// relying on what the earlier ones left. Problems are appended to the plan's errors, and the
// manager and plan are borrowed, so both must outlive this object.
class Resolver {
  public:
    Resolver(const ModPackageManager& manager, ModResolution& plan) : manager_(manager), plan_(plan) {}

    void activate(const std::string& game_id, const std::string& exe_sha256, const std::string& disc_sha256) {
        // Walks the installed catalog and not the selections, so a choice for a package with no
        // catalog entry raises no error here.
        for (const auto& [id, versions] : manager_.catalog) {
            const ModSelection& selection = selection_or_empty(selections_, id);
            const ModPackage* package = find_selected(manager_.catalog, id, selection);
            if (!package) {
                // Reported only when a selection exists for the package; otherwise the lack of a
                // usable version is no fault of any choice.
                if (selections_.count(id)) plan_.errors.push_back("selected package/version is not installed: " + id);
                continue;
            }
            const bool any_on = std::any_of(package->features.begin(), package->features.end(),
                                            [&](const ModFeature& f) { return feature_on(*package, selection, f.id); });
            // Packages with nothing switched on leave before the target test, so having mods for
            // another game installed does no harm until one is enabled.
            if (!any_on) continue;
            if (targets_image(*package, game_id, exe_sha256, disc_sha256))
                active_.emplace(id, package);
            else
                plan_.errors.push_back("package does not target this game/image: " + id);
        }
    }

    void check_packages() {
        for (const auto& [id, package] : active_) {
            check_dependencies(*package);
            // It is enough for one side to list the conflict. If both packages list each other,
            // two messages appear.
            for (const std::string& other : package->conflicts)
                if (active_.count(other)) plan_.errors.push_back(id + " conflicts with " + other);
            const ModSelection& selection = selection_or_empty(selections_, id);
            std::string feature, message;
            if (!package_constraints_satisfied(*package, selection, &feature, &message))
                plan_.errors.push_back(id + "/" + feature + ": " + message);
            if (selections_.count(id)) check_stored_values(*package, selection);
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (package->resolver.rfind("builtin:", 0) == 0) {
                const std::string resolver_id = package->resolver.substr(kBuiltinPrefix);
                // Looked up before planning starts, so a missing resolver stops the plan before
                // any package's writes are gathered or media loaded.
                if (!mod_registry_seams.find_builtin_resolver(resolver_id))
                    plan_.errors.push_back(id + ": built-in resolver is unavailable: " + resolver_id);
            }
        }
    }

    void order_by_dependencies() {
        for (const auto& [id, package] : active_) visit(id);
    }

    void plan_packages(bool skip_prepared_media) {
        for (const ModPackage* package : plan_.packages) {
            const ModSelection& selection = selection_or_empty(selections_, package->id);
            ModResourceLoader loader(*package, selection); // a fresh cache for each package
            const PackageContributions contributions{manager_, active_, selections_, *package,
                                                     selection, loader,  skip_prepared_media};
            // The two branches differ only in where writes come from: the manifest's patches, or
            // the resolver's own code. Derived discs belong to the declarative form, while
            // overlays, plugins and resources are gathered for both.
            if (package->resolver == "declarative") {
                contributions.derived_discs(plan_);
                append_patch_writes(*package, selection, plan_.writes, plan_.errors);
            } else {
                run_builtin(*package, selection);
            }
            contributions.overlays(plan_);
            contributions.plugins(plan_);
            contributions.resources(plan_);
        }
    }

    // Handed out by mutable reference so that resolve can fill it before activate reads it.
    std::map<std::string, ModSelection>& selections() { return selections_; }

  private:
    enum class Visit { in_progress, finished };

    void check_dependencies(const ModPackage& package) {
        for (const ModRequirement& dependency : package.dependencies) {
            const auto found = active_.find(dependency.id);
            // An installed package that is switched off counts as missing here, because only
            // active packages are searched.
            if (found == active_.end()) {
                plan_.errors.push_back(package.id + " requires enabled package " + dependency.id);
                continue;
            }
            // An empty range means any version, and the message then shows "*" instead of ending
            // in a blank.
            const std::string range = dependency.version.empty() ? "*" : dependency.version;
            if (!version_satisfies(found->second->version, range))
                plan_.errors.push_back(package.id + " requires " + dependency.id + " " + range);
        }
    }

    // Only values the player stored; defaults were checked when the manifest was read.
    void check_stored_values(const ModPackage& package, const ModSelection& selection) {
        for (const ModOption& option : package.options) {
            const ModFeature* feature = find_feature(package, option.feature);
            // Options of a feature that is off or unknown are passed over, so an outdated value
            // stored for a disabled feature does not block the plan.
            if (!feature || !feature_on(package, selection, feature->id)) continue;
            const std::map<std::string, std::string>* values = &selection.values;
            // The values of a legacy feature sit on the selection itself; any other feature keeps
            // them in its own entry, and without one nothing is stored to check.
            if (!feature->legacy) {
                const auto entry = selection.features.find(feature->id);
                if (entry == selection.features.end()) continue;
                values = &entry->second.values;
            }
            const auto stored = values->find(option.id);
            if (stored != values->end() && !valid_option_value(option, stored->second))
                plan_.errors.push_back(package.id + "/" + feature->id + ": invalid value for " + option.id);
        }
    }

    // Depth-first walk that appends a package after its dependencies: if a requires b and b
    // requires c, the plan gets c, b, a. The in-progress mark detects cycles: with a and b
    // requiring each other, the second arrival at a reports the cycle and returns, which also ends
    // the recursion.
    void visit(const std::string& id) {
        const auto state = visits_.find(id);
        if (state != visits_.end()) {
            if (state->second == Visit::in_progress) plan_.errors.push_back("dependency cycle includes " + id);
            return;
        }
        visits_[id] = Visit::in_progress;
        const ModPackage* package = active_.at(id);
        std::vector<std::string> dependencies;
        // Inactive dependencies are dropped because active_.at would throw for them;
        // check_dependencies has already reported them.
        for (const ModRequirement& dependency : package->dependencies)
            if (active_.count(dependency.id)) dependencies.push_back(dependency.id);
        // Sorting by id makes the package order, and with it the fingerprint, independent of how a
        // manifest lists its dependencies.
        std::sort(dependencies.begin(), dependencies.end());
        for (const std::string& dependency : dependencies) visit(dependency);
        visits_[id] = Visit::finished;
        plan_.packages.push_back(package);
    }

    void run_builtin(const ModPackage& package, const ModSelection& selection) {
        // substr throws when the start lies past the end, so it is clamped: a three-letter
        // resolver text gives an empty id and falls into the error below.
        const std::string resolver_id = package.resolver.substr(std::min(package.resolver.size(), kBuiltinPrefix));
        const ModBuiltinResolver* resolver = mod_registry_seams.find_builtin_resolver(resolver_id);
        if (!resolver) { // a resolver text that is neither form, in a package built past the reader
            plan_.errors.push_back(package.id + ": built-in resolver is unavailable: " + resolver_id);
            return;
        }
        const ModBuiltinResolverContext context{&active_, &selections_};
        // The resolver appends straight to the plan's writes and errors. The general message is
        // added only if it returns false and the plan has no error yet, so a specific reason is
        // not followed by a vague one. Errors it adds while returning true still fail the plan.
        if (!(*resolver)(package, selection, context, plan_.writes, plan_.errors) && plan_.errors.empty())
            plan_.errors.push_back(package.id + ": built-in resolver failed");
    }

    const ModPackageManager& manager_;
    ModResolution& plan_;
    std::map<std::string, ModSelection> selections_;
    // Holds package pointers obtained through the manager's catalog, so the catalog must not
    // change while they are in use.
    ActivePackages active_;
    std::map<std::string, Visit> visits_;
};

// A failed plan keeps only what explains the failure.
void keep_reasons_only(ModResolution& plan) {
    // Errors, diagnostics and implicit features are kept. The fingerprint and selections need no
    // clearing because resolve sets them only on success.
    plan.packages.clear();
    plan.writes.clear();
    plan.overlays.clear();
    plan.derived_discs.clear();
    plan.plugins.clear();
    plan.resources.clear();
}

} // namespace

ModResolution ModPackageManager::resolve(const std::string& game_id, const std::string& exe_sha256,
                                         const std::string& disc_sha256, bool skip_prepared_media) const {
    ModResolution plan;
    Resolver resolver(*this, plan);
    // Has to come before activate, which reads these selections to pick versions and features.
    // Errors found while building them do not stop the checks below, so they are reported
    // together.
    resolver.selections() = effective_selections(&plan.implicit_features, &plan.diagnostics, &plan.errors);
    resolver.activate(game_id, exe_sha256, disc_sha256);
    resolver.check_packages();
    resolver.order_by_dependencies();
    // Stops before planning, so no resolver runs and no media is loaded for a plan that already
    // failed, and plan_packages never sees an order built from a cycle.
    if (!plan.errors.empty()) {
        keep_reasons_only(plan);
        return plan;
    }
    resolver.plan_packages(skip_prepared_media);
    // Runs after the last package because it needs every package's contributions together.
    check_whole_plan(plan);
    if (!plan.errors.empty()) {
        keep_reasons_only(plan);
        return plan;
    }
    // Hashes the effective selections, not just the stored ones. For an active package with
    // prepare steps, skipping prepared media can leave out overlays and resources, so a preview's
    // fingerprint may differ from that of the full plan.
    plan.fingerprint = fingerprint_text(canonical_plan_text(disc_sha256, resolver.selections(), plan));
    plan.selections = resolver.selections();
    plan.ok = true;
    return plan;
}

} // namespace VAVAdadizV4
