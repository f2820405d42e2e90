// The screen, renderer, widescreen and video commands in this process (no window, no GL
// pipeline): argument errors that change nothing, settings stored through their owners'
// fallbacks and read back, ring dumps over records made by hand, and client paths kept
// inside the debug output folder. A process of its own: the GPU timeline must start empty.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

#include "debug/server/debug_server.h"
#include "debug/rings/gpu_timeline.h"
#include "debug/server/output_path.h"
#include "debug/rings/present_image_ring.h"
#include "frontend/video/dynamic_resolution.h"
#include "machine/gte/gte_precision.h"
#include "machine/seams/frontend.h"
#include "render_gl/vram/vram_coherence.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Parsing runs with exceptions off, so bad JSON comes back as a discarded value and the raw reply
// is printed with the failure. The expectation is not fatal: the caller still goes on with that
// value.
nlohmann::json ask(const std::string& line) {
    const std::string reply = psx::debug::run_request(line.c_str());
    const auto j = nlohmann::json::parse(reply, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << reply;
    return j;
}

// A refusal without an "error" key yields an empty string, so the caller's comparison with the
// expected text fails and shows the difference.
std::string error_of(const std::string& line) {
    const auto j = ask(line);
    EXPECT_EQ(j["ok"], false) << j;
    return j.value("error", "");
}

// Runs first: nothing has noted a timeline event in this process yet.
TEST(ScreenCommands, AnEmptyTimelineAndItsRangeCheck) {
    // The event numbers checked below count from the start of the process, so one earlier note
    // would shift them all. This relies on the tests running in the order they are defined.
    ASSERT_EQ(gpu_timeline_total(), 0u);
    const auto empty = ask(R"({"cmd":"gpu_timeline","id":1})");
    // nlohmann::json keeps object keys sorted, so a dump compared like this pins the keys and
    // values but not the order in which the command wrote them.
    EXPECT_EQ(empty.dump(), R"({"events":[],"frames":[0,0],"id":1,"ok":true,"total":0,"truncated":false})");
    EXPECT_EQ(error_of(R"({"cmd":"gpu_timeline","id":2,"from":5,"to":3})"), "to < from");

    // Frames 10..19, two events each: the default window is the newest frame and 7 before.
    for (uint32_t f = 10; f < 20; ++f) {
        // Nothing advances the frame counter in this process, so the test sets it by hand, and
        // each note is filed under the value it holds at that moment.
        s_frame_count = f;
        gpu_timeline_note(1, f & 1, 0);
        gpu_timeline_note(2, 64, f);
    }
    // The newest frame is 19, so the default window starts at 19 - 7 = 12. The frames field still
    // reports the whole span held, 10 to 19.
    const auto j = ask(R"({"cmd":"gpu_timeline","id":3})");
    EXPECT_EQ(j["total"], 20);
    EXPECT_EQ(j["frames"], nlohmann::json::parse("[10,19]"));
    ASSERT_EQ(j["events"].size(), 16u) << j; // frames 12..19
    // Frames 10 and 11 took event numbers 0 to 3, so the vblank of frame 12 is number 4. Its first
    // argument is 12 & 1 = 0.
    EXPECT_EQ(j["events"][0], nlohmann::json::parse(R"([4,0,12,"vblank",0,0])"));
    EXPECT_EQ(j["events"][15][3], "disp_start");
    EXPECT_EQ(j["events"][15][5], 19);
    // A negative start is accepted and simply matches nothing before frame 10, whose two events
    // are the only ones in range.
    EXPECT_EQ(ask(R"({"cmd":"gpu_timeline","id":4,"from":-3,"to":10})")["events"].size(), 2u);
}

TEST(ScreenCommands, CoherenceRingCountsAreClamped) {
    s_frame_count = 0;
    // 9000 records are more than the 8192 a reply can carry. The kinds cycle through 1 to 12 and
    // the coordinate through 0 to 1023, so the contents of any record can be worked out from its
    // number.
    for (int i = 0; i < 9000; ++i) psx::gl::coh_log(static_cast<uint8_t>(1 + i % 12), i % 1024, 0, i % 1024, 1);
    const struct {
        const char* n;
        // Counts below 1 are raised to 1 and large ones cut to 8192, while total goes on counting
        // every record logged.
        size_t events;
    } cases[] = {{"1", 1}, {"0", 1}, {"-5", 1}, {"100000", 8192}, {"3", 3}};
    for (const auto& c : cases) {
        const auto j = ask(std::string(R"({"cmd":"gl_coh_ring","id":1,"n":)") + c.n + "}");
        EXPECT_EQ(j["total"], 9000) << c.n;
        EXPECT_EQ(j["events"].size(), c.events) << c.n;
    }
    // Record 8999 is kind 12, which has no name; 8998 is "diff".
    const auto j = ask(R"({"cmd":"gl_coh_ring","id":2,"n":2})");
    EXPECT_EQ(j["events"][0][2], "diff");
    // 8999 % 12 is 11, which gives kind 12, and 8999 % 1024 is 807, the coordinate seen twice in
    // the record.
    EXPECT_EQ(j["events"][1], nlohmann::json::parse(R"([8999,0,"?",807,0,807,1])"));
}

TEST(ScreenCommands, CaptureAndPresentArgumentErrors) {
    // op has to match a whole word: "marks" is refused although it begins with a valid one.
    // Leaving op out, as in the next request, just reads the state.
    EXPECT_EQ(error_of(R"({"cmd":"capture_mark","id":1,"op":"marks"})"), "op must be status|mark|release");
    EXPECT_EQ(ask(R"({"cmd":"capture_mark","id":2})")["frozen"], 0);
    // The command needs a path together with one of frame or sequence. These two requests each
    // lack one half and get the same message.
    EXPECT_EQ(error_of(R"({"cmd":"present_image_ring_get","id":3,"frame":1})"), "need frame or sequence and path");
    EXPECT_EQ(error_of(R"({"cmd":"present_image_ring_get","id":4,"path":"a.png"})"), "need frame or sequence and path");
    // 63 is one below the smallest width. The following request has a valid size and gets the same
    // text for want of a window, so the message does not tell which condition failed.
    EXPECT_EQ(error_of(R"({"cmd":"window_size","id":5,"w":63,"h":100})"), "need a window and 64<=w,h<=16384");
    EXPECT_EQ(error_of(R"({"cmd":"window_size","id":6,"w":640,"h":480})"), "need a window and 64<=w,h<=16384")
        << "no window in this process";
    EXPECT_EQ(ask(R"({"cmd":"render_thread","id":7})")["active"], 0) << "the render thread is off";
    EXPECT_EQ(error_of(R"({"cmd":"frame_perf","id":8})"),
              "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
}

TEST(ScreenCommands, PresentedImagesAreFetchedIntoTheOutputFolderOnly) {
    vdz_test::TempDir dir;
    // The output folder is a setting of the whole process, and this one goes away with the
    // TempDir, so the last line of the test has to set it back. The checks in between are all
    // EXPECT: an ASSERT would return early and skip that.
    psx::debug::output_folder_set(dir.path());
    // Two 120-row pictures: frame 9 as sequence 1, then frame 30 as sequence 2.
    std::vector<uint8_t> rgbx(4 * 8 * 120, 0);
    // Pixels are four bytes with red first, so stepping by 4 touches only the red byte. A row is 8
    // pixels, 32 bytes, which is the stride passed below.
    for (size_t i = 0; i < rgbx.size(); i += 4) rgbx[i] = 0xF8; // red
    present_image_ring_push(9, rgbx.data(), 8, 32, 0);
    present_image_ring_push(30, rgbx.data(), 8, 32, 0);
    // With both keys present the sequence decides: the picture returned is frame 30, not the frame
    // 9 also named. The folder p does not exist beforehand, so writing the file has to create it.
    auto j = ask(R"({"cmd":"present_image_ring_get","id":1,"sequence":2,"frame":9,"path":"p/s2.png"})");
    EXPECT_EQ(j.dump(), R"({"frame":30,"height":120,"id":1,"ok":true,"sequence":2,"width":8})");
    EXPECT_TRUE(fs::exists(dir / "p/s2.png"));
    j = ask(R"({"cmd":"present_image_ring_get","id":2,"frame":9,"path":"f9.png"})");
    // A lookup by frame answers with sequence -1, not with the number 1 that the picture has in
    // the ring.
    EXPECT_EQ(j["sequence"], -1) << j;
    EXPECT_EQ(error_of(R"({"cmd":"present_image_ring_get","id":3,"frame":9,"path":"../out.png"})"),
              "path outside the debug output folder");
    // The error text alone would not show that nothing was written, so the place the path points
    // to is looked at as well.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "out.png"));
    EXPECT_EQ(error_of(R"({"cmd":"present_image_ring_get","id":4,"frame":11,"path":"x.png"})"),
              "image not in presented-image ring");
    const auto stats = ask(R"({"cmd":"present_image_ring_stats","id":5})");
    EXPECT_EQ(stats["count"], 2);
    EXPECT_EQ(stats["newest_sequence"], 2);

    // The folder rule applies to each command that takes a client path, and to both ways out of
    // it: an absolute path and one that climbs with "..".
    EXPECT_EQ(error_of(R"({"cmd":"ws_census","id":6,"start":0,"end":5,"out":"/tmp/c.csv"})"),
              "path outside the debug output folder");
    EXPECT_EQ(error_of(R"({"cmd":"stereo_dump","id":7,"path":"../up"})"), "path outside the debug output folder");
    EXPECT_EQ(error_of(R"({"cmd":"render_pass_dump","id":8,"path":"/abs"})"), "path outside the debug output folder");
    // A count of 0 is a valid request here, whereas stereo_dump refuses it.
    EXPECT_EQ(ask(R"({"cmd":"render_pass_dump","id":9,"path":"passes","count":0})")["count"], 0);
    psx::debug::output_folder_set_to_cwd();
}

TEST(ScreenCommands, AspectCommands) {
    // den is missing here, and an absent term fails the greater-than-zero test just as a zero
    // would.
    EXPECT_EQ(error_of(R"({"cmd":"ws_aspect","id":1,"num":4})"), "need num>0 den>0 (4 3 = squash off)");
    EXPECT_EQ(ask(R"({"cmd":"ws_aspect","id":2,"num":16,"den":9})").dump(), R"({"den":9,"id":2,"num":16,"ok":true})");
    // 16:9 on a 4:3 picture squashes X by 48:36, that is by 3/4.
    int64_t x = 400;
    bool applied = false;
    // scale_x changes x in place: 400 * 3 / 4 = 300. That is why x is set to 400 again before the
    // second call.
    psx::gte::scale_x(&x, 100, 0, 0, 0, true, &applied);
    EXPECT_TRUE(applied);
    EXPECT_EQ(x, 300);
    ask(R"({"cmd":"ws_aspect","id":3,"num":4,"den":3})");
    x = 400;
    // applied is still true from the first call, so the check after this one also proves that
    // scale_x writes false when it leaves x alone.
    psx::gte::scale_x(&x, 100, 0, 0, 0, true, &applied);
    EXPECT_FALSE(applied) << "4:3 turns the squash off";
    EXPECT_EQ(x, 400);

    EXPECT_EQ(ask(R"({"cmd":"display_aspect","id":4,"num":4,"den":3,"adaptive":0})")["ok"], true);
    // 3:4 has terms within 1..99 but is narrower than 4:3, so it is the shape that gets it
    // refused.
    EXPECT_EQ(error_of(R"({"cmd":"display_aspect","id":5,"num":3,"den":4})"),
              "invalid display aspect (4:3 or wider, terms 1..99)");
    EXPECT_EQ(error_of(R"({"cmd":"display_aspect","id":6,"num":16,"den":100})"),
              "invalid display aspect (4:3 or wider, terms 1..99)");

    auto j = ask(R"({"cmd":"ws_dome","id":7})");
    EXPECT_EQ(j.dump(), R"({"den":9,"id":7,"num":16,"ok":true,"on":1})");
    j = ask(R"({"cmd":"ws_dome","id":8,"on":0,"num":4,"den":3})");
    EXPECT_EQ(j["on"], 0);
}

// The rows run in order and lean on what earlier rows stored: the texture_lod row without
// arguments expects the mode 1 set by the first row, and dithering -1 expects the 2 set just
// before. Moving or removing a row can break a later one.
TEST(ScreenCommands, RendererSettingsStoreTheirFallbacks) {
    const struct {
        const char* request;
        const char* key;
        // This is the value read back, which can differ from the one sent. Anisotropy is clamped,
        // 32 to 16 and 0 to 1. An unknown mode such as dithering 3 or post_aa 5 becomes 0, while a
        // negative dithering mode leaves the setting alone. A switch sent as 7 is stored as 1.
        int expect;
    } cases[] = {
        {R"({"cmd":"texture_lod","id":1,"mode":1,"aniso":4})", "aniso", 4},
        {R"({"cmd":"texture_lod","id":1,"aniso":32})", "aniso", 16},
        {R"({"cmd":"texture_lod","id":1})", "mode", 1}, // no arguments keeps the mode
        {R"({"cmd":"texture_lod","id":1,"aniso":0})", "aniso", 1},
        {R"({"cmd":"dithering","id":1,"mode":2})", "mode", 2},
        {R"({"cmd":"dithering","id":1,"mode":-1})", "mode", 2},
        {R"({"cmd":"dithering","id":1,"mode":3})", "mode", 0},
        {R"({"cmd":"post_aa","id":1,"mode":2})", "mode", 2},
        {R"({"cmd":"post_aa","id":1,"mode":5})", "mode", 0},
        {R"({"cmd":"gl_ws_ablate","id":1,"mode":3})", "mode", 3},
        {R"({"cmd":"gl_ws_ablate","id":1,"mode":4})", "mode", 0},
        {R"({"cmd":"accurate_blending","id":1,"on":7})", "on", 1},
        {R"({"cmd":"gl_wide_fast","id":1,"on":0})", "on", 0},
        {R"({"cmd":"gl_texwin_batch","id":1,"on":1})", "on", 1},
        {R"({"cmd":"fmv_chroma","id":1,"on":1})", "on", 1},
    };
    for (const auto& c : cases) {
        const auto j = ask(c.request);
        EXPECT_EQ(j[c.key], c.expect) << c.request << " -> " << j;
    }
    EXPECT_EQ(ask(R"({"cmd":"texture_lod","id":2,"aniso":32})")["mode"], 1) << "only the anisotropy changed";

    auto b = ask(R"({"cmd":"bloom","id":3,"strength":0.75,"threshold":0.5})");
    EXPECT_DOUBLE_EQ(b["strength"].get<double>(), 0.75);
    EXPECT_DOUBLE_EQ(b["threshold"].get<double>(), 0.5);
    // Bloom values out of range are dropped, not clamped: a strength of 2.5 leaves 0.75 in place
    // instead of becoming 2. Zero is refused for the threshold but is a real value for the
    // strength, as the last request shows.
    b = ask(R"({"cmd":"bloom","id":4,"strength":2.5,"threshold":0})");
    EXPECT_DOUBLE_EQ(b["strength"].get<double>(), 0.75) << "above 2 leaves the strength";
    EXPECT_DOUBLE_EQ(b["threshold"].get<double>(), 0.5) << "0 leaves the threshold";
    EXPECT_DOUBLE_EQ(ask(R"({"cmd":"bloom","id":5,"strength":0})")["strength"].get<double>(), 0.0);
}

TEST(ScreenCommands, StereoOpenXrAndGlReadsWithoutThePipeline) {
    // 0 and 101 lie just outside the limits. The third request has neither count nor path and
    // fails on the path, so an absent count passes the range check.
    EXPECT_EQ(error_of(R"({"cmd":"stereo_dump","id":1,"count":0,"path":"s"})"), "count must be 1..100");
    EXPECT_EQ(error_of(R"({"cmd":"stereo_dump","id":2,"count":101,"path":"s"})"), "count must be 1..100");
    EXPECT_EQ(error_of(R"({"cmd":"stereo_dump","id":3})"), "missing path");
    // This has to be read before any openxr_control request: after the two below, the stage is
    // "not_compiled" instead of "off".
    EXPECT_EQ(ask(R"({"cmd":"openxr_stats","id":4})")["stage"], "off");
    EXPECT_EQ(error_of(R"({"cmd":"openxr_control","id":5,"enable":1})"),
              "OpenXR enable refused (not compiled or rendering)");
    const auto off = ask(R"({"cmd":"openxr_control","id":6,"enable":0})");
    EXPECT_EQ(off["stage"], "not_compiled") << off;
    EXPECT_EQ(off["compiled"], 0);
    const auto hands = ask(R"({"cmd":"openxr_hands","id":7})");
    // The number counts control requests made in this process, so another openxr_control in an
    // earlier test would change it.
    EXPECT_EQ(hands["sequence"], 2) << "the refused enable and the disable each advance it";
    EXPECT_EQ(hands["age_ms"], 4294967295u);
    const std::string views = psx::debug::run_request(R"({"cmd":"openxr_views","id":8})");
    // This reply spreads over four lines, unlike the readers that answer in one. Newlines between
    // JSON tokens are plain white space, so the whole text still parses as one object.
    EXPECT_EQ(std::count(views.begin(), views.end(), '\n'), 4) << views;
    EXPECT_FALSE(nlohmann::json::parse(views, nullptr, false).is_discarded()) << views;

    // 1020 + 8 passes the 1024-pixel width of video memory, and the second request gives no
    // rectangle at all. Without a pipeline both end in the same message.
    for (const char* peek : {R"({"cmd":"gl_fbo_peek","id":9,"x":1020,"w":8})", R"({"cmd":"gl_fbo_peek","id":9})"})
        EXPECT_EQ(error_of(peek), "GL pipeline inactive or rect out of range") << peek;
    EXPECT_EQ(error_of(R"({"cmd":"gl_vram_diff","id":10})"), "GL pipeline inactive");
    // The reply is an empty string, which is not JSON, so it is compared raw and cannot go through
    // ask.
    EXPECT_EQ(psx::debug::run_request(R"({"cmd":"synth_recurse","id":11})"), "");

    // Nothing was paired or passed in this process: empty records, in the documented order.
    const auto stereo = ask(R"({"cmd":"stereo_stats","id":12})");
    EXPECT_EQ(stereo["captures"], nlohmann::json::array()) << stereo;
    EXPECT_EQ(stereo["eye_hashes"][1], "0000000000000000");
    EXPECT_EQ(stereo["published"]["valid"], 0);
    // ordered_json keeps the keys as they stand in the reply. The plain json type would sort them,
    // and the order check below would mean nothing.
    const auto pass = nlohmann::ordered_json::parse(psx::debug::run_request(R"({"cmd":"render_pass_stats","id":13})"));
    std::string keys;
    // Each key is followed by a space, the last one too, so the expected text has to end in a
    // space.
    for (const auto& item : pass.items()) keys += item.key() + " ";
    EXPECT_EQ(keys,
              "id ok plans planned wanted refused passes aborted discarded watchdog vram_leaks nesting_repairs "
              "device_reads last_device_read last_device_read_width verify_checks verify_mismatch dropped "
              "last_pass_ms avg_pass_ms avg_begin_ms avg_guest_ms avg_end_ms avg_restore_ms guest_cycles_last "
              "disabled promotions pass_presents blended_presents expired late_presents unmatched_flips "
              "early_presents cost_us cost_rewarms frame_images journaled image_textures image_bytes status "
              "backups_reused pass_attempts argument_refused status_refused begin_refused checkpoint_refused spans "
              "span_failures local_views local_attempts local_status admission last_failure last_abort_detail "
              "span_fail ");
    EXPECT_TRUE(pass["last_failure"].is_null());
    EXPECT_EQ(pass["dropped"].size(), 6u);
    EXPECT_EQ(pass["admission"].size(), 13u);
    EXPECT_EQ(pass["last_device_read"], "0x00000000");
}

TEST(ScreenCommands, WidescreenTuning) {
    EXPECT_EQ(ask(R"({"cmd":"scanline","id":1,"on":1,"pct":25})").dump(),
              R"({"id":1,"ok":true,"scanlines":1,"strength_pct":25})");
    // The two settings are handled apart: the switch goes off, while 150 is not stored and the
    // strength stays at 25.
    EXPECT_EQ(ask(R"({"cmd":"scanline","id":2,"on":0,"pct":150})").dump(),
              R"({"id":2,"ok":true,"scanlines":0,"strength_pct":25})");

    EXPECT_EQ(ask(R"({"cmd":"ws_backdrop_margin","id":3,"m":-2})")["mode"], "adaptive");
    // This value leaves the margin as it was, at -2. Other negative numbers carry meaning: -2
    // selects adaptive and -1 whole-row.
    auto j = ask(R"({"cmd":"ws_backdrop_margin","id":4,"m":-123456789})");
    EXPECT_EQ(j["margin"], -2);
    EXPECT_EQ(ask(R"({"cmd":"ws_backdrop_margin","id":5,"m":-1})")["mode"], "whole-row");
    EXPECT_EQ(ask(R"({"cmd":"ws_backdrop_margin","id":6,"m":6})")["mode"], "widen-cols");
    EXPECT_EQ(ask(R"({"cmd":"ws_backdrop_margin","id":7,"m":0})")["mode"], "off");

    j = ask(R"({"cmd":"ws_backdrop_stretch","id":8,"on":1,"pct":120,"mode":-1})");
    EXPECT_EQ(j["on"], 1);
    EXPECT_EQ(j["pct"], 120);
    EXPECT_EQ(j["dbg"]["bd_lo"], "00000000");
    // The addresses lose their segment bits, so 0x80012345 becomes 00012345 and 0xA0020000 becomes
    // 00020000. The clut keeps its low 16 bits, so 0x12345 becomes 2345.
    j = ask(R"({"cmd":"ws_dbg_stretch","id":9,"mode":0,"lo":"0x80012345","hi":"0xA0020000","clut":"0x12345"})");
    EXPECT_EQ(j["mode"], 0);
    EXPECT_EQ(j["on"], 1);
    EXPECT_EQ(j["lo"], "00012345");
    EXPECT_EQ(j["hi"], "00020000");
    EXPECT_EQ(j["clut"], "2345");
    // Two different modes are in play. The 0 sent with ws_dbg_stretch is the mode of that
    // command's own reply, while the stretch mode, set to -1 by id 8, now reads 1.
    EXPECT_EQ(ask(R"({"cmd":"ws_backdrop_stretch","id":10})")["mode"], 1) << "the matcher set phase mode 1";

    // An unknown action is not reported as such: the request is taken as one that lacks its range.
    // "off" needs no range.
    EXPECT_EQ(error_of(R"({"cmd":"ws_census","id":11,"action":"x"})"), "missing start/end (or action on|off)");
    EXPECT_EQ(ask(R"({"cmd":"ws_census","id":12,"action":"off"})")["on"], 0);

    j = ask(R"({"cmd":"ktr6_freshfix","id":13})");
    EXPECT_EQ(j["validate_total"], 0);
    EXPECT_EQ(j["validate_bad"], -1);

    ask(R"({"cmd":"ws_far_threshold","id":14,"t":900})");
    // As with the backdrop margin, this number changes nothing, so the 900 stored by the request
    // before is read back.
    EXPECT_EQ(ask(R"({"cmd":"ws_far_threshold","id":15,"t":-123456789})")["threshold"], 900);
}

// Every read-only command answers one line of valid JSON with "ok" and its leading keys,
// whatever its producer holds in a process without a window or a GL pipeline.
TEST(ScreenCommands, ReadersAnswerValidJson) {
    const struct {
        const char* cmd;
        // An empty string marks a reader whose first own key is not checked; it must still answer
        // one line of valid JSON with ok true.
        const char* first_key;
    } cases[] = {
        {"present_image_ring_stats", "oldest"}, {"frame_gen", ""}, {"kernel_bless", "entries"},
        {"perf", "valid"}, {"hd_uploads", "count"}, {"fmv_hd", ""}, {"ws_nw", "native_wide"},
        {"ws_backdrop_ring", "seq"}, {"ws_ui_groups", ""}, {"ws_dome_probe", "n"},
        {"gl_present_ring", "total"}, {"present_ring", "total"}, {"nclip_stats", "enabled"},
        {"batch_sites", "tex"}, {"post_shader", "loaded"}, {"texture_filter", "mode"},
        {"gl_interp", "enabled"}, {"frame_trace", "enabled"}, {"openxr_input", "sequence"},
        {"video_info", "dynamic"}, {"display_timing", ""}, {"dynres", ""}, {"hd_textures", "root"},
    };
    for (const auto& c : cases) {
        const std::string reply =
            psx::debug::run_request((std::string(R"({"cmd":")") + c.cmd + R"(","id":3})").c_str());
        // ASSERT leaves the test at once, so an empty or unparsable reply keeps the remaining
        // commands from being tried, while the EXPECT checks let the loop go on.
        ASSERT_FALSE(reply.empty()) << c.cmd;
        // Exactly one newline means the reply is a single line, so a client that reads up to the
        // newline gets the whole answer and nothing is left over for the next one.
        EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 1) << c.cmd << ": " << reply;
        const auto j = nlohmann::ordered_json::parse(reply, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << c.cmd << ": " << reply;
        EXPECT_EQ(j["ok"], true) << c.cmd << ": " << reply;
        // Position 2 is the key after id and ok. The index has a meaning only because ordered_json
        // keeps the order of the reply.
        if (c.first_key[0]) EXPECT_EQ(std::next(j.begin(), 2).key(), c.first_key) << c.cmd << ": " << reply;
    }
    // A negative max is raised to 0, and the format is accepted and echoed although the request
    // asks for no events.
    const auto trace = ask(R"({"cmd":"frame_trace","id":4,"max":-3,"format":"chrome"})");
    EXPECT_EQ(trace["max"], 0) << trace;
    EXPECT_EQ(trace["format"], "chrome") << trace;
}

TEST(ScreenCommands, NclipStatsResetAfterTheReplyAndSwitchExact) {
    s_frame_count = 77;
    gte_nclip_exact_set_enabled(0);
    // All three calls name the same address, so they gather in one row with a count of 3. The row
    // ends in 77, the frame number set above.
    for (int i = 0; i < 3; ++i) gte_nclip_exact_sign(-5, 0x80012340u); // no memo: left to the native sign
    // The reply is built before reset and exact take effect, so it still lists the site and the
    // old switch. Only the second request shows the empty list and exact 1.
    auto j = ask(R"({"cmd":"nclip_stats","id":1,"reset":1,"exact":1})");
    ASSERT_EQ(j["sites"].size(), 1u) << j;
    EXPECT_EQ(j["sites"][0], nlohmann::json::parse(R"(["0x80012340",3,0,3,77])")) << j;
    EXPECT_EQ(j["exact"], 0) << "the switch changes after the reply";
    j = ask(R"({"cmd":"nclip_stats","id":2})");
    EXPECT_EQ(j["sites"].size(), 0u) << j;
    EXPECT_EQ(j["exact"], 1) << j;
    // The switch is shared by the whole process, so it is put back to off.
    gte_nclip_exact_set_enabled(0);
}

TEST(ScreenCommands, VideoSettingsRefusals) {
    const char* const bad_resolution =
        "invalid internal_resolution (1 native, -1 match display, -2 auto, 2..8640 lines)";
    EXPECT_EQ(error_of(R"({"cmd":"video_set","id":1})"), "video_set needs internal_resolution and/or supersample");
    // 0 and 8641 lie just outside the accepted values, and 8640, the largest, is stored further
    // down.
    EXPECT_EQ(error_of(R"({"cmd":"video_set","id":2,"internal_resolution":0})"), bad_resolution);
    EXPECT_EQ(error_of(R"({"cmd":"video_set","id":3,"internal_resolution":8641})"), bad_resolution);
    EXPECT_EQ(error_of(R"({"cmd":"video_set","id":4,"supersample":999})"), "invalid supersample (1000..4000 thousandths)");
    EXPECT_EQ(ask(R"({"cmd":"video_set","id":5,"internal_resolution":8640})")["internal_resolution"], 8640);
    // The factor is in thousandths, so 1500 means 1.5. A request changes only the settings it
    // names, hence the resolution stored just before is still 8640.
    const auto ss = ask(R"({"cmd":"video_set","id":6,"supersample":1500})");
    EXPECT_EQ(ss["supersample"], 1500) << ss;
    EXPECT_EQ(ss["internal_resolution"], 8640) << "the resolution stays";

    // The values are checked before the texture pack: 2 fails on its range, while the valid 1 gets
    // as far as the missing pack.
    EXPECT_EQ(error_of(R"({"cmd":"hd_textures","id":7,"dump":2})"), "replacements and dump must be 0 or 1");
    EXPECT_EQ(error_of(R"({"cmd":"hd_textures","id":8,"dump":1})"),
              "no texture pack is configured; enable the mod and click Play");
    EXPECT_EQ(ask(R"({"cmd":"hd_textures","id":9})")["active"], false);

    EXPECT_EQ(error_of(R"({"cmd":"dynres_force","id":10})"), "need scale (0 releases)");
    EXPECT_EQ(error_of(R"({"cmd":"dynres_force","id":11,"scale":2})"), "dynamic resolution is not on");
    // Dynamic resolution is switched on by hand for one request, to get past the refusal seen just
    // above, and off again at once so that the requests after it meet the normal state.
    g_dynres = true;
    const auto released = ask(R"({"cmd":"dynres_force","id":12,"scale":0})");
    g_dynres = false;
    EXPECT_EQ(released["forced"], 0) << released;
    EXPECT_EQ(error_of(R"({"cmd":"dynres_check","id":13})"), "need seq");
    // seq is a text holding a list of numbers. Giving it satisfies the "need seq" check, and the
    // request is then refused for a different reason.
    EXPECT_EQ(error_of(R"({"cmd":"dynres_check","id":14,"seq":"1,2"})"), "runtime scale steps are not available");
}

} // namespace
