// The configuration hash: its fixed vectors, what moves it and what does not,
// and the generator's reading of it, which runs the runtime's own hasher.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/game_config.h"
#include "config/game_options.h"
#include "config_test_util.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using config_test::TempDir;
using config_test::write_file;
using VAVAdadizV4::GameConfig;
using VAVAdadizV4::overlay_codegen_config_hash;

// Every list empty, every flag and number zero, forward offsets 0, 2, 4.
GameConfig all_zero() {
    // The clears are needed because a default GameConfig already holds screen immediates: a
    // game.toml without widescreen keys hashes to c15c8ed0 in kParityFiles, the value expected
    // below for {320, 321} and {224, 241}.
    GameConfig c;
    c.screen_w_imms.clear();
    c.screen_h_imms.clear();
    return c;
}

// The literals pin the hash itself. The variant tests below only compare two hashes with each
// other, so a change that moved both sides alike would pass there and fail here.
TEST(ConfigHashVectors, Fixed) {
    EXPECT_EQ(overlay_codegen_config_hash(all_zero()), 0x08F84D34u);

    GameConfig imms = all_zero();
    imms.screen_w_imms = {320, 321};
    imms.screen_h_imms = {224, 241};
    EXPECT_EQ(overlay_codegen_config_hash(imms), 0xC15C8ED0u);

    GameConfig c = all_zero();
    // The input is untidy on purpose: the list is out of order with 0x80031000 twice, and the
    // forward offsets are not ascending.
    c.sprite_tag_funcs = {0x80031000, 0x80020000, 0x80031000};
    c.sprite_anchor_addr = 0x12345678;
    c.packed_x_sites = {{0xA0045678, 0x0085102B}};
    c.aspect_cone.forward_offsets = {0, 4, 2};
    EXPECT_EQ(overlay_codegen_config_hash(c), 0xF29B6CFFu);
    // 0xA0045678 and 0x80045678 differ only in their top three bits. Masked with 0x1FFFFFFF both
    // become 0x00045678, so the literal must stay the same.
    c.packed_x_sites[0].address = 0x80045678; // fed masked
    EXPECT_EQ(overlay_codegen_config_hash(c), 0xF29B6CFFu);
}

// Pairs of configurations built from one base: equal hashes where the
// difference carries no meaning for generated code, different ones otherwise.
struct Variant {
    // Also becomes the end of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Each side gets its own copy of base() to edit. The lambdas in the table capture nothing,
    // which is what lets them convert to plain function pointers.
    void (*a)(GameConfig&);
    void (*b)(GameConfig&);
    bool same;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Variant. Without it a failure would print the struct as raw bytes.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

// Lists that a variant swaps hold two different entries, so the swap really changes the
// configuration. The variants index into these lists directly, so shortening one here would make a
// row read past its end.
GameConfig base() {
    GameConfig c;
    c.bias_sites = {0x80010000, 0x80010010};
    c.mod_instruction_sites = {0x80020000};
    // Must not be empty: the clip width counts only when there are load sites, and the clip_width
    // rows rely on that.
    c.clip_edge_x_load_sites = {0x80030000};
    // 320 comes first on purpose. clip_width_from_first_imm turns the pair round and expects the
    // hash to move.
    c.screen_w_imms = {320, 321};
    c.signed_x_bound_sites = {{0x80040000, 0x3C020001}, {0x80040010, 0x24020140}};
    c.cull_keep_sites = {{0x80040020, 0x0085102B, 1}};
    c.cull_angle_sites = {{0x80040030, 0x24020005}, {0x80040040, 0x24020006}};
    c.mod_immediate_sites = {{0x80050000, 0x24020010, 3, {1, 2}}};
    c.patches = {{"a", 0x80060000, 1, 2, "x"}, {"b", 0x80060004, 3, 4, ""}};
    // On in the base so that the batch_flag row has something to switch off.
    c.load_charge_batch = true;
    c.load_charge_batch_funcs = {0x80070000, 0x80070010};
    c.cull_sxy_sites = {{3, {0x80080000, 0x80080004, 0x80080008}, {1, 2, 3}, {9, 10, 11}, 0x8008000C, 5},
                        {3, {0x80080100, 0x80080104, 0x80080108}, {1, 2, 3}, {9, 10, 11}, 0x8008010C, 5}};
    return c;
}

// Leaves its side as base() made it, for rows where one edited side is enough.
void none(GameConfig&) {}

// Rows with true state what the hash must overlook: list order, repeats, the segment bits of some
// addresses, and text meant for people. Rows with false stop that from going too far, since not
// every list is treated alike: a repeat in bias_sites changes nothing, but one in
// load_charge_batch_funcs does, and the segment bits count for signed bounds and keep sites but
// not for patches.
const Variant kVariants[] = {
    {"word_list_order", none, [](GameConfig& c) { std::swap(c.bias_sites[0], c.bias_sites[1]); }, true},
    {"word_list_repeat", none, [](GameConfig& c) { c.bias_sites.push_back(0x80010000); }, true},
    {"record_list_order", none, [](GameConfig& c) { std::swap(c.cull_angle_sites[0], c.cull_angle_sites[1]); }, true},
    {"sxy_order", none, [](GameConfig& c) { std::swap(c.cull_sxy_sites[0], c.cull_sxy_sites[1]); }, true},
    {"patch_order_and_text", none,
     [](GameConfig& c) {
         // The swap runs first, so index 0 is then the patch that was "b". That one gets a new id
         // and the former "a" gets a new note; neither text may reach the hash.
         std::swap(c.patches[0], c.patches[1]);
         c.patches[0].id = "renamed";
         c.patches[1].note = "other";
     },
     true},
    {"patch_segment", none, [](GameConfig& c) { c.patches[0].address = 0x00060000; }, true},
    {"batch_funcs_order", none,
     [](GameConfig& c) { std::swap(c.load_charge_batch_funcs[0], c.load_charge_batch_funcs[1]); }, true},
    {"uncovered_fields", none,
     [](GameConfig& c) {
         // All of these are changed in one go, so a failure does not say which field was at fault.
         // A field that starts to shape the hash has to leave this row and get one of its own that
         // expects a difference.
         c.draw_distance_clamp_sites = {{0x80010000, 0x24820010, 4, 100}};
         c.dome_call_sites = {0x80090000};
         c.hot_funcs = {1};
         c.data_shard_funcs = {2};
         c.disc_crc = 7;
         c.name = "Other";
         // The address has no effect on the hash, while the list of tagged functions does; see the
         // sprite_tag row.
         c.sprite_anchor_addr = 5;
         c.runtime.buffer_ms = 99;
         c.native_wide = false;
         c.bg2d.ring_cols = 128;
     },
     true},
    {"offsets_default_written", none,
     [](GameConfig& c) {
         // base() never sets the offsets, so this checks that writing the default out in full
         // equals leaving it away.
         c.aspect_cone.forward_offsets = {0, 2, 4};
     },
     true},
    {"batch_funcs_repeat", none, [](GameConfig& c) { c.load_charge_batch_funcs.push_back(0x80070000); }, false},
    {"mod_immediate_value_order", none,
     [](GameConfig& c) { std::swap(c.mod_immediate_sites[0].values[0], c.mod_immediate_sites[0].values[1]); }, false},
    {"signed_bound_segment", none, [](GameConfig& c) { c.signed_x_bound_sites[0].address = 0x00040000; }, false},
    {"keep_segment", none, [](GameConfig& c) { c.cull_keep_sites[0].address = 0xA0040020; }, false},
    {"clip_width_from_first_imm", none,
     [](GameConfig& c) {
         // The list holds the same two numbers as before; only the first one changes, from 320 to
         // 321. The clip width is taken from there while no explicit width is set, so order
         // matters here although it does not for bias_sites.
         c.screen_w_imms = {321, 320};
     },
     false},
    {"clip_width_explicit", none, [](GameConfig& c) { c.clip_edge_width = 256; }, false},
    {"clip_width_unused_without_sites", [](GameConfig& c) { c.clip_edge_x_load_sites.clear(); },
     [](GameConfig& c) {
         // Both sides drop the load sites, so the width of 256 set on one side has nothing to act
         // on. With the sites in place, the same width moves the hash in clip_width_explicit.
         c.clip_edge_x_load_sites.clear();
         c.clip_edge_width = 256;
     },
     true},
    {"empty_bias_still_fed", none, [](GameConfig& c) { c.bias_sites.clear(); }, false},
    {"guard_pixels", none, [](GameConfig& c) { c.guard_pixels = 1; }, false},
    {"bg2d_init_func", none, [](GameConfig& c) { c.bg2d.init_func = 1; }, false},
    // Streaming sites are baked into compiled code: which instruction is which site counts.
    {"bg2d_cap_site", none, [](GameConfig& c) { c.bg2d.cap_site = 0x80012064; }, false},
    {"bg2d_site_roles",
     [](GameConfig& c) {
         // Both sides hold the same two addresses with the roles exchanged. A hash that fed the
         // sites as one sorted set would give equal values and fail this row.
         c.bg2d.count_site = 0x80012070;
         c.bg2d.startx_site = 0x80012088;
     },
     [](GameConfig& c) {
         c.bg2d.count_site = 0x80012088;
         c.bg2d.startx_site = 0x80012070;
     },
     false},
    {"bg2d_site_segment", [](GameConfig& c) { c.bg2d.count_site = 0x80012070; },
     [](GameConfig& c) { c.bg2d.count_site = 0x00012070; }, true},
    {"offsets_permuted", none,
     [](GameConfig& c) {
         // The same three numbers as the default 0, 2, 4 in another order. Unlike the site lists,
         // the offsets must be fed in the order written.
         c.aspect_cone.forward_offsets = {4, 0, 2};
     },
     false},
    {"cone_capacity", none, [](GameConfig& c) { c.aspect_cone.queue_capacities[2] = 9; }, false},
    {"mod_site", none, [](GameConfig& c) { c.mod_instruction_sites.push_back(0x80020004); }, false},
    {"patch_replacement", none, [](GameConfig& c) { c.patches[1].replacement = 5; }, false},
    {"viewport_width_site", none, [](GameConfig& c) { c.local_viewport_width_sites = {0x80010000}; }, false},
    {"batch_flag", none, [](GameConfig& c) { c.load_charge_batch = false; }, false},
    {"mod_function_entry", none, [](GameConfig& c) { c.mod_function_entry_funcs = {1}; }, false},
    {"sprite_tag", none, [](GameConfig& c) { c.sprite_tag_funcs = {1}; }, false},
    {"a1_site", none, [](GameConfig& c) { c.a1_sites = {1}; }, false},
    {"bias_lower_site", none, [](GameConfig& c) { c.bias_lower_sites = {1}; }, false},
    {"h_imms", none, [](GameConfig& c) { c.screen_h_imms = {224}; }, false},
    {"backdrop_unsquash", none, [](GameConfig& c) { c.backdrop_unsquash_funcs = {1}; }, false},
    {"auto_screen_x", none, [](GameConfig& c) { c.auto_screen_x = true; }, false},
    {"activation_guard", none, [](GameConfig& c) { c.activation_guard_pixels = 3; }, false},
    {"masked_reject_mask",
     [](GameConfig& c) {
         // base() has no masked_reject site, so both sides add one, and the two differ in nothing
         // but the mask, 1 against 2. An empty side would differ by the site's mere presence and
         // prove nothing about the mask.
         c.masked_reject_sites = {{0x80010000, 0x14400010, 1}};
     },
     [](GameConfig& c) {
         c.masked_reject_sites = {{0x80010000, 0x14400010, 2}};
     },
     false},
    {"sxy_consumer_word", none, [](GameConfig& c) { c.cull_sxy_sites[1].consumer_expected = 4; }, false},
    {"scale_half_extent",
     [](GameConfig& c) {
         // Only the last number differs, 8 against 9, so the row fails if the half extent is not
         // fed.
         c.cull_scale_sites = {{0x80010000, 0x0085102A, 0, 8}};
     },
     [](GameConfig& c) {
         c.cull_scale_sites = {{0x80010000, 0x0085102A, 0, 9}};
     },
     false},
    {"cone_site_guard",
     [](GameConfig& c) {
         // The two sites are equal up to the closing flag.
         c.aspect_cone_sites = {{0x80010000, 0x28430200, 512, 1, 2, 3, 4, true}};
     },
     [](GameConfig& c) {
         c.aspect_cone_sites = {{0x80010000, 0x28430200, 512, 1, 2, 3, 4, false}};
     },
     false},
    {"cone_forward_addr", none, [](GameConfig& c) { c.aspect_cone.forward_addr = 2; }, false},
    {"cone_y_reg", none, [](GameConfig& c) { c.aspect_cone.y_reg = 2; }, false},
};

class ConfigHashVariant : public ::testing::TestWithParam<Variant> {};

// Builds two equal configurations, lets the row edit each, and compares the hashes. The row's flag
// picks whether they must match or differ.
TEST_P(ConfigHashVariant, MovesOnlyWithMeaning) {
    const Variant& v = GetParam();
    GameConfig a = base(), b = base();
    v.a(a);
    v.b(b);
    // Taken after the row's edit and before any hashing, so the check at the end sees only what
    // the hasher did. The base list is already ascending; the rows that leave it unsorted, such as
    // word_list_order with 0x80010010 in front, are the ones where sorting in place would show.
    const GameConfig before = b;
    if (v.same) {
        EXPECT_EQ(overlay_codegen_config_hash(a), overlay_codegen_config_hash(b));
    } else {
        EXPECT_NE(overlay_codegen_config_hash(a), overlay_codegen_config_hash(b));
    }
    EXPECT_EQ(b.bias_sites, before.bias_sites); // sorting works on copies
}

// The lambda names each test after its row, so one row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Variants, ConfigHashVariant, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- parity

// Runs argv with the source tree as working directory; returns stdout.
std::string run_child(const std::vector<std::string>& argv, int& status) {
    // Only stdout goes through the pipe. The child's stderr stays the test's own, so its messages
    // appear in the log and never mix with the text being compared.
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // The module is named with -m and is found from the working directory, so the child must
        // move before it starts. The codes 126 and 127 tell a failed chdir from a failed exec.
        // _exit is used so that the child does not run the test process's exit handlers or flush
        // its copied buffers.
        if (::chdir(VDZ_SOURCE_DIR) != 0) ::_exit(126);
        // execvp wants an array of pointers closed by a null one. The pointers borrow the strings
        // in argv, which stay alive until the new program replaces the process.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent has to close its write end before this loop: while any write end is open, read
    // waits instead of reporting the end. The pipe is drained before waitpid because a child with
    // more output than the pipe holds would block in its write and never exit.
    std::string text;
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) {
            // Appends by length, since read puts no terminator after the data.
            text.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // Reached at end of output or on a real read error; a read broken off by a signal is
            // tried again. After an error the caller gets the text read so far.
            break;
        }
    }
    ::close(out[0]);
    ::waitpid(pid, &status, 0);
    return text;
}

// The generator's hash of a file, through the hasher the build made.
std::string python_hash(const fs::path& toml, int& status) {
    ::setenv("VDZ_CONFIG_HASH_TOOL", VDZ_CONFIG_HASH_TOOL, 1);
    // The tool's path reaches the child through the environment, set anew on each call so that a
    // value left by another test cannot leak in. The child runs in the source tree, so toml should
    // be absolute. -B keeps Python from writing bytecode files there.
    return run_child({vdz_test::python_interpreter(), "-B", "-m", "tools.ravedailer.config_hash", toml.string()},
                     status);
}

// Gives the exact text the generator prints: eight lower-case digits, zero-padded, and a newline.
// For example 0x5 becomes "00000005" plus the newline, ten bytes with the terminator.
std::string hex8(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x\n", v);
    return buf;
}

// Gives all four address keys, so the loader has no need of g.exe, which none of these tests
// creates. The closing newline lets a body that opens with a table header follow directly.
const char* const kProgram =
    "[game]\nname = \"T\"\nexe = \"g.exe\"\nload_address = \"80010000\"\nentry_pc = \"80010000\"\n"
    "text_size = \"1000\"\nstack_base = \"801FFF00\"\n";

// The literal hash is needed beside the comparison of both sides: they run the same hasher, so a
// change in it would move both together and go unnoticed.
struct ParityFile {
    const char* name;
    std::string body;    // after the program table
    std::string options; // game_options.toml beside it, when not empty
    const char* hash;    // as the generator's own hasher computed it before it ran the runtime's
};

void PrintTo(const ParityFile& f, std::ostream* os) { *os << f.name; }

// Add new rows at the end: ConfigHashGameOptions takes the options text of rows 4 and 5 by index.
// generator_block also shows how loosely addresses are read, with a leading blank, a plus sign and
// trailing letters all accepted. game_options_ignored expects the same c15c8ed0 as
// set_mode_minimal, since a rejected options file must count as no file.
const ParityFile kParityFiles[] = {
    {"set_mode_minimal", "[set]\ntitle = \"S\"\n", "", "c15c8ed0"},
    {"generator_block",
     "[ravedailer]\nseeds = \"s\"\nmod_function_entry_funcs = [\"80020000\", \"80010000\", \"80020000\"]\n"
     "mod_instruction_sites = [\" 0x80030000zz\", \"+0x00001000\"]\nhot_funcs = [\"3\", \"1\", "
     "\"3\"]\nload_charge_batch = true\n"
     "[[ravedailer.patch]]\nid = \"b\"\naddress = \"A0010004\"\nexpected = \"0\"\nreplacement = \"1\"\n"
     "[[ravedailer.patch]]\nid = \"a\"\naddress = \"80010000\"\nexpected = \"2\"\nreplacement = \"3\"\nnote = \"n\"\n",
     "", "fd410e19"},
    {"widescreen_everything",
     "[ravedailer]\nseeds = \"s\"\nload_charge_batch_funcs = [\"9\", \"9\"]\n"
     "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n"
     "local_viewport_width_sites = [\"80010000\"]\n"
     "[widescreen]\nsprite_tag_funcs = [\"80031000\", \"80020000\"]\nsprite_anchor_addr = \"1\"\n"
     "[[widescreen.signed_x_bound]]\naddress = \"80040000\"\nexpected = \"3C020001\"\n"
     "[widescreen.cull]\nbias_sites = [\"2\", \"1\"]\nbias_lower_sites = [\"5\"]\nbgez_sites = [\"6\"]\n"
     "clip_edge_x_load_sites = [\"7\"]\nscreen_w_imms = [\"140\", \"100\"]\nguard_pixels = 8\n"
     "activation_guard_pixels = 9\nauto_backdrop = true\n"
     "[[widescreen.cull.masked_reject]]\naddress = \"80050000\"\nexpected = \"14400010\"\nreject_mask = \"3\"\n"
     "[[widescreen.cull.packed_x]]\naddress = \"A0050000\"\nexpected = \"0085102B\"\n"
     "[[widescreen.cull.keep]]\naddress = \"80050010\"\nexpected = \"0085102B\"\nresult = 1\n"
     "[[widescreen.cull.sxy]]\nkind = \"tri\"\nvertex_regs = [9, 10, 11]\n"
     "fold_addresses = [\"80060000\", \"80060004\", \"80060008\"]\n"
     "fold_expected = [\"012C4024\", \"01484024\", \"01684024\"]\nconsumer_address = \"8006000C\"\n"
     "consumer_expected = \"15000020\"\n"
     "[[widescreen.cull.scale]]\naddress = \"80050020\"\nexpected = \"0085102A\"\noperand = \"rt\"\nhalf_extent = 160\n"
     "[[widescreen.cull.angle]]\naddress = \"80050030\"\nexpected = \"24020005\"\n"
     "[widescreen.cull.aspect_cone]\nforward_addr = \"800B0000\"\nobject_type_offset = 12\nobject_reg = 16\n"
     "x_reg = 8\nz_reg = 9\ny_reg = 10\nhysteresis_pixels = 4\nqueue_reserve = \"x\"\nforward_offsets = [4, 0, 2]\n"
     "queue_count_addrs = [\"800C0000\", \"800C0002\", \"800C0004\"]\nqueue_capacities = [32767, 1, 100]\n"
     "queue_type_masks = [\"1\", \"2\", \"4\"]\n"
     "[[widescreen.cull.aspect_cone.sites]]\naddress = \"80040100\"\nexpected = \"28430200\"\nx_reg = 3\n"
     "queue_guard = false\n"
     "[[widescreen.cull.aspect_cone.sites]]\naddress = \"80040104\"\nexpected = \"0085102A\"\ncosine_threshold = 9\n"
     "[widescreen.bg2d]\ninit_func = \"80070000\"\n"
     "[widescreen.backdrop]\nx_sites = [\"80080000\"]\nunsquash_funcs = [\"80080010\"]\n"
     "[[mod_immediate.sites]]\naddress = \"80090000\"\nexpected = \"24020010\"\ngroup = 2\nvalues = [-1, 3]\n",
     "", "ec442a72"},
    {"clip_width_explicit",
     "[ravedailer]\nseeds = \"s\"\n[widescreen.cull]\nclip_edge_x_load_sites = [\"7\"]\nclip_edge_width = 200\n"
     "screen_w_imms = []\nscreen_h_imms = []\n",
     "", "a723c185"},
    {"game_option_sites", "[ravedailer]\nseeds = \"s\"\n",
     "[[option]]\nname = \"bgm\"\naddr = \"801F0000\"\nsize = 1\ninit_store_pc = \"0x80012340\"\nmin = 0\nmax = 2\n"
     "[[option]]\nname = \"voice\"\naddr = \"801F0002\"\nsize = 2\n"
     "[[option]]\nname = \"sfx\"\naddr = \"801F0004\"\nsize = 1\ninit_store_pc = \"A0012350\"\n",
     "79fe9667"},
    {"game_options_ignored", "[ravedailer]\nseeds = \"s\"\n",
     "[[option]]\nname = \"bgm\"\naddr = \"801F0000\"\nsize = 3\ninit_store_pc = \"80012340\"\n", "c15c8ed0"},
    {"bg2d_sites",
     "[ravedailer]\nseeds = \"s\"\n[widescreen.bg2d]\ncount_site = \"80012070\"\nstartcol_site = \"A0012080\"\n"
     "cap_site = \"80012064\"\nbufbase_site = \"0\"\n",
     "", "567482b5"},
};

class ConfigHashParity : public ::testing::TestWithParam<ParityFile> {};

TEST_P(ConfigHashParity, GeneratorAgrees) {
    TempDir dir;
    // Marks the temporary folder as the project root, so the loader's walk upwards ends here and
    // no marker in a folder above can be picked up.
    write_file(dir / ".git", "");
    const fs::path path = dir / "game.toml";
    write_file(path, std::string(kProgram) + GetParam().body);
    // Has to be on disk before the load below, because the loader reads the options file that lies
    // beside the config.
    if (!GetParam().options.empty()) write_file(dir / "game_options.toml", GetParam().options);
    const GameConfig cfg = VAVAdadizV4::load_game_config(path);
    int status = -1;
    const std::string py = python_hash(path, status);
    // Stops here if the child failed; its empty output would otherwise show up only as a puzzling
    // hash mismatch.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3 status " << status;
    // The first check is that both readings of the file agree, the second that they agree on the
    // recorded value.
    EXPECT_EQ(py, hex8(overlay_codegen_config_hash(cfg)));
    EXPECT_EQ(py, std::string(GetParam().hash) + "\n");
}

// The run's own reading of game_options.toml gives the sites the hash counts.
TEST(ConfigHashGameOptions, SitesComeFromTheFileBesideTheConfig) {
    TempDir dir;
    write_file(dir / ".git", "");
    const fs::path path = dir / "game.toml";
    write_file(path, std::string(kProgram) + "[ravedailer]\nseeds = \"s\"\n");
    // Taken while no options file exists; the later checks measure against it.
    const std::uint32_t without = overlay_codegen_config_hash(VAVAdadizV4::load_game_config(path));
    // Row 4 has three options but only two with an init_store_pc, so two sites are expected. They
    // come back in file order with their segment bits intact; masking is left to the hash.
    write_file(dir / "game_options.toml", kParityFiles[4].options);
    EXPECT_EQ(VAVAdadizV4::game_option_store_sites_beside(path),
              (std::vector<std::uint32_t>{0x80012340u, 0xA0012350u}));
    EXPECT_NE(overlay_codegen_config_hash(VAVAdadizV4::load_game_config(path)), without);
    // The same sites as a set of physical addresses hash alike.
    write_file(dir / "game_options.toml",
               "[[option]]\nname = \"s\"\naddr = \"801F0004\"\nsize = 1\ninit_store_pc = \"00012350\"\n"
               "[[option]]\nname = \"b\"\naddr = \"801F0000\"\nsize = 1\ninit_store_pc = \"A0012340\"\n");
    // This file lists the sites in reverse and with other segments. Masked, 0x00012350 and
    // 0xA0012340 give 0x12350 and 0x12340, the same set as 0x80012340 and 0xA0012350 from row 4.
    const std::uint32_t with = overlay_codegen_config_hash(VAVAdadizV4::load_game_config(path));
    write_file(dir / "game_options.toml", kParityFiles[4].options);
    EXPECT_EQ(overlay_codegen_config_hash(VAVAdadizV4::load_game_config(path)), with);
    // One entry of this file has size 3, and no site is taken from it. The hash must then fall
    // back to the value measured with no options file at all.
    write_file(dir / "game_options.toml", kParityFiles[5].options);
    EXPECT_TRUE(VAVAdadizV4::game_option_store_sites_beside(path).empty()) << "a file the run ignores";
    EXPECT_EQ(overlay_codegen_config_hash(VAVAdadizV4::load_game_config(path)), without);
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigHashParity, ::testing::ValuesIn(kParityFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The generator computes no hash itself: it answers with the hasher it is given, and
// refuses when that hasher cannot run.
TEST(ConfigHashGenerator, AnswersWithTheRuntimesHasher) {
    TempDir dir;
    const fs::path tool = dir / "hasher";
    write_file(tool, "#!/bin/sh\necho dc7ebfff\n");
    // Gives the owner the execute bit, without which the script could not be started.
    fs::permissions(tool, fs::perms::owner_all);
    write_file(dir / "game.toml", kProgram);
    // The second case names a tool that does not exist and expects no output and exit status 1, so
    // a caller can never take a failure for a hash.
    const struct {
        fs::path tool;
        std::string out;
        int exit_code;
    } cases[] = {{tool, "dc7ebfff\n", 0}, {dir / "missing", "", 1}};
    // Sets the variable itself instead of going through python_hash, which would put the real tool
    // back. The real path is restored after the loop.
    for (const auto& c : cases) {
        ::setenv("VDZ_CONFIG_HASH_TOOL", c.tool.c_str(), 1);
        int status = -1;
        const std::string out = run_child(
            {vdz_test::python_interpreter(), "-B", "-m", "tools.ravedailer.config_hash", (dir / "game.toml").string()},
            status);
        EXPECT_EQ(out, c.out) << c.tool;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_code) << c.tool;
    }
    ::setenv("VDZ_CONFIG_HASH_TOOL", VDZ_CONFIG_HASH_TOOL, 1);
}

// Every game.toml the build configures from a template in the tree: the generator's hash of
// it (which names the shard directories it writes) is the one the runtime looks for, and no
// template is left out.
TEST(ConfigHashFixtures, GeneratorAndRuntimeAgreeOnEveryBuiltFixture) {
    // Collects the template half of each listed pair for the comparison with the tree at the end.
    std::set<std::string> templates;
    // The list has the form template=built|template=built. Each entry is cut at its first '=', so
    // a template path may contain neither '=' nor '|'.
    std::istringstream list(VDZ_GAME_TOML_FIXTURES);
    std::string entry;
    int checked = 0;
    while (std::getline(list, entry, '|')) {
        const auto eq = entry.find('=');
        ASSERT_NE(eq, std::string::npos) << entry;
        templates.insert(entry.substr(0, eq));
        const fs::path built = entry.substr(eq + 1);
        // A listed file that was never generated fails here by name instead of as an error from
        // the loader.
        ASSERT_TRUE(fs::is_regular_file(built)) << built;
        int status = -1;
        const std::string py = python_hash(built, status);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << built;
        EXPECT_EQ(py, hex8(overlay_codegen_config_hash(VAVAdadizV4::load_game_config(built)))) << built;
        ++checked;
    }
    // An empty or shortened list would let the loop above pass without checking much, so a minimum
    // is required.
    EXPECT_GE(checked, 7);

    // The build folder is resolved here and each folder is resolved again in the walk, so links or
    // dots in either spelling do not hide that they are the same place.
    const fs::path root = VDZ_SOURCE_DIR, binary = fs::weakly_canonical(VDZ_BINARY_DIR);
    std::set<std::string> in_tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        // Skips hidden folders such as .git, and the build folder when it lies inside the source
        // tree.
        if (it->is_directory() && (p.filename().string().front() == '.' || fs::weakly_canonical(p) == binary)) {
            // Must come before the iterator moves on: it cancels the descent that the next
            // increment would make.
            it.disable_recursion_pending();
            continue;
        }
        // Stored relative to the root with forward slashes, which is the form the listed template
        // names must have to match.
        if (p.filename() == "game.toml.in") in_tree.insert(p.lexically_relative(root).generic_string());
    }
    // Guards the loop below, which would pass without a single check if the walk found no
    // template.
    EXPECT_FALSE(in_tree.empty());
    // Checks one direction only: every template found must be listed. A listed name that the walk
    // did not find is not reported.
    for (const std::string& t : in_tree) EXPECT_TRUE(templates.count(t)) << t << " is configured by no listed fixture";
}

TEST(ConfigHashGenerator, RefusesUnreadableInput) {
    TempDir dir;
    // The one address has no hex digit at its start, unlike " 0x80030000zz" in generator_block,
    // which is accepted. The file also has no [game] table.
    write_file(dir / "bad.toml", "[widescreen]\nsprite_tag_funcs = [\"zz\"]\n");
    int status = -1;
    EXPECT_EQ(python_hash(dir / "bad.toml", status), "");
    // Asking for exactly 1 keeps a refusal apart from run_child's own 126 and 127 and from a child
    // ended by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

} // namespace
