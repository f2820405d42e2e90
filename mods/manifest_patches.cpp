// Step 10 of reading a manifest, third part: the guarded byte writes of `patch` entries.
// Everything about a write that does not depend on the player's choices or the game
// image is settled here, so resolve can turn a patch into writes without checking again.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <toml.hpp>

#include "mods/internal/manifest_reading.h"
#include "mods/manifest_queries.h"
#include "mods/manifest_rules.h"

namespace VAVAdadizV4 {

namespace {

// 2^32, built from a 64-bit one because shifting a 32-bit int that far is undefined. It is an
// exclusive limit, both for guest addresses and for sector numbers.
constexpr std::int64_t kGuestAddressSpace = std::int64_t{1} << 32;
// Divisors that turn a disc offset into a sector number: disc_raw offsets count 2352 bytes for
// each sector, disc_user offsets count 2048.
constexpr std::int64_t kRawSectorBytes = 2352;
constexpr std::int64_t kUserSectorBytes = 2048;

struct EncodingShape {
    std::int64_t guarded;   // bytes of `expected` the encoding covers
    std::int64_t largest;   // largest value it holds
};

// The LUI/ORI pair guards 8 bytes, two whole 4-byte instructions, although its value has just 32
// bits. The check on the value and the check on the bytes therefore use different fields of the
// result.
EncodingShape shape_of(ModValueEncoding encoding) {
    switch (encoding) {
    case ModValueEncoding::u8:
        return {1, 0xFF};
    case ModValueEncoding::u16le:
        return {2, 0xFFFF};
    case ModValueEncoding::u32le:
        return {4, 0xFFFF'FFFF};
    case ModValueEncoding::mips_lui_ori_u32:
        return {8, 0xFFFF'FFFF};
    }
    // For a value outside the enumerators: one byte that can hold nothing but zero.
    return {1, 0};
}

// Byte ranges [first, second) that a field writes; the LUI/ORI pair writes its two
// 16-bit immediates only.
std::vector<std::pair<std::int64_t, std::int64_t>> written_ranges(std::int64_t offset, std::int64_t literal_length,
                                                                  bool literal, ModValueEncoding encoding) {
    if (literal) return {{offset, offset + literal_length}};
    // In a little-endian instruction word the immediate is the low half, so it comes first in
    // memory. A pair at offset 8 writes [8, 10) and [12, 14) and leaves the opcode and register
    // bytes as they are.
    if (encoding == ModValueEncoding::mips_lui_ori_u32) return {{offset, offset + 2}, {offset + 4, offset + 6}};
    return {{offset, offset + shape_of(encoding).guarded}};
}

// Whether `length` bytes from `offset` lie within `size` bytes, without overflow.
bool within(std::int64_t offset, std::int64_t length, std::size_t size) {
    const auto total = static_cast<std::int64_t>(size);
    // The length is compared with what is left after the offset, so offset + length is never
    // formed and cannot overflow. With size 8, offset 4 and length 4 fit because 4 <= 4; offset 5
    // leaves 3 and fails.
    return offset >= 0 && offset <= total && length <= total - offset;
}

// The option's range shifted by the addend fits the encoding, with no 64-bit overflow.
bool range_fits(const ModOption& option, std::int64_t addend, ModValueEncoding encoding) {
    std::int64_t low = 0, high = 0;
    // Checking both ends is enough, since the other values lie between them. For u8, an option
    // from 1 to 255 with addend -1 gives 0 to 254 and fits; with addend 1 it gives 2 to 256 and
    // does not.
    if (__builtin_add_overflow(option.min, addend, &low) || __builtin_add_overflow(option.max, addend, &high))
        return false;
    return low >= 0 && high <= shape_of(encoding).largest;
}

// Reads four bytes as a little-endian word: 34 12 08 3C becomes 0x3C081234. The caller must make
// sure that at + 3 is inside the vector. Each byte is widened before the shift, so the top byte
// does not run into the sign bit of an int.
std::uint32_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// LUI rt, imm (rs 0, rt not 0) followed by ORI rt, rt, imm: the pair a 32-bit constant
// load compiles to, so writing both immediates changes that one constant.
bool linked_lui_ori(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Reads 8 bytes from at with no bounds check of its own, so callers test the size first. The
    // words 0x3C081234 and 0x35085678 both use register 8 and load 0x12345678, so they pass.
    const std::uint32_t lui = word_at(bytes, at), ori = word_at(bytes, at + 4);
    const std::uint32_t lui_rs = (lui >> 21) & 31, lui_rt = (lui >> 16) & 31;
    const std::uint32_t ori_rs = (ori >> 21) & 31, ori_rt = (ori >> 16) & 31;
    // Register 0 is refused because on MIPS it reads as zero whatever is written to it. ORI has to
    // read and write the register that LUI set, or the two immediates would not form one value.
    return (lui >> 26) == 0x0F && lui_rs == 0 && lui_rt != 0 && (ori >> 26) == 0x0D && ori_rs == lui_rt &&
           ori_rt == lui_rt;
}

// Null stands both for an option that does not exist in the feature and for one that is not an
// integer; callers report the two alike.
const ModOption* integer_option(const ModPackage& package, const std::string& feature, const std::string& id) {
    const ModOption* option = find_option(package, feature, id);
    return option && option->type == ModOptionType::integer ? option : nullptr;
}

// Relies on patch.feature, target, address and expected, which read_patch sets before it calls
// this.
void read_replace_from(const toml::value& patch_table, const ModPackage& package, ModPatch& patch) {
    require_format_version(package, ManifestConstruct::replace_from);
    const toml::value& table = toml::find(patch_table, "replace_from");
    refuse_unknown_keys(table, {"option", "encoding", "offset", "addend", "omit_when_default"}, "replace_from");
    patch.replace_from_option = required_key<std::string>(table, "option");
    const auto encoding = required_key<std::string>(table, "encoding");
    patch.replace_from_offset = lenient_key<std::int64_t>(table, "offset", 0);
    if (patch.replace_from_offset < 0) throw ManifestError("replace_from offset must not be negative");
    patch.replace_from_addend = lenient_key<std::int64_t>(table, "addend", 0);
    patch.omit_when_default = lenient_key<bool>(table, "omit_when_default", false);
    if (!parse_value_encoding(encoding, patch.replace_from_encoding))
        throw ManifestError("replace_from encoding is unsupported");
    const bool typed = patch.replace_from_encoding == ModValueEncoding::mips_lui_ori_u32;
    // These two uses have a version requirement of their own, on top of the one for replace_from
    // itself.
    if (typed || patch.omit_when_default) require_format_version(package, ManifestConstruct::typed_encodings);
    const ModOption* option = integer_option(package, patch.feature, patch.replace_from_option);
    if (!option) throw ManifestError("replace_from must reference a same-feature integer option");
    if (!within(patch.replace_from_offset, shape_of(patch.replace_from_encoding).guarded, patch.expected.size()))
        throw ManifestError("replace_from value exceeds expected byte range");
    // Settles for the option's whole range that the shifted value fits, so no value the option can
    // take needs a range check later.
    if (!range_fits(*option, patch.replace_from_addend, patch.replace_from_encoding))
        throw ManifestError("replace_from option range/addend does not fit encoding");
    if (!typed) return;
    // The typed form covers the whole patch: expected is exactly the two instructions, and the
    // value is the plain option value. A pair inside a longer guard has to be written as a sparse
    // field instead. The size test also makes the 8-byte read below stay in bounds.
    if (patch.target != ModPatchTarget::main_exe || patch.expected.size() != 8 || patch.replace_from_offset != 0 ||
        patch.replace_from_addend != 0 || patch.address % 4 != 0)
        throw ManifestError("typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at "
                            "offset zero without an addend");
    if (!linked_lui_ori(patch.expected, 0))
        throw ManifestError("typed MIPS encoding guard is not a linked LUI/ORI register pair");
}

// Reads one sparse field and checks it against the guard and against the fields already in
// patch.fields. The field is returned, not stored, so it is not compared with itself.
ModPatchField read_field(const toml::value& entry, const ModPackage& package, const ModPatch& patch) {
    const toml::value& table = table_entry(entry);
    refuse_unknown_keys(table, {"offset", "replace", "option", "encoding", "addend"}, "sparse patch field");
    ModPatchField field;
    field.offset = lenient_key<std::int64_t>(table, "offset", 0);
    if (field.offset < 0) throw ManifestError("sparse patch field offset must not be negative");
    const bool literal = table.contains("replace");
    // A single one of these keys marks the field as dynamic, so an addend next to a literal
    // replace is refused instead of being ignored.
    const bool dynamic = table.contains("option") || table.contains("encoding") || table.contains("addend");
    // Equal flags mean neither form or both. A field with nothing but an offset gives false ==
    // false, and one with replace and option gives true == true.
    if (literal == dynamic)
        throw ManifestError("sparse patch field requires exactly one of literal replace or option encoding");
    std::int64_t guarded = 0;
    if (literal) {
        // Text made of separators alone parses successfully to zero bytes, hence the extra test.
        // Literal fields are thus non-empty, which the overlap check below uses to tell them from
        // dynamic ones.
        if (!parse_hex_bytes(required_key<std::string>(table, "replace"), field.replace) || field.replace.empty())
            throw ManifestError("sparse patch literal field must be non-empty hex");
        guarded = static_cast<std::int64_t>(field.replace.size());
    } else {
        if (!table.contains("option") || !table.contains("encoding"))
            throw ManifestError("sparse dynamic field requires option and encoding");
        field.option = required_key<std::string>(table, "option");
        if (!parse_value_encoding(required_key<std::string>(table, "encoding"), field.encoding))
            throw ManifestError("sparse dynamic field encoding is unsupported");
        field.addend = lenient_key<std::int64_t>(table, "addend", 0);
        const ModOption* option = integer_option(package, patch.feature, field.option);
        if (!option) throw ManifestError("sparse dynamic field must reference a same-feature integer option");
        if (!range_fits(*option, field.addend, field.encoding))
            throw ManifestError("sparse dynamic field option range/addend does not fit encoding");
        if (field.encoding == ModValueEncoding::mips_lui_ori_u32) {
            // address < 2^63 and offset < 2^63 keep the sum's low bits right in unsigned arithmetic.
            const std::uint64_t at = static_cast<std::uint64_t>(patch.address) + static_cast<std::uint64_t>(field.offset);
            // Unlike replace_from, the pair may sit anywhere in a longer guard as long as its own
            // address is aligned: address 0x80010004 with offset 4 is fine. The within test has to
            // come before linked_lui_ori, which reads 8 bytes unchecked.
            if (field.addend != 0 || patch.target != ModPatchTarget::main_exe || at % 4 != 0 ||
                !within(field.offset, 8, patch.expected.size()) ||
                !linked_lui_ori(patch.expected, static_cast<std::size_t>(field.offset)))
                throw ManifestError("sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without "
                                    "an addend");
        }
        guarded = shape_of(field.encoding).guarded;
    }
    // Applies to both forms and comes before written_ranges, so the sums of offset and length
    // formed there cannot overflow.
    if (!within(field.offset, guarded, patch.expected.size())) throw ManifestError("sparse patch field exceeds expected guard");
    const auto mine = written_ranges(field.offset, guarded, literal, field.encoding);
    // Comparing with the earlier fields alone covers each pair of fields once, because read_fields
    // appends them one at a time.
    for (const ModPatchField& earlier : patch.fields) {
        const auto theirs = written_ranges(earlier.offset, static_cast<std::int64_t>(earlier.replace.size()),
                                           !earlier.replace.empty(), earlier.encoding);
        // The ranges are half-open, so neighbours may touch: [0, 2) and [2, 4) do not overlap,
        // while [0, 2) and [1, 3) do.
        for (const auto& a : mine)
            for (const auto& b : theirs)
                if (a.first < b.second && b.first < a.second) throw ManifestError("sparse patch fields overlap");
    }
    return field;
}

void read_fields(const toml::value& patch_table, const ModPackage& package, ModPatch& patch) {
    require_format_version(package, ManifestConstruct::sparse_fields);
    const toml::array& fields = toml::find(patch_table, "fields").as_array();
    if (fields.empty()) throw ManifestError("sparse patch fields must not be empty");
    // Each field is stored before the next is read; read_field depends on that to find overlaps.
    for (const toml::value& entry : fields) patch.fields.push_back(read_field(entry, package, patch));
}

// Measures the length of expected, which bounds the write in each form: replace has the same
// length, and replace_from and the sparse fields were checked to lie inside it. The address must
// already be known to be non-negative.
void check_write_range(const ModPatch& patch) {
    const auto length = static_cast<std::int64_t>(patch.expected.size());
    if (patch.target == ModPatchTarget::main_exe) {
        // Subtracting from the limit avoids an overflowing sum. Four bytes at 0xFFFFFFFC end
        // exactly at the limit and pass; five do not.
        if (patch.address >= kGuestAddressSpace || length > kGuestAddressSpace - patch.address)
            throw ManifestError("main_exe patch exceeds 32-bit guest address space");
        return;
    }
    const std::int64_t sector = patch.target == ModPatchTarget::disc_raw ? kRawSectorBytes : kUserSectorBytes;
    // The first term is the position inside the sector. A disc_raw offset of 2350 with 4 bytes
    // reaches 2354, past 2352, and is refused; with 2 bytes it ends on the boundary and passes.
    if (patch.address % sector + length > sector) throw ManifestError("disc patch may not cross a sector boundary");
    if (patch.address / sector >= kGuestAddressSpace) throw ManifestError("disc patch LBA exceeds runtime index range");
}

// Reads the numeric comparison a patch may carry besides its when conditions, which test for one
// exact value.
void read_when_integer(const toml::value& patch_table, const ModPackage& package, ModPatch& patch) {
    require_format_version(package, ManifestConstruct::when_integer);
    const toml::value& table = toml::find(patch_table, "when_integer");
    refuse_unknown_keys(table, {"option", "op", "value"}, "when_integer");
    patch.has_when_integer = true;
    patch.when_integer_option = required_key<std::string>(table, "option");
    if (!parse_integer_predicate_op(required_key<std::string>(table, "op"), patch.when_integer_op))
        throw ManifestError("when_integer op must be eq, ne, lt, le, gt, or ge");
    patch.when_integer_value = required_key<std::int64_t>(table, "value");
    const ModOption* option = integer_option(package, patch.feature, patch.when_integer_option);
    if (!option) throw ManifestError("when_integer must reference a same-feature integer option");
    const std::int64_t value = patch.when_integer_value;
    // Keeps out comparisons that the bounds already decide, such as lt 20 on an option from 0 to
    // 10. It also guarantees value >= min for the unsigned subtraction below.
    if (value < option->min || value > option->max) throw ManifestError("when_integer value is outside option bounds");
    const bool equality = patch.when_integer_op == ModIntegerPredicateOp::eq || patch.when_integer_op == ModIntegerPredicateOp::ne;
    // With min 0 and step 5 the option cannot be 7, so eq 7 or ne 7 would have a fixed answer and
    // is refused. Ordered comparisons may use 7, since lt 7 still separates 5 from 10.
    if (equality &&
        (option->step < 1 ||
         (static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(option->min)) % static_cast<std::uint64_t>(option->step) != 0))
        throw ManifestError("when_integer equality value is not selectable");
}

// Builds one patch in a fixed order: feature, target, address and expected come first because the
// readers of the replacement forms check against them. An error at a later step throws, so a
// half-read patch does not reach the package.
ModPatch read_patch(const toml::value& root, const toml::value& table, const ModPackage& package, std::int64_t index) {
    ModPatch patch;
    patch.feature = is_feature_style(root) ? required_key<std::string>(table, "feature") : std::string("legacy");
    if (!has_feature(package, patch.feature)) throw ManifestError("patch references unknown feature");
    const auto target = required_key<std::string>(table, "target");
    if (target == "main_exe") {
        patch.target = ModPatchTarget::main_exe;
        patch.address = required_key<std::int64_t>(table, "address");
        if (patch.address < 0) throw ManifestError("patch address is negative");
    } else if (target == "disc_raw" || target == "disc" || target == "disc_user") {
        // disc is another spelling of disc_raw. Disc targets take their position from the offset
        // key and main_exe from address, but both end up in patch.address.
        patch.target = target == "disc_user" ? ModPatchTarget::disc_user : ModPatchTarget::disc_raw;
        patch.address = required_key<std::int64_t>(table, "offset");
        if (patch.address < 0) throw ManifestError("patch offset is negative");
    } else {
        throw ManifestError("patch target must be main_exe, disc_raw, or disc_user");
    }
    if (!parse_hex_bytes(required_key<std::string>(table, "expected"), patch.expected) || patch.expected.empty())
        throw ManifestError("patch expected must be non-empty hex");
    // Counts the forms present, so that none and several are refused by the same test.
    const int forms = int{table.contains("replace")} + int{table.contains("replace_from")} + int{table.contains("fields")};
    if (forms != 1) throw ManifestError("patch requires exactly one of replace, replace_from, or fields");
    if (table.contains("replace")) {
        // Equal length lets the guard and the replacement cover the same bytes; expected is known
        // to be non-empty, so replace is too.
        if (!parse_hex_bytes(required_key<std::string>(table, "replace"), patch.replace) ||
            patch.replace.size() != patch.expected.size())
            throw ManifestError("patch expected/replace must be equal-length non-empty hex");
    } else if (table.contains("replace_from")) {
        read_replace_from(table, package, patch);
    } else {
        read_fields(table, package, patch);
    }
    check_write_range(patch);
    // Without an order key the patch takes its position in the manifest, counted from 0. Explicit
    // orders are not checked for duplicates, so two patches can share a number.
    patch.order = lenient_key<std::int64_t>(table, "order", index);
    read_conditions(table, package.options, patch.feature, patch.when, "patch");
    if (!patch.when.empty()) {
        // Copies the first condition alone; a patch with several conditions has the full set in
        // patch.when.
        patch.when_option = patch.when.begin()->first;
        patch.when_value = patch.when.begin()->second;
    }
    if (table.contains("when_integer")) read_when_integer(table, package, patch);
    return patch;
}

// Gives 0 to 15, or -1 for a character that is not a hex digit; parse_hex_bytes rejects the text
// on -1.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Features and options must have been read before this, since patches look up both. Entries are
// appended in manifest order.
void read_patches(const toml::value& root, ModPackage& package) {
    std::int64_t index = 0;
    for (const toml::value& entry : entries_of(root, "patch"))
        package.patches.push_back(read_patch(root, table_entry(entry), package, index++));
}

// Separators are skipped wherever they stand, even between the two digits of a byte, so "3C 08",
// "3C_08" and "3 C08" give the same two bytes. Empty text succeeds with no bytes, which is why
// callers test for that themselves. After a failure, bytes may hold the part read so far.
bool parse_hex_bytes(const std::string& text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // Holds the first digit of a byte until its second arrives; -1 means that none is waiting.
    int high = -1;
    for (char c : text) {
        if (c == '_' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') continue;
        const int digit = hex_digit(c);
        if (digit < 0) return false;
        if (high < 0) {
            high = digit;
        } else {
            // For A5 the digits are 10 and 5, and 10 << 4 | 5 is 0xA5.
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    // A digit still waiting means an odd count: "3C0" leaves 0 over and fails.
    return high < 0;
}

// Names must match exactly, including case. On false, encoding keeps its old value, so callers
// must test the result before using it.
bool parse_value_encoding(const std::string& text, ModValueEncoding& encoding) {
    static const std::pair<const char*, ModValueEncoding> names[] = {{"u8", ModValueEncoding::u8},
                                                                      {"u16le", ModValueEncoding::u16le},
                                                                      {"u32le", ModValueEncoding::u32le},
                                                                      {"mips_lui_ori_u32", ModValueEncoding::mips_lui_ori_u32}};
    for (const auto& [name, value] : names)
        if (text == name) {
            encoding = value;
            return true;
        }
    return false;
}

// Works like parse_value_encoding: an exact match sets op, and an unknown name leaves it unchanged
// and returns false.
bool parse_integer_predicate_op(const std::string& text, ModIntegerPredicateOp& op) {
    static const std::pair<const char*, ModIntegerPredicateOp> names[] = {
        {"eq", ModIntegerPredicateOp::eq}, {"ne", ModIntegerPredicateOp::ne}, {"lt", ModIntegerPredicateOp::lt},
        {"le", ModIntegerPredicateOp::le}, {"gt", ModIntegerPredicateOp::gt}, {"ge", ModIntegerPredicateOp::ge}};
    for (const auto& [name, value] : names)
        if (text == name) {
            op = value;
            return true;
        }
    return false;
}

} // namespace VAVAdadizV4
