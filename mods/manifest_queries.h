// Lookups and checks over a read package that the manifest reader uses and that the
// selection editing and resolve reuse: options and resources by feature, the values an
// option accepts, ordered_integer constraints, and the texts of patch entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mods/mod_records.h"

namespace VAVAdadizV4 {

// The first option (resource) of the package with that feature and id, or null.
const ModOption* find_option(const ModPackage& package, const std::string& feature, const std::string& id);
const ModResource* find_resource(const ModPackage& package, const std::string& feature, const std::string& id);

// boolean: "true" or "false"; choice: one of its values; integer: canonical decimal
// text within min..max on a step from min.
bool valid_option_value(const ModOption& option, const std::string& value);

// An ordered_integer constraint over the values `value_of` gives; anything else is false
// without a reason. On a failing pair `*reason` names the two options by label.
bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint,
                          const std::function<std::string(const std::string&)>& value_of,
                          std::string* reason = nullptr);

// Pairs of hex digits, either case; underscores and white space ignored; "" is no bytes.
bool parse_hex_bytes(const std::string& text, std::vector<std::uint8_t>& bytes);
// "u8", "u16le", "u32le", "mips_lui_ori_u32".
bool parse_value_encoding(const std::string& text, ModValueEncoding& encoding);
// "eq", "ne", "lt", "le", "gt", "ge".
bool parse_integer_predicate_op(const std::string& text, ModIntegerPredicateOp& op);

} // namespace VAVAdadizV4
