// Step 10 of reading a manifest, second part: constraints between a feature's settings
// and requirements on other packages' features.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <toml.hpp>

#include "mods/internal/manifest_reading.h"
#include "mods/manifest_queries.h"
#include "mods/manifest_rules.h"
#include "mods/plan_text.h"

namespace VAVAdadizV4 {

namespace {

// Reads a manifest's constraint and requirement tables into the package record, throwing at the
// first entry that breaks a rule. A constraint binds settings inside the package, so the features
// and options it names are looked up in the record, which must already hold them; a requirement
// points at another package, so only the form of those ids is checked here. constraint_satisfied
// compares ordered_integer values, for the defaults during reading and for a player's selection
// through runtime_constraint_satisfied. An entry is appended only after its checks pass.
void read_requires_feature(const toml::value& table, const ModPackage& package, ModConstraint& constraint) {
    require_format_version(package, ManifestConstruct::requires_feature_constraint);
    constraint.requires_feature = required_key<std::string>(table, "requires_feature");
    if (!has_feature(package, constraint.requires_feature))
        throw ManifestError("requires_feature references unknown feature");
    constraint.requires_option = lenient_key<std::string>(table, "requires_option", "");
    constraint.requires_value = lenient_key<std::string>(table, "requires_value", "");
    // The lenient reads turn a value of another type into "", so requires_option = "mode" with the
    // integer requires_value = 3 ends here; the value has to be written as a string.
    if (constraint.requires_option.empty() != constraint.requires_value.empty())
        throw ManifestError("requires_feature option constraint requires both requires_option and requires_value");
    // Without an option the constraint only asks for the feature to be on.
    if (constraint.requires_option.empty()) return;
    const ModOption* option = find_option(package, constraint.requires_feature, constraint.requires_option);
    if (!option) throw ManifestError("requires_feature references unknown option");
    if (!valid_option_value(*option, constraint.requires_value))
        throw ManifestError("requires_feature references invalid option value");
}

// Needs constraint.feature and constraint.kind set by the caller: the options are looked up under
// that feature, and constraint_satisfied refuses another kind.
void read_ordered_integer(const toml::value& table, const ModPackage& package, ModConstraint& constraint) {
    const auto direction = required_key<std::string>(table, "direction");
    constraint.options = required_key<std::vector<std::string>>(table, "options");
    if (direction == "nondecreasing")
        constraint.direction = ModConstraintDirection::nondecreasing;
    else if (direction == "nonincreasing")
        constraint.direction = ModConstraintDirection::nonincreasing;
    else
        throw ManifestError("ordered_integer direction must be nondecreasing or nonincreasing");
    if (constraint.options.size() < 2) throw ManifestError("ordered_integer requires at least two options");
    for (auto it = constraint.options.begin(); it != constraint.options.end(); ++it) {
        const ModOption* option = find_option(package, constraint.feature, *it);
        if (!option || option->type != ModOptionType::integer)
            throw ManifestError("ordered_integer must reference same-feature integer options");
        // Searches only the entries before this one; std::find returns `it` when there is none.
        // For lo, hi, lo the third entry is found at the first position and refused.
        if (std::find(constraint.options.begin(), it, *it) != it)
            throw ManifestError("ordered_integer contains a duplicate option");
    }
    std::string reason;
    const auto default_of = [&](const std::string& id) {
        const ModOption* option = find_option(package, constraint.feature, id);
        return option ? option->default_value : std::string();
    };
    // The defaults must keep the order themselves, or the package would break its own constraint
    // before the player changes anything.
    if (!constraint_satisfied(package, constraint, default_of, &reason))
        throw ManifestError("constraint defaults are invalid: " + reason);
}

void read_constraints(const toml::value& root, ModPackage& package) {
    if (!root.contains("constraint")) return;
    require_format_version(package, ManifestConstruct::constraints);
    // required_key returns the array by value; the loop keeps that copy alive, and `table` refers
    // into it, so nothing may hold on to `table` after the loop.
    for (const toml::value& entry : required_key<toml::array>(root, "constraint")) {
        const toml::value& table = table_entry(entry);
        ModConstraint constraint;
        constraint.feature = required_key<std::string>(table, "feature");
        const auto kind = required_key<std::string>(table, "kind");
        if (!has_feature(package, constraint.feature)) throw ManifestError("constraint references unknown feature");
        if (kind == "requires_feature") {
            constraint.kind = ModConstraintKind::requires_feature;
            read_requires_feature(table, package, constraint);
        } else if (kind == "ordered_integer") {
            constraint.kind = ModConstraintKind::ordered_integer;
            read_ordered_integer(table, package, constraint);
        } else {
            // Refused, not skipped, so a misspelt kind cannot silently drop a rule.
            throw ManifestError("unknown constraint kind");
        }
        package.constraints.push_back(std::move(constraint));
    }
}

void read_requirements(const toml::value& root, ModPackage& package) {
    if (!root.contains("requirement")) return;
    if (!is_feature_style(root)) throw ManifestError("requirements require explicit [[feature]] ownership");
    require_format_version(package, ManifestConstruct::requirements);
    for (const toml::value& entry : required_key<toml::array>(root, "requirement")) {
        const toml::value& table = table_entry(entry);
        // Stricter than the constraint tables: a misspelt "version" is an error here, where the
        // lenient read below would otherwise take it as absent and accept any version.
        refuse_unknown_keys(table, {"feature", "package", "version", "requires_feature", "when", "when_option", "when_value"},
                            "requirement");
        ModFeatureRequirement requirement;
        requirement.feature = required_key<std::string>(table, "feature");
        if (!has_feature(package, requirement.feature)) throw ManifestError("requirement references unknown feature");
        requirement.package = required_key<std::string>(table, "package");
        requirement.requires_feature = required_key<std::string>(table, "requires_feature");
        // Absent or not a string means any version; a version written as "" is refused below,
        // although version_satisfies would let it match anything.
        requirement.version = lenient_key<std::string>(table, "version", "*");
        // Whether that package and feature exist depends on what is installed, so it is decided
        // when effective_selections follows the requirement.
        if (!valid_mod_id(requirement.package) || !valid_mod_id(requirement.requires_feature))
            throw ManifestError("requirement references an invalid id");
        if (requirement.package == package.id)
            throw ManifestError("requirement names its own package; use a requires_feature [[constraint]] instead");
        if (requirement.version.empty()) throw ManifestError("requirement version is empty");
        // The conditions concern the requiring feature's own options, so they can be checked fully
        // against this package.
        read_conditions(table, package.options, requirement.feature, requirement.when, "requirement");
        package.requirements.push_back(std::move(requirement));
    }
}

std::string label_of(const ModPackage& package, const std::string& feature, const std::string& id) {
    const ModOption* option = find_option(package, feature, id);
    return option ? option->label : id;
}

} // namespace

void read_constraints_requirements(const toml::value& root, ModPackage& package) {
    read_constraints(root, package);
    read_requirements(root, package);
}

// Takes the values through `value_of`, so the same check serves defaults and selections. Answers
// false without a reason for a kind other than ordered_integer.
bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint,
                          const std::function<std::string(const std::string&)>& value_of, std::string* reason) {
    if (constraint.kind != ModConstraintKind::ordered_integer) return false;
    const bool up = constraint.direction == ModConstraintDirection::nondecreasing;
    // Comparing neighbours is enough, because the order carries along the list. For nondecreasing
    // values 1, 3, 2 the first pair passes and the second fails, and the reason names the second
    // and third options.
    for (std::size_t i = 1; i < constraint.options.size(); ++i) {
        const std::string& first = constraint.options[i - 1];
        const std::string& second = constraint.options[i];
        std::int64_t a = 0, b = 0;
        // A text that does not parse fails the constraint; it is not counted as 0.
        if (!parse_canonical_int64(value_of(first), a) || !parse_canonical_int64(value_of(second), b)) {
            if (reason) *reason = "constraint references a non-integer value";
            return false;
        }
        // Equal neighbours pass in both directions.
        if (up ? b >= a : b <= a) continue;
        if (reason)
            *reason = label_of(package, constraint.feature, first) +
                      (up ? " must be less than or equal to " : " must be greater than or equal to ") +
                      label_of(package, constraint.feature, second);
        return false;
    }
    return true;
}

} // namespace VAVAdadizV4
