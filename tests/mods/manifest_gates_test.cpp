// Every construct that a later format_version brought in, in a manifest one version below
// its gate (refused with the gate's message) and at the gate (read).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest_rows.h"

namespace {

using namespace VAVAdadizV4;
using namespace mods_test;

// One construct and the first version that accepts it. The trailing members have defaults, so a
// row can stop after tables unless it needs a root key, the disc digest or payload files.
struct Gate {
    const char* construct;
    int version;
    const char* message;
    std::string tables;
    // Kept apart from tables because TOML root keys must come before the first table header.
    std::string root_keys = "";
    bool disc_digest = false;
    // Needed when a table names a packaged file, as the overlay on p.bin does.
    std::vector<PayloadFile> files = {};
};

// Complete with its default, so it loads at version 1 and can't itself cause a refusal in the rows
// that use it.
const std::string kInteger =
    "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = 0\nmax = 10\ndefault = 1\n";
// The ordered constraint needs two integers. Their defaults, 1 for n and 2 for m, already satisfy
// the nondecreasing order.
const std::string kInteger2 =
    "[[option]]\nfeature = \"f\"\nid = \"m\"\nlabel = \"M\"\ntype = \"integer\"\nmin = 0\nmax = 10\ndefault = 2\n";
// A missing boolean default reads as false, so no default is written.
const std::string kSwitch = "[[option]]\nfeature = \"f\"\nid = \"s\"\nlabel = \"S\"\ntype = \"boolean\"\n";
// Carries size and digest, which is what makes it verified media and needs version 8. The resource
// overlay row reuses it and gives the same size of 10.
const std::string kVerified = "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nsize = 10\nsha256 = \"" +
                              std::string(64, 'e') + "\"\n";
// The table is left open for rest, which supplies the replacement and any condition. A nested
// value there has to be an inline table, since a new header would end the patch.
std::string exe_patch(const std::string& expected, const std::string& rest) {
    return "[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 0x80010000\nexpected = \"" + expected + "\"\n" + rest;
}

std::vector<Gate> gates() {
    // Also left open: its row appends when_feature straight into this table and ships p.bin with
    // the contents abc.
    const std::string overlay = "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 0\nfile = \"p.bin\"\nsha256 = \"" +
                                kSha256Abc + "\"\n";
    // Each manifest must be valid apart from its construct, or the row below the gate could fail
    // with another message. The omit_when_default row, for example, uses the u8 encoding, because
    // a typed MIPS encoding is refused with the same message and would hide which of the two
    // caused it.
    return {
        {"replace_from", 2, "replace_from requires format_version 2",
         kFeatureF + kInteger + exe_patch("00", "replace_from = {option = \"n\", encoding = \"u8\"}\n")},
        {"constraint", 3, "constraints require format_version 3",
         kFeatureF + kInteger + kInteger2 +
             "[[constraint]]\nfeature = \"f\"\nkind = \"ordered_integer\"\ndirection = \"nondecreasing\"\noptions = [\"n\", \"m\"]\n"},
        {"mips_lui_ori_u32", 3, "typed MIPS encodings and omit_when_default require format_version 3",
         kFeatureF + kInteger +
             exe_patch("0000023c00004234", "replace_from = {option = \"n\", encoding = \"mips_lui_ori_u32\"}\n")},
        {"omit_when_default", 3, "typed MIPS encodings and omit_when_default require format_version 3",
         kFeatureF + kInteger + exe_patch("00", "replace_from = {option = \"n\", encoding = \"u8\", omit_when_default = true}\n")},
        {"requires_feature constraint", 4, "requires_feature constraints require format_version 4",
         kFeatureF + kFeatureG + "[[constraint]]\nfeature = \"f\"\nkind = \"requires_feature\"\nrequires_feature = \"g\"\n"},
        {"fields", 4, "sparse patch fields require format_version 4",
         kFeatureF + exe_patch("0000", "fields = [{offset = 1, replace = \"01\"}]\n")},
        {"when_integer", 4, "when_integer requires format_version 4",
         kFeatureF + kInteger + exe_patch("00", "replace = \"01\"\nwhen_integer = {option = \"n\", op = \"ge\", value = 2}\n")},
        {"overlay when_feature", 4, "overlay when_feature requires format_version 4",
         kFeatureF + overlay + "when_feature = {package = \"o\", feature = \"x\", enabled = true}\n", "", true,
         {{"p.bin", "abc"}}},
        {"resource", 5, "resources require format_version 5", kFeatureF + "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\n"},
        {"plugin", 5, "plugins require format_version 5", kFeatureF + "[[plugin]]\nfeature = \"f\"\nid = \"p\"\n"},
        {"feature channel", 6, "per-feature channel requires format_version 6",
         "[[feature]]\nid = \"f\"\nname = \"F\"\nchannel = \"experimental\"\n"},
        {"requirement", 7, "requirements require format_version 7",
         kFeatureF + "[[requirement]]\nfeature = \"f\"\npackage = \"o\"\nrequires_feature = \"x\"\n"},
        {"verified media", 8, "verified media requires format_version 8", kFeatureF + kVerified},
        {"prepare", 9, "media preparation requires format_version 9 and a valid provider id", kFeatureF, "prepare = \"rip\"\n"},
        {"source bindings", 9, "source bindings require format_version 9",
         kFeatureF + "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nhidden = true\n"},
        {"conditional resource", 10, "conditional resources require format_version 10",
         kFeatureF + kSwitch + "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nwhen = {s = \"true\"}\n"},
        {"resource overlay", 10, "resource overlays require format_version 10",
         kFeatureF + kVerified + "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 0\nresource = \"r\"\nsize = 10\n"
                                 "sha256 = \"" + kSha256Abc + "\"\nexpected_sha256 = \"" + kSha256Abc + "\"\n",
         "", true},
        {"feature vsync", 11, "feature vsync requires format_version 11", "[[feature]]\nid = \"f\"\nname = \"F\"\nvsync = \"off\"\n"},
        {"host_only plugin", 11, "plugin netplay = \"host_only\" requires format_version 11",
         kFeatureF + "[[plugin]]\nfeature = \"f\"\nid = \"p\"\nnetplay = \"host_only\"\n"},
    };
}

// Each gate becomes two rows whose text differs only in format_version, so a different outcome can
// come only from the version. For feature vsync that means 10 must be refused and 11 must load.
TEST(ManifestGates, OneVersionBelowEachGateAndAtIt) {
    std::vector<ManifestRow> rows;
    for (const Gate& g : gates()) {
        // The lowest gate is 2, so the version passed here never drops below 1. The null pointer
        // means there is no check on the loaded package.
        rows.push_back({std::string(g.construct) + " below", manifest(g.version - 1, g.tables, g.root_keys, g.disc_digest),
                        g.message, nullptr, g.files});
        // The empty message expects a successful load, which also proves that the rest of the
        // manifest is valid and that the refusal one version lower was due to the gate.
        rows.push_back({std::string(g.construct) + " at", manifest(g.version, g.tables, g.root_keys, g.disc_digest), "",
                        nullptr, g.files});
    }
    // Runs after the temporary list from gates() is gone; g.message points to a string literal and
    // so stays valid.
    run_rows(rows);
}

} // namespace
