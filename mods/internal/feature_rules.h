// The rules behind every view of the player's choices: which version a selection stands
// for, whether a feature is on, which value an option has, what switching a feature on
// drags along or switching it off drags out, whether a package's constraints hold, and
// which file or folder a feature resource uses. Private to mods/ and its tests; the
// manager's queries and editors are built on them.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {

// The version a selection stands for: the named one only, or the highest installed.
const ModPackage* find_selected(const std::map<std::string, ModVersions>& catalog, const std::string& package_id,
                                const ModSelection& selection);

const ModFeature* find_feature(const ModPackage& package, const std::string& feature_id);

// The stored entry of a declared feature other than the implied one, or null.
const ModFeatureSelection* find_feature_selection(const ModPackage& package, const ModSelection& selection,
                                                  const std::string& feature_id);

// On or off in `selection`: undeclared is off, the implied feature follows the package's
// switch, any other an explicit entry or else its default.
bool feature_on(const ModPackage& package, const ModSelection& selection, const std::string& feature_id);

// Stored value, else the option's default, else "". Not validated here.
std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   const std::string& feature_id, const std::string& option_id);

// Every (option, value) pair equals the feature's effective value; no pairs match.
bool conditions_match(const ModPackage& package, const ModSelection& selection, const std::string& feature_id,
                      const ModConditions& conditions);

// Switches on, in `selection`, what the package's requires_feature constraints of
// `feature_id` demand, recursively. `visiting` guards the current path against cycles.
// On failure the edits stay: callers work on a copy.
bool apply_feature_requirements(const ModPackage& package, ModSelection& selection, const std::string& feature_id,
                                std::set<std::string>& visiting, std::string* error = nullptr);

// Switches off, until nothing changes, every feature whose requires_feature constraint
// fails.
void cascade_unsatisfied_feature_requirements(const ModPackage& package, ModSelection& selection);

bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* error = nullptr);

// The first failing constraint in manifest order names its feature and its reason.
bool package_constraints_satisfied(const ModPackage& package, const ModSelection& selection,
                                   std::string* failing_feature = nullptr, std::string* error = nullptr);

// The player's binding, else the package default (only when it stays inside the package
// folder, and then final), else `generated_default`. Empty when there is none.
std::filesystem::path effective_resource_path(const ModPackage& package, const ModSelection& selection,
                                              const std::string& feature_id, const std::string& resource_id,
                                              const std::filesystem::path& generated_default);

} // namespace VAVAdadizV4
