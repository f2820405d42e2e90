// Feature states, option values, conditions, requirement propagation, the switch-off
// cascade and the constraint checks, all read from one selection. The editors hand in a
// working copy that already carries the change, so an edit is judged on what it would
// leave behind.
#include <set>
#include <string>

#include "mods/internal/feature_rules.h"
#include "mods/manifest_queries.h"

namespace VAVAdadizV4 {

namespace {

// Answers questions about one package from its manifest record and one selection, and makes the
// two kinds of edit that constraints cause. feature_on and effective_option_value are the base:
// conditions and constraint checks go through them, so an explicit choice and a default count
// alike. apply_feature_requirements starts from a feature being switched on and forces what it
// needs; cascade_unsatisfied_feature_requirements switches off features whose needs are gone. Both
// skip ordered_integer constraints, which package_constraints_satisfied does check. set_error
// returns false, so a check can report and fail in one return.
bool set_error(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Falls back to the id when the feature is undeclared or has an empty name, so a message still
// names something.
std::string display_name(const ModPackage& package, const std::string& feature_id) {
    const ModFeature* feature = find_feature(package, feature_id);
    return feature && !feature->name.empty() ? feature->name : feature_id;
}

std::string option_name(const ModPackage& package, const std::string& feature_id, const std::string& option_id) {
    const ModOption* option = find_option(package, feature_id, option_id);
    return option && !option->label.empty() ? option->label : option_id;
}

} // namespace

// The pointer refers into `package` and is valid only while its feature list stays unchanged.
const ModFeature* find_feature(const ModPackage& package, const std::string& feature_id) {
    for (const ModFeature& feature : package.features)
        if (feature.id == feature_id) return &feature;
    return nullptr;
}

const ModFeatureSelection* find_feature_selection(const ModPackage& package, const ModSelection& selection,
                                                  const std::string& feature_id) {
    const ModFeature* feature = find_feature(package, feature_id);
    if (!feature || feature->legacy) return nullptr;
    const auto entry = selection.features.find(feature_id);
    return entry == selection.features.end() ? nullptr : &entry->second;
}

bool feature_on(const ModPackage& package, const ModSelection& selection, const std::string& feature_id) {
    const ModFeature* feature = find_feature(package, feature_id);
    if (!feature) return false;
    if (feature->legacy) return selection.enabled;
    const auto entry = selection.features.find(feature_id);
    // An entry can exist merely to hold option values; unless it is marked explicit, its `enabled`
    // is ignored and the default decides.
    if (entry != selection.features.end() && entry->second.enabled_explicit) return entry->second.enabled;
    return feature->default_enabled;
}

std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   const std::string& feature_id, const std::string& option_id) {
    const ModFeature* feature = find_feature(package, feature_id);
    // A legacy feature keeps its option values on the selection itself, other features in their
    // own entry. Either way a missing value falls through to the option's default.
    if (feature && feature->legacy) {
        const auto stored = selection.values.find(option_id);
        if (stored != selection.values.end()) return stored->second;
    } else if (const ModFeatureSelection* entry = find_feature_selection(package, selection, feature_id)) {
        const auto stored = entry->values.find(option_id);
        if (stored != entry->values.end()) return stored->second;
    }
    const ModOption* option = find_option(package, feature_id, option_id);
    return option ? option->default_value : std::string();
}

bool conditions_match(const ModPackage& package, const ModSelection& selection, const std::string& feature_id,
                      const ModConditions& conditions) {
    for (const auto& [option_id, value] : conditions)
        if (effective_option_value(package, selection, feature_id, option_id) != value) return false;
    return true;
}

bool apply_feature_requirements(const ModPackage& package, ModSelection& selection, const std::string& feature_id,
                                std::set<std::string>& visiting, std::string* error) {
    // With a requiring b and b requiring a, the call for a switches b on, the call for b switches
    // a on, and the second call for a returns here.
    if (!visiting.insert(feature_id).second) return true; // a cycle closes here
    for (const ModConstraint& constraint : package.constraints) {
        if (constraint.kind != ModConstraintKind::requires_feature || constraint.feature != feature_id) continue;
        const ModFeature* required = find_feature(package, constraint.requires_feature);
        // A legacy feature has no entry to switch on, so it cannot be demanded.
        if (!required || required->legacy) {
            visiting.erase(feature_id);
            return set_error(error, feature_id + ": has an invalid feature requirement");
        }
        ModFeatureSelection& entry = selection.features[required->id];
        entry.enabled = true;
        entry.enabled_explicit = true;
        // Replaces a value the player stored, since the constraint holds only with this one.
        if (!constraint.requires_option.empty()) entry.values[constraint.requires_option] = constraint.requires_value;
        if (!apply_feature_requirements(package, selection, required->id, visiting, error)) {
            visiting.erase(feature_id);
            return false;
        }
    }
    // Leaves the path, so a feature reached along two branches is followed on both; only a repeat
    // within one path counts as a cycle.
    visiting.erase(feature_id);
    return true;
}

void cascade_unsatisfied_feature_requirements(const ModPackage& package, ModSelection& selection) {
    if (package.constraints.empty()) return;
    // Only switches off, so the passes end.
    for (bool changed = true; changed;) {
        changed = false;
        // Switching one feature off can break a constraint already passed in this sweep. With a
        // requires b listed before b requires c, and c off, pass 1 switches b off, pass 2 switches
        // a off, and pass 3 changes nothing.
        for (const ModConstraint& constraint : package.constraints) {
            if (constraint.kind != ModConstraintKind::requires_feature) continue;
            const ModFeature* feature = find_feature(package, constraint.feature);
            if (!feature || feature->legacy || !feature_on(package, selection, feature->id)) continue;
            if (runtime_constraint_satisfied(package, selection, constraint)) continue;
            ModFeatureSelection& entry = selection.features[feature->id];
            // Stored as an explicit off; otherwise a feature that is on by default would stay on
            // and the passes would not end.
            entry.enabled = false;
            entry.enabled_explicit = true;
            changed = true;
        }
    }
}

// Judges one constraint against `selection` without changing it. The reason leaves out the
// constraint's feature, which package_constraints_satisfied hands back separately.
bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* error) {
    if (!feature_on(package, selection, constraint.feature)) return true; // binds only while its feature is on
    switch (constraint.kind) {
        case ModConstraintKind::requires_feature: {
            const std::string name = display_name(package, constraint.requires_feature);
            if (!feature_on(package, selection, constraint.requires_feature))
                return set_error(error, "requires " + name + " to be enabled");
            if (constraint.requires_option.empty()) return true;
            if (effective_option_value(package, selection, constraint.requires_feature, constraint.requires_option) ==
                constraint.requires_value)
                return true;
            return set_error(error, "requires " + name + " " +
                                        option_name(package, constraint.requires_feature, constraint.requires_option) +
                                        " = " + constraint.requires_value);
        }
        case ModConstraintKind::ordered_integer: {
            // Feeds the selection's effective values to the same comparison the manifest reader
            // runs on the defaults.
            const auto value_of = [&](const std::string& option_id) {
                return effective_option_value(package, selection, constraint.feature, option_id);
            };
            return constraint_satisfied(package, constraint, value_of, error);
        }
    }
    return set_error(error, "unsupported constraint kind");
}

bool package_constraints_satisfied(const ModPackage& package, const ModSelection& selection,
                                   std::string* failing_feature, std::string* error) {
    for (const ModConstraint& constraint : package.constraints) {
        std::string reason;
        // `failing_feature` and `error` are written only on a failure; when all constraints hold
        // they keep what the caller had in them.
        if (runtime_constraint_satisfied(package, selection, constraint, &reason)) continue;
        if (failing_feature) *failing_feature = constraint.feature;
        return set_error(error, std::move(reason));
    }
    return true;
}

} // namespace VAVAdadizV4
