// The session's environment switches: their five forms, their built-ins and messages, and
// how each overrides what configuration put in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/stages/run_preparation.h"
#include "app/stages/run_settings.h"
#include "app/session_switches.h"
#include "app/stages/startup_options.h"
#include "app_test_util.h"
#include "machine/core/env_switches.h"
#include "support/temp_dir.h"

namespace {

using psx::startup::SessionVideo;

// The record after the switches were applied, with the text written to each stream kept apart,
// since the tests check which of the two a message went to.
struct Applied {
    SessionVideo video;
    std::string out, err;
};

// Applies the switches over `configured` with the given variables set (all others of the
// table unset), reading the environment afresh.
Applied apply_with(std::initializer_list<std::pair<const char*, const char*>> vars, SessionVideo configured = {}) {
    app_test::ScopedEnv env;
    // Clearing these names first keeps the shell that runs the tests from changing a result. A
    // switch that joins the session's table needs its name here as well.
    for (const char* name : {"PSX_INTERNAL_RESOLUTION",
                             "PSX_SUPERSAMPLE",
                             "PSX_AA_MODE",
                             "PSX_DYNRES",
                             "PSX_DYNRES_MIN",
                             "PSX_TEXTURE_FILTER",
                             "PSX_PGXP_DEPTH",
                             "PSX_PGXP_COLOR",
                             "PSX_PGXP_SEAM",
                             "PSX_FMV_CHROMA",
                             "PSX_FMV_CROP",
                             "PSX_TEXTURE_LOD",
                             "PSX_ANISO",
                             "PSX_ACCURATE_BLENDING",
                             "PSX_DITHERING",
                             "PSX_PGXP_DEPTH_THRESHOLD",
                             "PSX_GL_TEXWIN_BATCH",
                             "PSX_RENDER_THREAD",
                             "PSX_PRESENT_THREAD",
                             "PSX_PRESENT_THREAD_SLOTS",
                             "PSX_FRAME_GEN",
                             "PSX_FRAME_GEN_METHOD",
                             "PSX_RENDER_THREAD_FRAMES",
                             "PSX_SCANLINES",
                             "PSX_SCANLINE_STRENGTH"})
        env.unset(name);
    // This must follow the clearing above, or the values under test would be removed again.
    for (const auto& [name, value] : vars) env.set(name, value);
    // Switch values are kept once read, so without this an earlier call's answers would be used in
    // place of the variables just set.
    psx::env::reset_all();
    Applied a;
    a.video = configured;
    char* out_buf = nullptr;
    char* err_buf = nullptr;
    size_t out_len = 0, err_len = 0;
    // The switches write to FILE streams, and open_memstream collects that text in memory.
    std::FILE* out = open_memstream(&out_buf, &out_len);
    std::FILE* err = open_memstream(&err_buf, &err_len);
    psx::app::apply_session_video_switches(a.video, out, err);
    // The buffer pointers and lengths are only dependable after a flush or close, so both streams
    // are closed before the text is copied. The buffers then belong to this function and are freed
    // below.
    std::fclose(out);
    std::fclose(err);
    a.out.assign(out_buf, out_len);
    a.err.assign(err_buf, err_len);
    std::free(out_buf);
    std::free(err_buf);
    // Forgets what was read under these variables, so that it does not answer for a later reader.
    psx::env::reset_all();
    return a;
}

TEST(SessionSwitchForms, ReadTheTextAsTheFormSays) {
    using namespace psx::app;
    // Unset and empty differ for a flag: unset gives no value and leaves the choice to others,
    // while empty is a definite off.
    EXPECT_EQ(flag_form(nullptr), std::nullopt);
    EXPECT_EQ(flag_form(""), false);
    EXPECT_EQ(flag_form("0"), false);
    // The text "0x1" counts as off, although as a hexadecimal number it would not be zero.
    EXPECT_EQ(flag_form("0x1"), false);
    EXPECT_EQ(flag_form("1"), true);
    EXPECT_EQ(flag_form("yes"), true);
    EXPECT_EQ(integer_form(nullptr), std::nullopt);
    // Leading digits are used and the rest is dropped. Text without any digits gives 0 and not "no
    // value", so the caller's bounds have to deal with it.
    EXPECT_EQ(integer_form("12abc"), 12);
    EXPECT_EQ(integer_form("x"), 0);
    EXPECT_EQ(integer_form("-4"), -4);
    EXPECT_EQ(number_form("0.25x"), 0.25);
    EXPECT_EQ(number_form("junk"), 0.0);
    EXPECT_EQ(address_form(nullptr), std::nullopt);
    // Unlike a flag, an empty address counts as unset.
    EXPECT_EQ(address_form(""), std::nullopt);
    EXPECT_EQ(address_form("0x80010000"), 0x80010000u);
    // The prefix picks the base: 0x means hexadecimal and a leading 0 means octal, so "010" is 8
    // while "42" stays decimal.
    EXPECT_EQ(address_form("010"), 8u);
    EXPECT_EQ(address_form("42"), 42u);
}

TEST(SessionSwitches, NothingSetLeavesTheConfiguredRecord) {
    SessionVideo configured;
    configured.render_thread = true;
    // A value such as 0.7 would show at once if an unset switch wrote a built-in over the
    // configured record.
    configured.scanline_strength = 0.7;
    configured.present_thread_slots = 4;
    const Applied a = apply_with({}, configured);
    EXPECT_EQ(a.video, configured);
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err, "");
}

TEST(SessionSwitches, CountsAndStrengthKeepTheirBounds) {
    struct Case {
        const char* slots;
        int32_t want;
    };
    // Zero, a negative count and a word all end at 3. "two" has no digits, so it reads as 0 and is
    // handled like "0".
    for (const Case& c : {Case{"0", 3}, Case{"5", 5}, Case{"-2", 3}, Case{"two", 3}})
        EXPECT_EQ(apply_with({{"PSX_PRESENT_THREAD_SLOTS", c.slots}}).video.present_thread_slots, c.want) << c.slots;
    // The same treatment of zero applies here with its own built-in, 2.
    EXPECT_EQ(apply_with({{"PSX_RENDER_THREAD_FRAMES", "0"}}).video.render_thread_frames, 2);
    EXPECT_EQ(apply_with({{"PSX_RENDER_THREAD_FRAMES", "4"}}).video.render_thread_frames, 4);

    SessionVideo configured;
    configured.scanline_strength = 0.7;
    // A strength above 1 is ignored and not clamped: 1.5 leaves the configured 0.7, whereas
    // clamping would give 1.0. The upper bound itself is accepted.
    EXPECT_EQ(apply_with({{"PSX_SCANLINE_STRENGTH", "1.5"}}, configured).video.scanline_strength, 0.7);
    EXPECT_EQ(apply_with({{"PSX_SCANLINE_STRENGTH", "0.25"}}, configured).video.scanline_strength, 0.25);
    EXPECT_EQ(apply_with({{"PSX_SCANLINE_STRENGTH", "1"}}, configured).video.scanline_strength, 1.0);
}

TEST(SessionSwitches, FrameGenerationMethod) {
    SessionVideo configured;
    configured.frame_gen_method = 1;
    // An empty word is treated as not given, so it changes nothing and prints nothing.
    Applied a = apply_with({{"PSX_FRAME_GEN_METHOD", ""}}, configured);
    EXPECT_EQ(a.video.frame_gen_method, 1);
    EXPECT_EQ(a.out + a.err, "");

    a = apply_with({{"PSX_FRAME_GEN_METHOD", "x"}}, configured);
    EXPECT_EQ(a.video.frame_gen_method, 1);
    // An unknown method keeps the configured one, and its message goes to the error stream, unlike
    // the "not understood" messages further down, which go to the output stream.
    EXPECT_EQ(a.err, "vavadadiz: PSX_FRAME_GEN_METHOD=x ignored (redraw|reprojection)\n");
    EXPECT_EQ(a.out, "");

    // "redraw" is method 0, so a valid word must replace the configured 1 even though its value is
    // zero.
    EXPECT_EQ(apply_with({{"PSX_FRAME_GEN_METHOD", "redraw"}}, configured).video.frame_gen_method, 0);
}

TEST(SessionSwitches, AFlagThatIsPresentButOffTurnsTheSwitchOff) {
    SessionVideo configured;
    configured.render_thread = true; // as settings.toml chose
    configured.fmv_crop = true;
    EXPECT_FALSE(apply_with({{"PSX_RENDER_THREAD", "0"}}, configured).video.render_thread);
    EXPECT_FALSE(apply_with({{"PSX_RENDER_THREAD", ""}}, configured).video.render_thread);
    EXPECT_FALSE(apply_with({{"PSX_FMV_CROP", "0"}}, configured).video.fmv_crop);
    EXPECT_TRUE(apply_with({{"PSX_PGXP_DEPTH", "1"}}).video.pgxp_depth);
    // Three states are kept apart: -1 when nothing was given, and 0 when the variable is present
    // but off. Texture window batching does the same with an empty optional.
    EXPECT_EQ(apply_with({{"PSX_DYNRES", "0"}}).video.dynres, 0);
    EXPECT_EQ(apply_with({}).video.dynres, -1);
    EXPECT_EQ(apply_with({{"PSX_GL_TEXWIN_BATCH", "0"}}).video.texture_window_batching, false);
    EXPECT_EQ(apply_with({}).video.texture_window_batching, std::nullopt);
}

TEST(SessionSwitches, RenderThreadOffBeatsSettingsToml) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "settings.toml", "[video]\nrender_thread = true\npresent_thread = true\n");
    // The run settings are shared by the whole process, so they are reset here and again at the
    // end to keep other tests out of this one and this one out of them.
    psx::app::run_settings_reset();
    psx::app::RunSettings& run = psx::app::run_settings();
    const std::string program = (dir / "vavadadiz").string();
    StartupOptions opts;
    psx::app::GameStartValues start;
    // The order matters: the file is read, then applied to the run, then turned into the
    // configured record, and only after that do the environment switches go over it.
    const auto settings = psx::app::read_player_settings(program.c_str(), start, run);
    // Captures whatever applying the settings prints; the text is dropped because it is not under
    // test.
    testing::internal::CaptureStdout();
    psx::app::apply_player_settings(settings, opts, program.c_str(), start, run);
    testing::internal::GetCapturedStdout();
    const SessionVideo configured = psx::app::configured_session_video(run, psx::app::game_title_state());
    // If the file had not turned the thread on, the false expected below would prove nothing, so
    // the test stops here.
    ASSERT_TRUE(configured.render_thread);
    const Applied a = apply_with({{"PSX_RENDER_THREAD", "0"}}, configured);
    EXPECT_FALSE(a.video.render_thread);
    // The other setting from the same file survives: a switch overrides its own field only.
    EXPECT_TRUE(a.video.present_thread);
    psx::app::run_settings_reset();
}

TEST(SessionSwitches, WordsAndTheirMessages) {
    Applied a = apply_with({{"PSX_AA_MODE", "fxaa_hq"}});
    EXPECT_EQ(a.video.aa_mode, 2);
    a = apply_with({{"PSX_AA_MODE", "smaa"}});
    // An unknown word ends at mode 0 and leaves a message listing the accepted words.
    EXPECT_EQ(a.video.aa_mode, 0);
    EXPECT_EQ(a.out, "vavadadiz: PSX_AA_MODE=smaa not understood (off, fxaa, fxaa_hq)\n");

    a = apply_with({{"PSX_INTERNAL_RESOLUTION", "1080p"}, {"PSX_SUPERSAMPLE", "2.0"}});
    EXPECT_EQ(a.video.internal_resolution, 1080);
    // The factor is stored in thousandths, so "2.0" becomes 2000.
    EXPECT_EQ(a.video.supersample_milli, 2000u);
    EXPECT_EQ(a.out, "");

    // Three bad values in one call: each gets its own line, in the order resolution, supersample,
    // lower bound. The factor 9 lies outside 1.0 to 4.0 and leaves 1000, which is 1.0.
    a = apply_with({{"PSX_INTERNAL_RESOLUTION", "huge"}, {"PSX_SUPERSAMPLE", "9"}, {"PSX_DYNRES_MIN", "tiny"}});
    EXPECT_EQ(a.video.internal_resolution, std::nullopt);
    EXPECT_EQ(a.video.supersample_milli, 1000u);
    EXPECT_EQ(a.out,
              "vavadadiz: PSX_INTERNAL_RESOLUTION=huge not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, "
              "display, or lines)\n"
              "vavadadiz: PSX_SUPERSAMPLE=9 not understood (1.0..4.0)\n"
              "vavadadiz: PSX_DYNRES_MIN=tiny not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or "
              "lines)\n");
}

TEST(SessionSwitches, ReadOnceForTheSession) {
    app_test::ScopedEnv env;
    env.set("PSX_PRESENT_THREAD_SLOTS", "6");
    psx::env::reset_all();
    SessionVideo v;
    psx::app::apply_session_video_switches(v, stdout, stderr);
    EXPECT_EQ(v.present_thread_slots, 6);
    env.set("PSX_PRESENT_THREAD_SLOTS", "2"); // a later change does not reach the session
    // The second call finds the value kept from the first. Reading the environment again would
    // give 2.
    psx::app::apply_session_video_switches(v, stdout, stderr);
    EXPECT_EQ(v.present_thread_slots, 6);
    // Clears the kept 6, which would otherwise answer for tests that run later in this process.
    psx::env::reset_all();
}

TEST(SessionSwitches, BootAndTraceSwitches) {
    app_test::ScopedEnv env;
    env.set("PSX_LOAD_SLOT", "12");
    // Set but empty, and the address switch still answers with its built-in. The trigger below is
    // unset and falls back to its own.
    env.set("PSX_PARITY_TCB", "");
    env.set("PSX_PARITY_WATCH", "0x80001000,0x10, 7,1,2,3,4");
    env.unset("PSX_PARITY_TRIGGER");
    psx::env::reset_all();
    const auto& s = psx::app::kSessionSwitches;
    // The slot is handed on as text, so turning it into a number and checking its range is left to
    // whoever uses it.
    EXPECT_EQ(s.load_slot.get(), std::optional<std::string>("12"));
    EXPECT_EQ(s.parity_tcb.get(), 0xA000E35Cu);
    EXPECT_EQ(s.parity_trigger.get(), 0x800CD3F8u);
    const auto watch = s.parity_watch.get();
    ASSERT_TRUE(watch);
    // Seven numbers were given and the first six are kept. Hexadecimal and decimal may be mixed,
    // and the space before the 7 does no harm.
    EXPECT_EQ(*watch, (std::vector<uint32_t>{0x80001000u, 0x10u, 7u, 1u, 2u, 3u}));
    env.set("PSX_LOAD_SLOT", "11");
    psx::env::reset_all();
    EXPECT_EQ(s.load_slot.get(), std::optional<std::string>("11"));
    // Empty fields are skipped and do not become zeros, so this list holds just 1 and 16.
    env.set("PSX_PARITY_WATCH", ",1,,0x10,,");
    psx::env::reset_all();
    EXPECT_EQ(*s.parity_watch.get(), (std::vector<uint32_t>{1u, 0x10u}));
    psx::env::reset_all();
}

} // namespace
