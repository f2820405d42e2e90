// A declarative package's patch entries turned into guarded writes: which patches apply,
// and the bytes of literal, option-encoded and sparse forms.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mods/internal/feature_rules.h"
#include "mods/internal/resolve_steps.h"
#include "mods/manifest_queries.h"
#include "mods/plan_text.h"

namespace VAVAdadizV4 {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The option's value plus the addend, when the value is canonical and the sum fits.
std::optional<std::int64_t> option_integer(const std::string& value, std::int64_t addend) {
    std::int64_t v = 0, n = 0;
    // The parse must come first, as it fills `v`. INT64_MAX with an addend of 1 overflows and
    // gives nullopt.
    if (!parse_canonical_int64(value, v) || __builtin_add_overflow(v, addend, &n)) return std::nullopt;
    return n;
}

std::uint64_t encoding_max(ModValueEncoding encoding) {
    switch (encoding) {
    case ModValueEncoding::u8:
        return 0xff;
    case ModValueEncoding::u16le:
        return 0xffff;
    // Every other encoding, the LUI/ORI pair included, is limited to 32 bits.
    default:
        return 0xffffffff;
    }
}

std::size_t encoding_width(ModValueEncoding encoding) {
    switch (encoding) {
    case ModValueEncoding::u8:
        return 1;
    case ModValueEncoding::u16le:
        return 2;
    default:
        return 4;
    }
}

// Lowest byte first: 0x1234 at width 2 gives 34 12. `width` must not exceed 8, or the shift would
// pass the size of the value.
Bytes little_endian(std::uint64_t value, std::size_t width) {
    Bytes bytes(width);
    for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// Judges the sum, not the option's own value: 250 with an addend of 10 is 260, which u8 refuses
// instead of cutting it to 4. Negative sums fail for every encoding.
bool in_range(std::int64_t n, ModValueEncoding encoding) {
    return n >= 0 && static_cast<std::uint64_t>(n) <= encoding_max(encoding);
}

// (offset, bytes) pieces of an encoded value; a LUI/ORI pair's halves sit 4 bytes apart and
// the high half takes no carry, since ORI zero-extends.
std::vector<ModResolution::Write::Field> encode(std::int64_t n, ModValueEncoding encoding, std::uint64_t offset) {
    // The caller has already passed `n` through in_range, so neither the cast nor the narrowing
    // loses anything. As a pair at offset 0, 0x80041234 becomes 04 80 at 0 and 34 12 at 4.
    const auto value = static_cast<std::uint64_t>(n);
    if (encoding == ModValueEncoding::mips_lui_ori_u32)
        return {{offset, little_endian(value >> 16, 2)}, {offset + 4, little_endian(value & 0xffff, 2)}};
    return {{offset, little_endian(value, encoding_width(encoding))}};
}

bool integer_condition_holds(const ModPackage& package, const ModSelection& selection, const ModPatch& patch) {
    if (!patch.has_when_integer) return true;
    std::int64_t v = 0;
    // A value that is not a canonical integer fails the condition whatever the operator, `ne`
    // included.
    if (!parse_canonical_int64(effective_option_value(package, selection, patch.feature, patch.when_integer_option), v))
        return false;
    const std::int64_t k = patch.when_integer_value;
    switch (patch.when_integer_op) {
    case ModIntegerPredicateOp::eq:
        return v == k;
    case ModIntegerPredicateOp::ne:
        return v != k;
    case ModIntegerPredicateOp::lt:
        return v < k;
    case ModIntegerPredicateOp::le:
        return v <= k;
    case ModIntegerPredicateOp::gt:
        return v > k;
    case ModIntegerPredicateOp::ge:
        return v >= k;
    }
    // Reached only by an operator value outside the enumerators above; the patch then does not
    // apply.
    return false;
}

// Pieces that do not fit inside `into` fail: a package built past the reader can ask for it.
bool overwrite(Bytes& into, const std::vector<ModResolution::Write::Field>& pieces) {
    // Pieces before a failing one are already copied, so `into` must be thrown away on false;
    // replace_from does so by giving no write.
    for (const auto& piece : pieces) {
        // Comparing the room left avoids a sum that could wrap. With 8 bytes and offset 6, 2
        // remain, so a 4-byte piece fails.
        if (piece.offset > into.size() || into.size() - piece.offset < piece.bytes.size()) return false;
        std::copy(piece.bytes.begin(), piece.bytes.end(), into.begin() + static_cast<std::ptrdiff_t>(piece.offset));
    }
    return true;
}

// A piece reaching outside the guard counts as different. It therefore stays in the write, and the
// shape check over the whole plan refuses it there instead of it vanishing here.
bool equals_guard_at(const Bytes& guard, const ModResolution::Write::Field& candidate) {
    if (candidate.offset > guard.size() || guard.size() - candidate.offset < candidate.bytes.size()) return false;
    return std::equal(candidate.bytes.begin(), candidate.bytes.end(),
                      guard.begin() + static_cast<std::ptrdiff_t>(candidate.offset));
}

// Holds references only, so package, selection and error list must outlive it. The const methods
// still add to `errors` through its reference.
struct WriteBuilder {
    const ModPackage& package;
    const ModSelection& selection;
    std::vector<std::string>& errors;

    void fail(const ModPatch& patch, const std::string& what, const std::string& option) const {
        errors.push_back(package.id + "/" + patch.feature + ": could not encode " + what + " option " + option);
    }

    // False when the patch gives no write.
    bool replace_from(const ModPatch& patch, ModResolution::Write& write) const {
        const std::string value =
            effective_option_value(package, selection, patch.feature, patch.replace_from_option);
        // Compared as text and before any encoding, so an option left at its default reports no
        // error even if its value could not be encoded.
        if (patch.omit_when_default) {
            const ModOption* option = find_option(package, patch.feature, patch.replace_from_option);
            if (value == (option ? option->default_value : std::string())) return false;
        }
        const ModValueEncoding encoding = patch.replace_from_encoding;
        const std::optional<std::int64_t> n = option_integer(value, patch.replace_from_addend);
        // Starting from the guard's bytes keeps those around the encoded value unchanged and gives
        // `replace` the guard's length, which the plan check demands.
        write.replace = patch.expected;
        // A LUI/ORI pair always starts the guard; its offset is not read.
        const bool pair = encoding == ModValueEncoding::mips_lui_ori_u32;
        const std::int64_t offset = pair ? 0 : patch.replace_from_offset;
        // The order matters: `n` is tested before it is read, and a negative offset is refused
        // before the cast would make it huge.
        if (!n || !in_range(*n, encoding) || offset < 0 ||
            !overwrite(write.replace, encode(*n, encoding, static_cast<std::uint64_t>(offset)))) {
            fail(patch, "replace_from", patch.replace_from_option);
            return false;
        }
        // A result equal to the guard is normally no write. With omit_when_default set, a value
        // other than the default got this far, and its write is kept even if no byte changes, so
        // it still takes part in the plan's conflict checks.
        return write.replace != write.expected || patch.omit_when_default;
    }

    bool sparse(const ModPatch& patch, ModResolution::Write& write) const {
        for (const ModPatchField& field : patch.fields) {
            const auto offset = static_cast<std::uint64_t>(field.offset);
            std::vector<ModResolution::Write::Field> candidates;
            // Literal bytes take precedence over the field's option.
            if (!field.replace.empty()) {
                candidates.push_back({offset, field.replace});
            } else {
                const std::optional<std::int64_t> n = option_integer(
                    effective_option_value(package, selection, patch.feature, field.option), field.addend);
                if (!n || !in_range(*n, field.encoding)) {
                    // One field that cannot be encoded drops the whole patch; the fields gathered
                    // so far go with the discarded write.
                    fail(patch, "sparse field", field.option);
                    return false;
                }
                candidates = encode(*n, field.encoding, offset);
            }
            // Pieces that match the guard are left out, so this write does not own those bytes and
            // another may change them. A pair can lose one half: if only the low half differs,
            // just the two bytes at offset + 4 remain.
            for (auto& candidate : candidates)
                if (!equals_guard_at(patch.expected, candidate)) write.fields.push_back(std::move(candidate));
        }
        // Every field already matches the guard: no write, and no error either.
        if (write.fields.empty()) return false;
        // The manifest may list fields in any order, but the plan check wants each one to start at
        // or after the end of the one before.
        sort_fields_by_offset(write);
        return true;
    }

    void append(const ModPatch& patch, std::vector<ModResolution::Write>& writes) const {
        ModResolution::Write write;
        write.target = patch.target;
        write.address = static_cast<std::uint64_t>(patch.address);
        // Must be set before replace_from runs, which compares its result with it.
        write.expected = patch.expected;
        write.package_id = package.id;
        write.feature_id = patch.feature;
        // Sparse fields win over an option-encoded value, and that wins over literal bytes.
        if (!patch.fields.empty()) {
            if (!sparse(patch, write)) return;
        } else if (!patch.replace_from_option.empty()) {
            if (!replace_from(patch, write)) return;
        } else {
            // The length is not compared with the guard here; the plan check drops a write where
            // the two differ.
            write.replace = patch.replace;
        }
        writes.push_back(std::move(write));
    }
};

} // namespace

void append_patch_writes(const ModPackage& package, const ModSelection& selection,
                         std::vector<ModResolution::Write>& writes, std::vector<std::string>& errors) {
    // Pointers into package.patches, valid because the package is not changed during the call.
    std::vector<const ModPatch*> applicable;
    for (const ModPatch& patch : package.patches)
        if (feature_on(package, selection, patch.feature) &&
            conditions_match(package, selection, patch.feature, patch.when) &&
            integer_condition_holds(package, selection, patch))
            applicable.push_back(&patch);
    // Sorting comes before building because writes are appended in this order, and when two
    // collide the plan check keeps the earlier one.
    sort_by_plan_order(applicable);
    const WriteBuilder builder{package, selection, errors};
    for (const ModPatch* patch : applicable) builder.append(*patch, writes);
}

} // namespace VAVAdadizV4
