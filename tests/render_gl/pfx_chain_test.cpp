// The "pfx 1" preset format: the parser's messages, the built-in presets, the file rules and
// the loaders' paths, and the host's uniform overrides with the status report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "render_gl/postfx/pfx_chain.h"
#include "render_gl/postfx/postfx.h"
#include "support/temp_dir.h"

namespace {

std::string passes(int n) {
    std::string t = "pfx 1\n";
    for (int i = 0; i < n; ++i) t += "pass p" + std::to_string(i) + "\n  shader builtin:blur\n";
    return t;
}

// The text is an owning std::string because some cases are generated at run time, while the other
// two members point at string literals that live as long as the program.
struct ParseCase {
    const char* what;
    std::string text;
    const char* error; // null: the text parses
};

class PfxParse : public ::testing::TestWithParam<ParseCase> {};

// One parse per case. A refusal has to return 0, give the exact message and leave no passes
// behind. The chain is freed on both branches, so pfx_chain_free must also accept what a failed
// parse leaves.
TEST_P(PfxParse, GivesItsMessage) {
    const ParseCase& c = GetParam();
    PfxChain chain;
    char err[256] = "x";
    // With null for both pointer arguments the parser has no access to files: the case with shader
    // x.glsl expects a refusal that admits built-in shaders only.
    const int ok = pfx_chain_parse(c.text.c_str(), "t", nullptr, nullptr, &chain, err, sizeof err);
    if (c.error) {
        EXPECT_EQ(ok, 0);
        EXPECT_STREQ(err, c.error);
        EXPECT_EQ(chain.pass_count, 0);
    } else {
        EXPECT_EQ(ok, 1) << err;
    }
    pfx_chain_free(&chain);
}

std::string uniforms(int n) {
    std::string t = "pfx 1\npass a\n  shader builtin:blur\n";
    for (int i = 0; i < n; ++i) t += "  uniform u" + std::to_string(i) + " 1\n";
    return t;
}

std::string inputs(int n) {
    std::string t = "pfx 1\npass a\n  shader builtin:blur\n";
    for (int i = 0; i < n; ++i) t += "  input s" + std::to_string(i) + " source\n";
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PfxParse,
    ::testing::Values(
        ParseCase{"empty", "", "line 0: empty preset"},
        ParseCase{"comments", "# one\n\n  # three\n", "line 3: empty preset"},
        ParseCase{"header", "pfx 1", "line 1: no passes"},
        ParseCase{"header with comment", "pfx 1 # the version\npass a\n shader builtin:blur\n", nullptr},
        ParseCase{"version 1.0", "pfx 1.0\n", "line 1: expected 'pfx 1' first"},
        ParseCase{"version 2", "pfx 2\n", "line 1: expected 'pfx 1' first"},
        ParseCase{"16 passes", passes(16), nullptr},
        ParseCase{"17 passes", passes(17), "line 34: more than 16 passes"},
        ParseCase{"4 inputs", inputs(4), nullptr},
        ParseCase{"5 inputs", inputs(5), "line 8: more than 4 inputs"},
        ParseCase{"8 uniforms", uniforms(8), nullptr},
        ParseCase{"9 uniforms", uniforms(9), "line 12: more than 8 uniforms"},
        ParseCase{"previous first", "pfx 1\npass a\n  input t previous\n", "line 3: the first pass has no previous"},
        ParseCase{"scale 4", "pfx 1\npass a\n shader builtin:blur\n scale 4\npass b\n shader builtin:blur\n", nullptr},
        ParseCase{"scale 4.01", "pfx 1\npass a\n scale 4.01\n", "line 3: scale must be in (0, 4]"},
        ParseCase{"scale 0", "pfx 1\npass a\n scale 0\n", "line 3: scale must be in (0, 4]"},
        ParseCase{"scale words", "pfx 1\npass a\n scale big\n", "line 3: scale must be in (0, 4]"},
        ParseCase{"screen only pass", "pfx 1\npass a\n shader builtin:blur\n blend screen\n", nullptr},
        ParseCase{"screen first of two",
                  "pfx 1\npass a\n shader builtin:blur\n blend screen\npass b\n shader builtin:blur\n",
                  "pass 'a': only the last pass may blend"},
        ParseCase{"comma number", "pfx 1\npass a\n uniform u 1,5\n", "line 3: bad number '1,5'"},
        ParseCase{"no shader", "pfx 1\npass a\n", "pass 'a' has no shader"},
        ParseCase{"outside a pass", "pfx 1\nscale 2\n", "line 2: 'scale' outside a pass"},
        ParseCase{"unknown directive", "pfx 1\npass a\n colour 2\n", "line 3: unknown directive 'colour'"},
        ParseCase{"duplicate pass", "pfx 1\npass a\npass a\n", "line 3: duplicate pass 'a'"},
        ParseCase{"unnamed pass", "pfx 1\npass\n", "line 2: pass needs a name"},
        ParseCase{"input one word", "pfx 1\npass a\n input t\n", "line 3: input <sampler> <source>"},
        ParseCase{"later pass input", "pfx 1\npass a\n input t b\npass b\n",
                  "line 3: unknown input 'b' (source, mask, depth, history, previous or an earlier pass)"},
        ParseCase{"uniform no value", "pfx 1\npass a\n uniform u # none\n", "line 3: uniform 'u' needs 1..4 values"},
        ParseCase{"format", "pfx 1\npass a\n format rgb10\n", "line 3: format must be rgba8 or rgba16f"},
        ParseCase{"filter", "pfx 1\npass a\n filter cubic\n", "line 3: filter must be linear or nearest"},
        ParseCase{"blend", "pfx 1\npass a\n blend add\n", "line 3: blend must be replace or screen"},
        ParseCase{"generated", "pfx 1\npass a\n generated skip\n", "line 3: generated must be reuse or run"},
        ParseCase{"file shader in built-in", "pfx 1\npass a\n shader x.glsl\n",
                  "line 3: built-in presets take built-in shaders only: 'x.glsl'"},
        ParseCase{"unknown built-in", "pfx 1\npass a\n shader builtin:sepia\n",
                  "line 3: unknown built-in shader 'sepia'"},
        ParseCase{"empty shader", "pfx 1\npass a\n shader\n", "line 3: shader needs an argument"}));

// Parses one text that mixes ordinary directives with tolerated oddities: a carriage return after
// the header, a surplus word after the scale, a comment behind uniform values and a fifth uniform
// value. None of these may turn into an error, and the checks below show what is kept of them.
TEST(PfxChain, FieldsFollowTheDirectives) {
    const char* text = "pfx 1\r\n"
                       "pass first\n"
                       "  shader builtin:blur\n"
                       "  scale 0.5 ignored\n"
                       "  format rgba16f\n"
                       "  filter nearest\n"
                       "  generated reuse\n"
                       "  input u_a source\n"
                       "  input u_m mask\n"
                       "  uniform u_two 1 2 # and a comment\n"
                       "  uniform u_five 1 2 3 4 5\n"
                       "pass second\n"
                       "  shader builtin:fxaa\n"
                       "  input u_p previous\n"
                       "  input u_f first\n"
                       "  input u_d depth\n"
                       "  scale 3\n"
                       "  generated reuse\n"
                       "pass third\n"
                       "  shader builtin:blur\n"
                       "  input u_p previous\n";
    PfxChain c;
    char err[256] = "";
    ASSERT_EQ(pfx_chain_parse(text, "a name longer than thirty-one characters", nullptr, nullptr, &c, err, sizeof err),
              1)
        << err;
    // The name is cut to 31 characters rather than refused, unlike file paths, which are refused
    // when too long.
    EXPECT_STREQ(c.name, "a name longer than thirty-one c");
    ASSERT_EQ(c.pass_count, 3);
    // These two flags belong to the chain, not to a pass: the mask is read by the first pass and
    // the depth by the second, and a single such input is enough to set each.
    EXPECT_EQ(c.samples_mask, 1);
    EXPECT_EQ(c.samples_depth, 1);
    const PfxPass& a = c.passes[0];
    EXPECT_FLOAT_EQ(a.scale, 0.5f);
    EXPECT_EQ(a.format, 1);
    EXPECT_EQ(a.filter, 1);
    EXPECT_EQ(a.generated, 1);
    EXPECT_EQ(a.inputs[0].source, PFX_IN_SOURCE);
    EXPECT_EQ(a.inputs[1].source, PFX_IN_MASK);
    ASSERT_EQ(a.uniform_count, 2);
    EXPECT_EQ(a.uniforms[0].count, 2);
    // Of the five values 1 2 3 4 5 the first four are kept, so the count is 4 and the last stored
    // value is 4.
    EXPECT_EQ(a.uniforms[1].count, 4);
    EXPECT_FLOAT_EQ(a.uniforms[1].values[3], 4.0f);
    // Compares the text and not the pointer, so it holds whether the chain refers to the built-in
    // source or has its own copy.
    EXPECT_STREQ(a.shader, pfx_builtin_shader("blur"));
    const PfxPass& b = c.passes[1];
    // An input that reads another pass stores that pass's index in the same field that otherwise
    // holds a PFX_IN_ constant. In the second pass "previous" and the name "first" both resolve to
    // index 0.
    EXPECT_EQ(b.inputs[0].source, 0);
    EXPECT_EQ(b.inputs[1].source, 0);
    EXPECT_EQ(b.inputs[2].source, PFX_IN_DEPTH);
    EXPECT_FLOAT_EQ(b.scale, 3.0f);
    // "previous" of the third pass is the second; the last pass runs at full size, always.
    EXPECT_EQ(c.passes[2].inputs[0].source, 1);
    EXPECT_FLOAT_EQ(c.passes[2].scale, 1.0f);
    EXPECT_EQ(c.passes[2].generated, 0);
    // Freeing also resets the chain: the count returns to 0 and the shader pointer to null, so no
    // stale pointer remains to be read or freed again.
    pfx_chain_free(&c);
    EXPECT_EQ(c.pass_count, 0);
    EXPECT_EQ(c.passes[0].shader, nullptr);
}

TEST(PfxChain, BuiltInPresetsParse) {
    struct Want {
        const char* name;
        int passes, mask;
    };
    for (const Want w : {Want{"bloom", 8, 1}, Want{"fxaa", 1, 0}, Want{"fxaa_hq", 1, 0}}) {
        PfxChain c;
        char err[256] = "";
        ASSERT_EQ(pfx_chain_builtin(w.name, &c, err, sizeof err), 1) << w.name << ": " << err;
        EXPECT_EQ(c.pass_count, w.passes) << w.name;
        EXPECT_EQ(c.samples_mask, w.mask) << w.name;
        pfx_chain_free(&c);
    }
    PfxChain bloom;
    char err[256] = "";
    ASSERT_EQ(pfx_chain_builtin("bloom", &bloom, err, sizeof err), 1);
    // Pass indices start at 0, so of bloom's eight passes index 7 is the last, the only place
    // where the parser lets a pass blend with screen.
    EXPECT_EQ(bloom.passes[0].inputs[0].source, PFX_IN_SOURCE_DOWN);
    EXPECT_EQ(bloom.passes[7].blend, 1);
    EXPECT_FLOAT_EQ(bloom.passes[1].scale, 0.25f);
    EXPECT_EQ(bloom.passes[6].generated, 1);
    EXPECT_EQ(pfx_chain_set_uniform(&bloom, "u_dir", 1, nullptr), 6);
    pfx_chain_free(&bloom);

    // The count of 5 is only a marker to show that the call writes nothing. No passes stand behind
    // it, so this chain must not be handed to pfx_chain_free. A failed parse behaves differently
    // and sets the count to 0.
    PfxChain kept;
    kept.pass_count = 5;
    EXPECT_EQ(pfx_chain_builtin("sepia", &kept, err, sizeof err), 0);
    EXPECT_STREQ(err, "unknown preset 'sepia'");
    EXPECT_EQ(kept.pass_count, 5) << "an unknown preset leaves the chain as it was";
    EXPECT_EQ(pfx_builtin_shader("sepia"), nullptr);
}

class PfxFiles : public ::testing::Test {
  protected:
    vdz_test::TempDir dir;
    // Returns an empty string on success and the loader's message otherwise, so one comparison
    // checks both. The message is copied into the returned string before the local buffer goes
    // away. At 512 bytes that buffer is shorter than the longest paths used below, so those tests
    // compare only the start of a message.
    std::string load(const std::string& path, PfxChain* c) {
        char err[512] = "";
        const int ok = pfx_chain_load_file(path.c_str(), c, err, sizeof err);
        return ok ? "" : err;
    }
};

TEST_F(PfxFiles, TheSizeLimitIsOneMebibyte) {
    // The head ends in an open comment, so the padding changes the file's size but not its
    // meaning. It is 35 characters long, which leaves 1048541 of padding for the file of 1048576
    // bytes. The size passed to padded() must not be below 35, or the unsigned subtraction wraps.
    const std::string head = "pfx 1\npass a\n shader builtin:blur\n#";
    const auto padded = [&](size_t size) { return head + std::string(size - head.size(), 'x'); };
    vdz_test::write_file(dir / "at.pfx", padded(1048576));
    vdz_test::write_file(dir / "over.pfx", padded(1048577));
    PfxChain c;
    EXPECT_EQ(load((dir / "at.pfx").string(), &c), "");
    EXPECT_EQ(c.pass_count, 1);
    pfx_chain_free(&c);
    const std::string over = (dir / "over.pfx").string();
    EXPECT_EQ(load(over, &c), "'" + over + "' too large");
    EXPECT_EQ(load((dir / "none.pfx").string(), &c), "cannot open '" + (dir / "none.pfx").string() + "'");
    EXPECT_EQ(load(dir.path().string(), &c), "cannot open '" + dir.path().string() + "'") << "a folder is no preset";
}

// rel.glsl exists only in the preset's own folder, and the two shaders differ in their constant,
// so the loaded text shows which file was read. It must arrive unchanged, including the final
// newline.
TEST_F(PfxFiles, ShaderPathsAreReadFromThePresetsFolderUnlessAbsolute) {
    std::filesystem::create_directories(dir / "sub");
    vdz_test::write_file(dir / "sub" / "rel.glsl", "void main() { o = vec4(1.0); }\n");
    vdz_test::write_file(dir / "abs.glsl", "void main() { o = vec4(0.5); }\n");
    vdz_test::write_file(dir / "sub" / "p.pfx", "pfx 1\npass a\n shader rel.glsl\npass b\n shader " +
                                                    (dir / "abs.glsl").string() + "\n");
    PfxChain c;
    ASSERT_EQ(load((dir / "sub" / "p.pfx").string(), &c), "");
    EXPECT_STREQ(c.passes[0].shader, "void main() { o = vec4(1.0); }\n");
    EXPECT_STREQ(c.passes[1].shader, "void main() { o = vec4(0.5); }\n");
    pfx_chain_free(&c);

    // Without a folder in the preset's path, the shader's path is taken as it stands.
    vdz_test::ScopedCwd cwd(dir / "sub");
    vdz_test::write_file(dir / "sub" / "q.pfx", "pfx 1\npass a\n shader rel.glsl\n");
    ASSERT_EQ(load("q.pfx", &c), "");
    EXPECT_STREQ(c.passes[0].shader, "void main() { o = vec4(1.0); }\n");
    pfx_chain_free(&c);
}

TEST_F(PfxFiles, PathsTooLongToKeepAreRefusedNotCut) {
    // A preset of a 1023-character path under nested folders (file names stop at 255), and
    // the same path one character longer: cut, it would name the first.
    std::string nested = dir.path().string();
    // Adds 201 characters a round and stops with a length from 802 to 1002, provided the temporary
    // folder's path is shorter than that. The file name that fills the path up to 1023 is then
    // between 20 and 220 characters, within the limit of 255. From a path of 20 the loop reaches
    // 824, and the name becomes 194 letters plus ".pfx".
    while (nested.size() + 201 < 1023 - 20) {
        nested += "/" + std::string(200, 'd');
        std::filesystem::create_directories(nested);
    }
    const std::string kept = nested + "/" + std::string(1023 - nested.size() - 1 - 4, 'p') + ".pfx";
    ASSERT_EQ(kept.size(), 1023u);
    vdz_test::write_file(kept, "pfx 1\npass a\n shader builtin:blur\n");
    PfxChain c;
    ASSERT_EQ(load(kept, &c), "");
    pfx_chain_free(&c);
    const std::string longer = kept + "x";
    // Only the 13 characters up to the opening quote are compared, because the path of 1024
    // characters cannot fit into load()'s message buffer.
    EXPECT_EQ(load(longer, &c).substr(0, 13), "cannot open '");
    EXPECT_EQ(c.pass_count, 0);

    // A shader whose joined path passes 1023 characters is refused the same way.
    const std::string shader = std::string(1023 - nested.size() - 1 - 5, 's') + ".glsl";
    vdz_test::write_file(nested + "/" + shader, "void main() {}\n");
    vdz_test::write_file(nested + "/s.pfx", "pfx 1\npass a\n shader " + shader + "\n");
    EXPECT_EQ(load(nested + "/s.pfx", &c), "") << "1023 characters joined still fit";
    pfx_chain_free(&c);
    // The joined path is now 1024 characters. Cut to 1023 it would name the shader written above,
    // and the load would wrongly succeed, so the file with the shorter name has to exist for this
    // check to mean anything.
    vdz_test::write_file(nested + "/t.pfx", "pfx 1\npass a\n shader " + shader + "x\n");
    const std::string msg = load(nested + "/t.pfx", &c);
    EXPECT_EQ(msg.substr(0, 21), "line 3: cannot open '") << msg;
}

// The override table outlives a single test, so it is cleared at the start and at the end.
// Otherwise names left by one test would take up slots and appear in another's report.
TEST(PfxOverrides, RefusedValuesAndTheSeventeenthNameChangeNothing) {
    psx::gl::pfx_overrides_clear();
    psx_host_set_post_uniform("u_gain", 1, 2, 3, 4);
    // One value that is not finite rejects the whole call: the three good numbers are not stored
    // either, and u_gain keeps 1, 2, 3, 4.
    psx_host_set_post_uniform("u_gain", 5, 6, 7, NAN);
    psx_host_set_post_uniform(std::string(32, 'n').c_str(), 1, 1, 1, 1);
    psx_host_set_post_uniform("", 1, 1, 1, 1);
    psx_host_set_post_uniform(nullptr, 1, 1, 1, 1);
    psx::gl::PfxOverride table[16];
    ASSERT_EQ(psx::gl::pfx_overrides_copy(table), 1);
    EXPECT_STREQ(table[0].name, "u_gain");
    EXPECT_FLOAT_EQ(table[0].values[3], 4.0f);
    // Fifteen new names join u_gain and fill the table to its 16 entries, so the next unknown name
    // finds no room.
    for (int i = 1; i < 16; ++i) psx_host_set_post_uniform(("u" + std::to_string(i)).c_str(), float(i), 0, 0, 0);
    psx_host_set_post_uniform("u_seventeenth", 1, 1, 1, 1);
    ASSERT_EQ(psx::gl::pfx_overrides_copy(table), 16);
    for (const auto& e : table) EXPECT_STRNE(e.name, "u_seventeenth");
    psx_host_set_post_uniform("u_gain", 9, 8, 7, 6);
    // The table here is a snapshot, so it has to be copied again before the update can be seen.
    // The entry keeps its place at index 0.
    psx::gl::pfx_overrides_copy(table);
    EXPECT_FLOAT_EQ(table[0].values[0], 9.0f) << "a known name still updates in a full table";
    psx::gl::pfx_overrides_clear();
}

TEST(PfxStatus, TheReportFitsOrIsEmpty) {
    psx::gl::pfx_overrides_clear();
    psx_host_set_post_uniform("u_\"q\"", 0.5f, 1, 2, 3);
    // Seven bytes cannot hold even the report's opening, "path":", which is 8 characters. The
    // buffer is filled with x first, so the empty string can only come from a terminator written
    // by the call. A report that does not fit gives 0 and no partial text.
    char small[7];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(gl_renderer_post_shader_debug(small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(gl_renderer_post_shader_debug(nullptr, 100), 0);
    char big[512];
    // The return value is the length without the terminator. The report is a run of JSON members
    // with no enclosing brace at the start, and quotes inside a uniform's name are escaped with a
    // backslash.
    const int n = gl_renderer_post_shader_debug(big, sizeof big);
    EXPECT_EQ(n, static_cast<int>(std::strlen(big)));
    const std::string report = big;
    EXPECT_EQ(report.rfind("\"path\":\"", 0), 0u) << report;
    EXPECT_NE(report.find(",\"uniforms\":{\"u_\\\"q\\\"\":[0.5,1,2,3]}"), std::string::npos) << report;
    psx::gl::pfx_overrides_clear();
}

} // namespace
