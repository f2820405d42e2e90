// Patch entries: targets and ranges, the three byte forms, sparse fields, the LUI/ORI
// guard and when_integer. The MIPS guards are hand-assembled: LUI is opcode 0x0F with
// rs 0, ORI opcode 0x0D; "0000023c" is LUI $2, 0 and "00004234" ORI $2, $2, 0, both
// little-endian.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest_rows.h"
#include "mods/manifest_queries.h"

namespace {

using namespace VAVAdadizV4;
using namespace mods_test;

// Both words name register 2: the LUI sets its upper half and the ORI reads it back and fills the
// lower half, which is what links them. Read little-endian they are 0x3C020000 and 0x34420000, so
// in each word the first two bytes are the immediate and the last two hold the opcode and the
// registers. The overlap rows further down depend on that layout.
const std::string kLuiOriR2 = "0000023c00004234";
// The second word, 0x34430000, still takes r2 as its source. A check that compared only the LUI's
// destination with the ORI's source would accept this pair; the ORI's destination has to match as
// well.
const std::string kLuiR2OriR3 = "0000023c00004334"; // ORI writes r3, so the pair is not linked

// Feature "f" with an integer option "n" (0..10 step 3), "byte" (0..255) and a boolean "b".
const std::string kOptions =
    kFeatureF +
    "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = 0\nmax = 10\nstep = 3\ndefault = 0\n"
    "[[option]]\nfeature = \"f\"\nid = \"byte\"\nlabel = \"Byte\"\ntype = \"integer\"\nmin = 0\nmax = 255\ndefault = 0\n"
    "[[option]]\nfeature = \"f\"\nid = \"big\"\nlabel = \"Big\"\ntype = \"integer\"\nmin = 0\n"
    "max = 9223372036854775807\ndefault = 0\n"
    "[[option]]\nfeature = \"f\"\nid = \"b\"\nlabel = \"B\"\ntype = \"boolean\"\n";

// The header opens a new table, so the key lines in body, and those a row appends after it, belong
// to this patch until the next header. That is why rows can add order, when or when_integer by
// plain concatenation, and why each fragment has to end in a newline.
std::string patch(const std::string& body) { return "[[patch]]\nfeature = \"f\"\n" + body; }
// The address goes in unquoted, so a row can write it as a hex, decimal or negative TOML integer.
// rest carries the replacement form under test and is empty for the row that wants none of the
// three.
std::string exe(const std::string& address, const std::string& expected, const std::string& rest) {
    return patch("target = \"main_exe\"\naddress = " + address + "\nexpected = \"" + expected + "\"\n" + rest);
}
// The replacement repeats expected, so the two lengths always agree. A refusal in a row built here
// therefore comes from the target, the offset or the keys the row appends.
std::string disc(const std::string& target, const std::string& offset, const std::string& expected) {
    return patch("target = \"" + target + "\"\noffset = " + offset + "\nexpected = \"" + expected + "\"\nreplace = \"" +
                 expected + "\"\n");
}
// Takes the comma-separated keys of one inline table. The row that needs replace_from to be
// something other than a table writes its line out in full instead.
std::string from(const std::string& table) { return "replace_from = {" + table + "}\n"; }
// The list lands between the array brackets as it is, so it can be several inline tables, a bare
// number for the wrong-type row, or nothing at all for the empty array.
std::string fields(const std::string& list) { return "fields = [" + list + "]\n"; }
// Puts the options ahead of the patches, so a row can refer to f, n, byte, big and b without
// declaring them. Rows whose manifest must load pass an empty error, and check then looks at the
// parsed package; the nullptr default becomes an empty std::function.
ManifestRow row(const std::string& name, int version, const std::string& patches, const std::string& error,
                std::function<void(const ModPackage&)> check = nullptr) {
    return {name, manifest(version, kOptions + patches), error, std::move(check)};
}

// The disc rows sit on both sides of a sector's end. A disc_user sector has 2048 bytes: two bytes
// at 2046 end at 2048 and fit, two at 2047 would end at 2049 and cross, and 2048 is simply the
// start of the next sector. A disc_raw sector has 2352 bytes, so 2350 + 2 fits and 2351 + 2 does
// not. The sector number must also stay below 2^32; 8796093022208 is 2048 * 2^32, the first
// disc_user offset refused.
std::vector<ManifestRow> target_rows() {
    // For main_exe the end of the patch counts, not just its start: 4294967292 + 4 is exactly 2^32
    // and loads, while a fifth byte is refused. The hex rows pin which message wins: a bad
    // expected is reported on its own, even when replace is equally bad, and the joint message is
    // left for a bad or unequal replace. The row for feature "h" has no expected at all, so the
    // feature must be looked up before the bytes are read. A patch in a package without features
    // is given to "legacy".
    return {
        row("main_exe literal", 1, exe("0x80010000", "00 11_22", "replace = \"AaBbcc\"\n"), "",
            [](const ModPackage& p) {
                // An ASSERT inside a lambda returns from the lambda only, which is enough here: it
                // keeps the lines below from indexing an empty vector.
                ASSERT_EQ(p.patches.size(), 1u);
                const ModPatch& q = p.patches[0];
                EXPECT_EQ(q.feature, "f");
                EXPECT_EQ(q.target, ModPatchTarget::main_exe);
                // The manifest gives this address in TOML's hex notation; it has to arrive as the
                // full unsigned value, with the top bit set.
                EXPECT_EQ(q.address, 0x80010000);
                // The manifest text is "00 11_22", so spaces and underscores between digits carry
                // no meaning and three bytes remain.
                EXPECT_EQ(q.expected, (std::vector<std::uint8_t>{0x00, 0x11, 0x22}));
                // Written as "AaBbcc": hex digits are accepted in either case, even mixed within
                // one byte.
                EXPECT_EQ(q.replace, (std::vector<std::uint8_t>{0xaa, 0xbb, 0xcc}));
                // No order key was given, so the patch takes its index in the manifest, here 0.
                EXPECT_EQ(q.order, 0);
                EXPECT_FALSE(q.has_when_integer);
            }),
        row("disc reads as disc_raw", 1, disc("disc", "16", "01"), "",
            [](const ModPackage& p) {
                // "disc" is only another spelling. After parsing nothing tells it apart from
                // disc_raw, so code that uses patches has one case fewer to handle.
                EXPECT_EQ(p.patches[0].target, ModPatchTarget::disc_raw);
                // A disc patch's offset key is stored in the same field as an executable's
                // address; target decides how the number is to be read.
                EXPECT_EQ(p.patches[0].address, 16);
            }),
        row("disc_user at 2047 with 2 bytes", 1, disc("disc_user", "2047", "0102"), "disc patch may not cross a sector boundary"),
        row("disc_user at 2046 with 2 bytes", 1, disc("disc_user", "2046", "0102"), "",
            [](const ModPackage& p) { EXPECT_EQ(p.patches[0].target, ModPatchTarget::disc_user); }),
        row("disc_user at sector 1's start", 1, disc("disc_user", "2048", "0102"), ""),
        row("disc_raw at 2350 with 2 bytes", 1, disc("disc_raw", "2350", "0102"), ""),
        row("disc_raw at 2351 with 2 bytes", 1, disc("disc_raw", "2351", "0102"), "disc patch may not cross a sector boundary"),
        row("disc_user in the last indexable sector", 1, disc("disc_user", "8796093020160", "01"), ""), // 2048 * (2^32 - 1)
        row("disc_user in sector 2^32", 1, disc("disc_user", "8796093022208", "01"), "disc patch LBA exceeds runtime index range"),
        row("disc_raw in sector 2^32", 1, disc("disc_raw", "10101763883008", "01"), "disc patch LBA exceeds runtime index range"),
        row("main_exe at 2^32 - 4 with 4 bytes", 1, exe("4294967292", "01020304", "replace = \"01020304\"\n"), ""),
        row("main_exe at 2^32 - 4 with 5 bytes", 1, exe("4294967292", "0102030405", "replace = \"0102030405\"\n"),
            "main_exe patch exceeds 32-bit guest address space"),
        row("main_exe at 2^32", 1, exe("4294967296", "01", "replace = \"02\"\n"), "main_exe patch exceeds 32-bit guest address space"),
        row("main_exe at -1", 1, exe("-1", "01", "replace = \"02\"\n"), "patch address is negative"),
        row("disc offset -1", 1, disc("disc_raw", "-1", "01"), "patch offset is negative"),
        row("target ram", 1, patch("target = \"ram\"\naddress = 0\nexpected = \"01\"\nreplace = \"02\"\n"),
            "patch target must be main_exe, disc_raw, or disc_user"),
        row("main_exe without address", 1, patch("target = \"main_exe\"\noffset = 0\nexpected = \"01\"\nreplace = \"02\"\n"),
            kTomlError),
        row("disc without offset", 1, patch("target = \"disc_user\"\naddress = 0\nexpected = \"01\"\nreplace = \"02\"\n"),
            kTomlError),
        row("expected of three digits", 1, exe("0", "012", "replace = \"012\"\n"), "patch expected must be non-empty hex"),
        row("expected with a g", 1, exe("0", "0g", "replace = \"00\"\n"), "patch expected must be non-empty hex"),
        row("expected empty", 1, exe("0", "", "replace = \"\"\n"), "patch expected must be non-empty hex"),
        row("replace and fields", 4, exe("0", "01", "replace = \"02\"\n" + fields("{replace = \"02\"}")),
            "patch requires exactly one of replace, replace_from, or fields"),
        row("none of the three", 1, exe("0", "01", ""), "patch requires exactly one of replace, replace_from, or fields"),
        row("replace shorter than expected", 1, exe("0", "0102", "replace = \"01\"\n"),
            "patch expected/replace must be equal-length non-empty hex"),
        row("replace not hex", 1, exe("0", "01", "replace = \"zz\"\n"), "patch expected/replace must be equal-length non-empty hex"),
        row("patch of an unknown feature", 1, "[[patch]]\nfeature = \"h\"\ntarget = \"main_exe\"\naddress = 0\n",
            "patch references unknown feature"),
        {"legacy patch", manifest(1, "[[patch]]\ntarget = \"disc_user\"\noffset = 0\nexpected = \"01\"\nreplace = \"02\"\n"), "",
         [](const ModPackage& p) { EXPECT_EQ(p.patches[0].feature, "legacy"); }},
        row("order defaults to the index; order as text too", 1,
            disc("disc_raw", "0", "01") + disc("disc_raw", "1", "01") + "order = \"7\"\n" + disc("disc_raw", "2", "01") +
                "order = -4\n" + disc("disc_raw", "3", "01"),
            "",
            [](const ModPackage& p) {
                // Four patches are expected, one from each call to disc. The order keys were
                // appended after the second and the third, so they belong to those two.
                ASSERT_EQ(p.patches.size(), 4u);
                EXPECT_EQ(p.patches[0].order, 0);
                // This patch says order = "7". A string is not taken as a number and is not an
                // error either: the value falls back to the index, 1.
                EXPECT_EQ(p.patches[1].order, 1);
                // An explicit integer replaces the index and may be negative, which lets a patch
                // sort ahead of the first one's default of 0.
                EXPECT_EQ(p.patches[2].order, -4);
                // The default is the position in the manifest, not one more than the preceding
                // order: after -4 comes 3, not -3.
                EXPECT_EQ(p.patches[3].order, 3);
            }),
        row("conditions: when_option holds the smallest id", 1,
            disc("disc_raw", "0", "01") + "when = {n = \"3\", b = \"true\"}\n", "",
            [](const ModPackage& p) {
                // The row writes n before b, yet the expected list starts with b, so the
                // conditions do not depend on the order of the keys in the manifest. The next
                // row's n = "4" is refused because the steps from 0 by 3 give only 0, 3, 6 and 9.
                EXPECT_EQ(p.patches[0].when, (ModConditions{{"b", "true"}, {"n", "3"}}));
                // when_option and when_value repeat a single condition, the one with the smallest
                // id. With two conditions they are not the whole story; when has both.
                EXPECT_EQ(p.patches[0].when_option, "b");
                EXPECT_EQ(p.patches[0].when_value, "true");
            }),
        row("condition value between steps", 1, disc("disc_raw", "0", "01") + "when = {n = \"4\"}\n",
            "patch condition has invalid option value"),
    };
}

// Follows replace_from through its version gates and ranges. Version 2 brings the plain encodings,
// version 3 the LUI/ORI encoding and omit_when_default. The value must lie inside expected: two
// bytes at offset 2 end at 4 and fit a four-byte guard, at offset 3 they would end at 5. The whole
// option range is tested when the manifest is read, so 0..255 plus 1 reaches 256 and does not fit
// u8, plus -1 falls below zero, and 255 + 65280 = 65535 just fits u16le.
std::vector<ManifestRow> replace_from_rows() {
    // The option "big" reaches the largest int64, so adding 1 must be found not to fit rather than
    // wrap to a negative number. The LUI/ORI rows each break one condition: registers, r0 as the
    // target (MIPS discards writes to it), opcode, alignment, length, addend and target. Here the
    // guard must be exactly the eight bytes of the pair; twelve are refused, although the sparse
    // form accepts a longer guard.
    return {
        row("replace_from at 1", 1, exe("0", "00", from("option = \"byte\", encoding = \"u8\"")),
            "replace_from requires format_version 2"),
        row("replace_from u8", 2, exe("0", "00", from("option = \"byte\", encoding = \"u8\"")), "",
            [](const ModPackage& p) {
                // The bytes depend on the option's value, so parsing records where they come from
                // and how to encode them. The offset, the addend and omit_when_default were not
                // given and show their defaults.
                const ModPatch& q = p.patches[0];
                EXPECT_EQ(q.replace_from_option, "byte");
                EXPECT_EQ(q.replace_from_encoding, ModValueEncoding::u8);
                EXPECT_EQ(q.replace_from_offset, 0);
                EXPECT_EQ(q.replace_from_addend, 0);
                EXPECT_FALSE(q.omit_when_default);
                // replace stays empty in this form. Code that applies a patch cannot take its
                // length from replace; the length of the guard is in expected.
                EXPECT_TRUE(q.replace.empty());
            }),
        row("replace_from not a table", 2, exe("0", "00", "replace_from = \"byte\"\n"), kTomlError),
        row("replace_from unknown key", 2, exe("0", "00", from("option = \"byte\", encoding = \"u8\", size = 1")),
            "replace_from has unknown field: size"),
        row("replace_from offset -1", 2, exe("0", "00", from("option = \"byte\", encoding = \"u8\", offset = -1")),
            "replace_from offset must not be negative"),
        row("replace_from encoding u24", 2, exe("0", "00", from("option = \"byte\", encoding = \"u24\"")),
            "replace_from encoding is unsupported"),
        row("omit_when_default at 2", 2, exe("0", "00", from("option = \"byte\", encoding = \"u8\", omit_when_default = true")),
            "typed MIPS encodings and omit_when_default require format_version 3"),
        row("omit_when_default at 3", 3, exe("0", "00", from("option = \"byte\", encoding = \"u8\", omit_when_default = true")),
            "", [](const ModPackage& p) { EXPECT_TRUE(p.patches[0].omit_when_default); }),
        row("replace_from a boolean option", 2, exe("0", "00", from("option = \"b\", encoding = \"u8\"")),
            "replace_from must reference a same-feature integer option"),
        row("u16le at offset 3 of 4 bytes", 2, exe("0", "00000000", from("option = \"byte\", encoding = \"u16le\", offset = 3")),
            "replace_from value exceeds expected byte range"),
        row("u16le at offset 2 of 4 bytes", 2, exe("0", "00000000", from("option = \"byte\", encoding = \"u16le\", offset = 2")),
            "", [](const ModPackage& p) { EXPECT_EQ(p.patches[0].replace_from_offset, 2); }),
        row("u8 over 0..255 with addend 1", 2, exe("0", "00", from("option = \"byte\", encoding = \"u8\", addend = 1")),
            "replace_from option range/addend does not fit encoding"),
        row("u8 over 0..255 with addend -1", 2, exe("0", "00", from("option = \"byte\", encoding = \"u8\", addend = -1")),
            "replace_from option range/addend does not fit encoding"),
        row("u16le over 0..255 with addend 65280", 2, exe("0", "0000", from("option = \"byte\", encoding = \"u16le\", addend = 65280")),
            "", [](const ModPackage& p) { EXPECT_EQ(p.patches[0].replace_from_addend, 65280); }),
        row("addend past int64", 2, exe("0", "00000000", from("option = \"big\", encoding = \"u32le\", addend = 1")),
            "replace_from option range/addend does not fit encoding"),
        row("LUI/ORI at 2", 2, exe("0x80010000", kLuiOriR2, from("option = \"n\", encoding = \"mips_lui_ori_u32\"")),
            "typed MIPS encodings and omit_when_default require format_version 3"),
        row("LUI r2; ORI r2, r2 at a 4-aligned address", 3,
            exe("0x80010000", kLuiOriR2, from("option = \"n\", encoding = \"mips_lui_ori_u32\"")), "",
            [](const ModPackage& p) { EXPECT_EQ(p.patches[0].replace_from_encoding, ModValueEncoding::mips_lui_ori_u32); }),
        row("ORI into r3", 3, exe("0x80010000", kLuiR2OriR3, from("option = \"n\", encoding = \"mips_lui_ori_u32\"")),
            "typed MIPS encoding guard is not a linked LUI/ORI register pair"),
        row("LUI into r0", 3, exe("0x80010000", "0000003c00000034", from("option = \"n\", encoding = \"mips_lui_ori_u32\"")),
            "typed MIPS encoding guard is not a linked LUI/ORI register pair"),
        row("ADDIU in place of LUI", 3, exe("0x80010000", "0000022400004234", from("option = \"n\", encoding = \"mips_lui_ori_u32\"")),
            "typed MIPS encoding guard is not a linked LUI/ORI register pair"),
        row("LUI/ORI at an address 2 modulo 4", 3,
            exe("0x80010002", kLuiOriR2, from("option = \"n\", encoding = \"mips_lui_ori_u32\"")),
            "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"),
        row("LUI/ORI over 12 bytes", 3,
            exe("0x80010000", kLuiOriR2 + "00000000", from("option = \"n\", encoding = \"mips_lui_ori_u32\"")),
            "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"),
        row("LUI/ORI with an addend", 3,
            exe("0x80010000", kLuiOriR2, from("option = \"n\", encoding = \"mips_lui_ori_u32\", addend = 1")),
            "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"),
        row("LUI/ORI on the disc", 3,
            patch("target = \"disc_user\"\noffset = 0\nexpected = \"" + kLuiOriR2 + "\"\n" +
                  from("option = \"n\", encoding = \"mips_lui_ori_u32\"")),
            "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"),
    };
}

// A sparse field writes part of the guard, so each must end within it: three bytes at 2 would end
// at 5 in a four-byte guard, as would a u32le at 1. The row with offset 9223372036854775807
// matters because offset plus length would overflow int64; the bound has to be tested without
// forming that sum. A field is literal or dynamic, never both. An addend alone already marks it as
// dynamic, so that row is told to give option and encoding, while an offset alone counts as
// neither.
std::vector<ManifestRow> field_rows() {
    // A LUI/ORI field occupies only the two immediates, bytes 0-1 and 4-5 from its offset. A u8 at
    // 2 therefore loads, while one at 4 or 5 overlaps, whichever field is listed first. Unlike
    // replace_from, the pair may start inside a longer guard: at offset 4 it needs bytes 4 to 11,
    // so twelve bytes suffice and eight do not. Alignment counts for address plus offset:
    // 0x80010000 + 4 is divisible by 4, 0x80010002 + 4 is not.
    return {
        row("fields at 3", 3, exe("0", "0000", fields("{replace = \"01\"}")), "sparse patch fields require format_version 4"),
        row("fields empty", 4, exe("0", "0000", fields("")), "sparse patch fields must not be empty"),
        row("fields not an array", 4, exe("0", "0000", "fields = {replace = \"01\"}\n"), kTomlError),
        row("field not a table", 4, exe("0", "0000", fields("1")), kTomlError),
        row("field unknown key", 4, exe("0", "0000", fields("{replace = \"01\", size = 1}")),
            "sparse patch field has unknown field: size"),
        row("field offset -1", 4, exe("0", "0000", fields("{replace = \"01\", offset = -1}")),
            "sparse patch field offset must not be negative"),
        row("field with replace and option", 4, exe("0", "0000", fields("{replace = \"01\", option = \"byte\"}")),
            "sparse patch field requires exactly one of literal replace or option encoding"),
        row("field with neither", 4, exe("0", "0000", fields("{offset = 1}")),
            "sparse patch field requires exactly one of literal replace or option encoding"),
        row("field with only addend", 4, exe("0", "0000", fields("{addend = 1}")), "sparse dynamic field requires option and encoding"),
        row("literal field empty", 4, exe("0", "0000", fields("{replace = \"\"}")), "sparse patch literal field must be non-empty hex"),
        row("dynamic field encoding u64", 4, exe("0", "0000", fields("{option = \"byte\", encoding = \"u64\"}")),
            "sparse dynamic field encoding is unsupported"),
        row("dynamic field of a boolean", 4, exe("0", "0000", fields("{option = \"b\", encoding = \"u8\"}")),
            "sparse dynamic field must reference a same-feature integer option"),
        row("dynamic field range", 4, exe("0", "0000", fields("{option = \"byte\", encoding = \"u8\", addend = 1}")),
            "sparse dynamic field option range/addend does not fit encoding"),
        row("literal 2 bytes at 0, u8 at 1", 4,
            exe("0", "000000", fields("{replace = \"0102\"}, {offset = 1, option = \"byte\", encoding = \"u8\"}")),
            "sparse patch fields overlap"),
        row("literal at 0, u8 at 2", 4,
            exe("0", "000000", fields("{replace = \"0102\"}, {offset = 2, option = \"byte\", encoding = \"u8\", addend = 0}")), "",
            [](const ModPackage& p) {
                // The literal field covers bytes 0 and 1 and the u8 covers byte 2, so they touch
                // without overlapping. In the row before, the u8 at 1 fell on the literal's second
                // byte.
                const auto& f = p.patches[0].fields;
                ASSERT_EQ(f.size(), 2u);
                EXPECT_EQ(f[0].replace, (std::vector<std::uint8_t>{1, 2}));
                // The first field has no offset key and starts at the beginning of the guard.
                EXPECT_EQ(f[0].offset, 0);
                // An empty replace goes with a field whose bytes come from an option. The parser
                // refuses an empty literal, so the two kinds cannot be confused afterwards.
                EXPECT_TRUE(f[1].replace.empty());
                EXPECT_EQ(f[1].option, "byte");
                EXPECT_EQ(f[1].encoding, ModValueEncoding::u8);
                EXPECT_EQ(f[1].offset, 2);
            }),
        row("LUI/ORI field at 0, u8 at 2", 4,
            exe("0x80010000", kLuiOriR2,
                fields("{option = \"n\", encoding = \"mips_lui_ori_u32\"}, {offset = 2, option = \"byte\", encoding = \"u8\"}")),
            "", [](const ModPackage& p) { EXPECT_EQ(p.patches[0].fields[0].encoding, ModValueEncoding::mips_lui_ori_u32); }),
        row("LUI/ORI field at 0, u8 at 4", 4,
            exe("0x80010000", kLuiOriR2,
                fields("{option = \"n\", encoding = \"mips_lui_ori_u32\"}, {offset = 4, option = \"byte\", encoding = \"u8\"}")),
            "sparse patch fields overlap"),
        row("u8 at 5, then LUI/ORI field at 0", 4,
            exe("0x80010000", kLuiOriR2,
                fields("{offset = 5, option = \"byte\", encoding = \"u8\"}, {option = \"n\", encoding = \"mips_lui_ori_u32\"}")),
            "sparse patch fields overlap"),
        row("LUI/ORI field at 4 of 8 bytes", 4,
            exe("0x80010000", kLuiOriR2, fields("{offset = 4, option = \"n\", encoding = \"mips_lui_ori_u32\"}")),
            "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"),
        row("LUI/ORI field at 4 of 12 bytes", 4,
            exe("0x80010000", "00000000" + kLuiOriR2, fields("{offset = 4, option = \"n\", encoding = \"mips_lui_ori_u32\"}")), ""),
        row("LUI/ORI field at 4 of 12 bytes from an address 2 modulo 4", 4,
            exe("0x80010002", "00000000" + kLuiOriR2, fields("{offset = 4, option = \"n\", encoding = \"mips_lui_ori_u32\"}")),
            "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"),
        row("LUI/ORI field into r3", 4,
            exe("0x80010000", kLuiR2OriR3, fields("{option = \"n\", encoding = \"mips_lui_ori_u32\"}")),
            "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"),
        row("LUI/ORI field with an addend", 4,
            exe("0x80010000", kLuiOriR2, fields("{option = \"n\", encoding = \"mips_lui_ori_u32\", addend = 1}")),
            "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"),
        row("literal past the guard", 4, exe("0", "00000000", fields("{offset = 2, replace = \"010203\"}")),
            "sparse patch field exceeds expected guard"),
        row("u32le at 1 of 4 bytes", 4, exe("0", "00000000", fields("{offset = 1, option = \"byte\", encoding = \"u32le\"}")),
            "sparse patch field exceeds expected guard"),
        row("field offset far past the guard", 4, exe("0", "00", fields("{offset = 9223372036854775807, replace = \"01\"}")),
            "sparse patch field exceeds expected guard"),
    };
}

// A comparison against n, whose selectable values are 0, 3, 6 and 9. The value must lie within
// 0..10 for the operator tested, so 11 is refused for lt. For eq and ne it must also be
// selectable: "eq 4" could never hold and "ne 5" would always hold, so neither would be a
// condition.
std::vector<ManifestRow> when_integer_rows() {
    // The shared patch loads by itself and ends in a newline, so the when_integer line each row
    // adds is the only thing under test.
    const std::string base = disc("disc_raw", "0", "01");
    return {
        row("when_integer at 3", 3, base + "when_integer = {option = \"n\", op = \"lt\", value = 4}\n",
            "when_integer requires format_version 4"),
        row("when_integer lt between steps", 4, base + "when_integer = {option = \"n\", op = \"lt\", value = 4}\n", "",
            [](const ModPackage& p) {
                // lt with 4 loads though 4 is not a step, because it still divides the values: 0
                // and 3 are below it, 6 and 9 are not.
                const ModPatch& q = p.patches[0];
                // The flag is what says that a predicate exists. The operator and value alone
                // could not, since eq and 0 are both legitimate.
                EXPECT_TRUE(q.has_when_integer);
                EXPECT_EQ(q.when_integer_option, "n");
                EXPECT_EQ(q.when_integer_op, ModIntegerPredicateOp::lt);
                EXPECT_EQ(q.when_integer_value, 4);
            }),
        row("when_integer eq between steps", 4, base + "when_integer = {option = \"n\", op = \"eq\", value = 4}\n",
            "when_integer equality value is not selectable"),
        row("when_integer ne between steps", 4, base + "when_integer = {option = \"n\", op = \"ne\", value = 5}\n",
            "when_integer equality value is not selectable"),
        row("when_integer eq on a step", 4, base + "when_integer = {option = \"n\", op = \"eq\", value = 9}\n", ""),
        row("when_integer unknown key", 4, base + "when_integer = {option = \"n\", op = \"lt\", value = 4, extra = 1}\n",
            "when_integer has unknown field: extra"),
        row("when_integer op EQ", 4, base + "when_integer = {option = \"n\", op = \"EQ\", value = 3}\n",
            "when_integer op must be eq, ne, lt, le, gt, or ge"),
        row("when_integer of a boolean", 4, base + "when_integer = {option = \"b\", op = \"eq\", value = 0}\n",
            "when_integer must reference a same-feature integer option"),
        row("when_integer value 11", 4, base + "when_integer = {option = \"n\", op = \"lt\", value = 11}\n",
            "when_integer value is outside option bounds"),
        row("when_integer value as text", 4, base + "when_integer = {option = \"n\", op = \"lt\", value = \"4\"}\n", kTomlError),
        row("when_integer not a table", 4, base + "when_integer = 1\n", kTomlError),
    };
}

// Each group of rows is its own test, so a failure in one does not keep the others from running.
TEST(ManifestPatches, TargetRows) { run_rows(target_rows()); }
TEST(ManifestPatches, ReplaceFromRows) { run_rows(replace_from_rows()); }
TEST(ManifestPatches, FieldRows) { run_rows(field_rows()); }
TEST(ManifestPatches, WhenIntegerRows) { run_rows(when_integer_rows()); }

// Calls the hex parser directly, below the rules that patches add. Separators are dropped before
// digits are paired, so "a b c d" is the two bytes ab and cd, and "0a_B c" is 0a and bc. Text
// without any digits parses to no bytes and succeeds; refusing an empty guard is left to the patch
// code, which has its own message for it.
TEST(ManifestPatches, HexBytes) {
    struct Row {
        std::string text;
        bool ok;
        // Read only for rows with ok set; for a refused text the test makes no claim about what
        // the output holds.
        std::vector<std::uint8_t> bytes;
    };
    // The refused texts fail for different reasons: "abc" has an odd number of digits, while
    // "0x12" and "zz" have an even length but contain characters that are not hex digits. A 0x
    // prefix is thus not part of the format.
    const Row rows[] = {
        {"", true, {}},
        {"0a_B c", true, {0x0a, 0xbc}},
        {"a b c d", true, {0xab, 0xcd}},
        {"FF\t00\n7f", true, {0xff, 0x00, 0x7f}},
        {"abc", false, {}},
        {"0x12", false, {}},
        {"zz", false, {}},
        {"__", true, {}},
    };
    for (const Row& row : rows) {
        // The output starts with two bytes in it, so a parser that appended, or that left the
        // vector alone for "" and "__", would fail the comparison.
        std::vector<std::uint8_t> bytes{9, 9};
        EXPECT_EQ(parse_hex_bytes(row.text, bytes), row.ok) << '"' << row.text << '"';
        if (row.ok) EXPECT_EQ(bytes, row.bytes) << '"' << row.text << '"';
    }
}

// Names are matched exactly, in case and length, because they are manifest syntax: accepting a
// variant here would make more manifests valid.
TEST(ManifestPatches, EncodingAndOperatorNames) {
    const std::pair<std::string, ModValueEncoding> encodings[] = {{"u8", ModValueEncoding::u8},
                                                                  {"u16le", ModValueEncoding::u16le},
                                                                  {"u32le", ModValueEncoding::u32le},
                                                                  {"mips_lui_ori_u32", ModValueEncoding::mips_lui_ori_u32}};
    for (const auto& [name, value] : encodings) {
        ModValueEncoding e = ModValueEncoding::u8;
        EXPECT_TRUE(parse_value_encoding(name, e)) << name;
        EXPECT_EQ(e, value) << name;
    }
    // Starting from u16le, each text must be refused: wrong case, a missing byte order, a
    // big-endian form, nothing at all, and a trailing space.
    for (const std::string bad : {"U8", "u16", "u32be", "", "u8 "}) {
        ModValueEncoding e = ModValueEncoding::u16le;
        EXPECT_FALSE(parse_value_encoding(bad, e)) << bad;
    }
    // The names stand in the order of the enum's values, which the loop relies on.
    const char* ops[] = {"eq", "ne", "lt", "le", "gt", "ge"};
    // Ties each name to a number, eq to 0 up to ge at 5. Reordering the enumerators fails here
    // even if the parser still maps every name correctly; a new operator needs both the array and
    // the bound changed.
    for (std::uint32_t i = 0; i < 6; ++i) {
        ModIntegerPredicateOp op = ModIntegerPredicateOp::eq;
        EXPECT_TRUE(parse_integer_predicate_op(ops[i], op)) << ops[i];
        EXPECT_EQ(static_cast<std::uint32_t>(op), i) << ops[i];
    }
    ModIntegerPredicateOp op = ModIntegerPredicateOp::eq;
    // The C spelling is no alias, and the next line shows that one capital letter is enough for a
    // refusal.
    EXPECT_FALSE(parse_integer_predicate_op("==", op));
    EXPECT_FALSE(parse_integer_predicate_op("Lt", op));
}

} // namespace
