/*
 * Turns environment texts into typed optional values and lays the video ones over an already
 * configured record. The table ties each variable name to the function that reads its text, and
 * the apply function asks the switches one by one. An absent variable leaves its field as it was.
 * A word that is not understood also leaves the field, usually with a message, whereas plain
 * numbers go through atoi or atof and give 0 for unreadable text.
 */
#include "app/session_switches.h"

#include <cstdlib>
#include <cstring>

#include "frontend/video/internal_resolution.h"

namespace psx::app {

// Only the first character is looked at: "0", "00" and "0.5" are off, while "off" and "false" are
// on because they do not begin with '0'.
std::optional<bool> flag_form(const char* t) {
    if (!t) return std::nullopt;
    return t[0] != '\0' && t[0] != '0';
}

// A text without a leading number, the empty one included, gives 0 and not nullopt, so "abc"
// replaces the configured value with 0.
std::optional<int32_t> integer_form(const char* t) {
    if (!t) return std::nullopt;
    return (int32_t)std::atoi(t);
}

std::optional<double> number_form(const char* t) {
    if (!t) return std::nullopt;
    return std::atof(t);
}

// Base 0 lets the prefix decide: "0x10" is 16, "010" is 8 and "10" is 10. A text with no number in
// it gives address 0, which still counts as present.
std::optional<uint32_t> address_form(const char* t) {
    if (!t || !*t) return std::nullopt;
    return (uint32_t)std::strtoul(t, nullptr, 0);
}

// The text is kept even when it has no code, so that the caller can quote it in its message.
// Absent, understood and not understood therefore stay three different answers.
std::optional<ResolutionWord> resolution_form(const char* t) {
    if (!t) return std::nullopt;
    ResolutionWord w{t, std::nullopt};
    int32_t code = 0;
    if (psx_ir_parse(t, &code)) w.code = code;
    return w;
}

namespace {

using psx::env::optional_text;

// The default is applied here, so the switch holds a plain address and its readers need no
// fallback. It stands in for an absent or empty text, not for an unreadable one, which gives 0.
uint32_t tcb_address(const char* t) { return address_form(t).value_or(0xA000E35Cu); }
uint32_t trigger_address(const char* t) { return address_form(t).value_or(0x800CD3F8u); }

// Reads up to six comma-separated numbers. From "0x10, ,junk,20" it takes 16, skips the empty
// item, drops "junk" and takes 20, giving {16, 20}.
std::optional<std::vector<uint32_t>> watch_list(const char* t) {
    if (!t || !*t) return std::nullopt;
    std::vector<uint32_t> list;
    for (const char* p = t; *p && list.size() < 6;) {
        while (*p == ' ' || *p == ',') ++p; // empty items are skipped
        if (!*p) break;
        char* end = nullptr;
        const unsigned long v = std::strtoul(p, &end, 0);
        if (end != p) list.push_back((uint32_t)v);
        // Stepping one character past an unreadable item guarantees progress. The skip to the next
        // comma then drops the rest of the item, so "0x10 0x20" yields 16 alone.
        p = end != p ? end : p + 1;
        while (*p && *p != ',') ++p;
    }
    // A text without a single number answers like an absent variable, so the reader falls back in
    // the same way.
    if (list.empty()) return std::nullopt;
    return list;
}

} // namespace

// A field's type must match what its reading function returns; a new switch needs a field in the
// header and a name with a function here.
SessionSwitchTable::SessionSwitchTable()
    : internal_resolution{"PSX_INTERNAL_RESOLUTION", resolution_form},
      supersample{"PSX_SUPERSAMPLE", optional_text},
      aa_mode{"PSX_AA_MODE", optional_text},
      dynres{"PSX_DYNRES", flag_form},
      dynres_min{"PSX_DYNRES_MIN", resolution_form},
      texture_filter{"PSX_TEXTURE_FILTER", integer_form},
      pgxp_depth{"PSX_PGXP_DEPTH", flag_form},
      pgxp_color{"PSX_PGXP_COLOR", flag_form},
      pgxp_seam{"PSX_PGXP_SEAM", integer_form},
      fmv_chroma{"PSX_FMV_CHROMA", flag_form},
      fmv_crop{"PSX_FMV_CROP", flag_form},
      texture_lod{"PSX_TEXTURE_LOD", integer_form},
      anisotropy{"PSX_ANISO", integer_form},
      accurate_blending{"PSX_ACCURATE_BLENDING", flag_form},
      dithering{"PSX_DITHERING", integer_form},
      pgxp_depth_threshold{"PSX_PGXP_DEPTH_THRESHOLD", number_form},
      texture_window_batching{"PSX_GL_TEXWIN_BATCH", flag_form},
      render_thread{"PSX_RENDER_THREAD", flag_form},
      present_thread{"PSX_PRESENT_THREAD", flag_form},
      present_thread_slots{"PSX_PRESENT_THREAD_SLOTS", integer_form},
      frame_gen{"PSX_FRAME_GEN", flag_form},
      frame_gen_method{"PSX_FRAME_GEN_METHOD", optional_text},
      render_thread_frames{"PSX_RENDER_THREAD_FRAMES", integer_form},
      scanlines{"PSX_SCANLINES", flag_form},
      scanline_strength{"PSX_SCANLINE_STRENGTH", number_form},
      input_route_record{"PSX_INPUT_ROUTE_RECORD", optional_text},
      input_route_file{"PSX_INPUT_ROUTE_FILE", optional_text},
      replay_file{"PSX_REPLAY_FILE", optional_text},
      bios_hle{"PSX_BIOS_HLE", flag_form},
      bios_hle_keep_intro{"PSX_BIOS_HLE_KEEP_INTRO", flag_form},
      load_slot{"PSX_LOAD_SLOT", optional_text},
      gte_fov_scale{"PSX_GTE_FOV_SCALE", optional_text},
      parity_trace{"PSX_PARITY_TRACE", flag_form},
      parity_tcb{"PSX_PARITY_TCB", tcb_address},
      parity_trigger{"PSX_PARITY_TRIGGER", trigger_address},
      parity_watch{"PSX_PARITY_WATCH", watch_list},
      devtrace{"PSX_DEVTRACE", flag_form},
      exit_halt{"PSX_EXIT_HALT", flag_form} {}

// Built during static initialisation. Initialisers in other source files must not read it, since
// the order between source files is not fixed.
const SessionSwitchTable kSessionSwitches;

void apply_session_video_switches(psx::startup::SessionVideo& v, std::FILE* out, std::FILE* err) {
    const SessionSwitchTable& s = kSessionSwitches;
    static const char* const kLines = "native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or lines";

    if (const auto r = s.internal_resolution.get()) {
        if (r->code)
            v.internal_resolution = *r->code;
        else
            std::fprintf(out, "vavadadiz: PSX_INTERNAL_RESOLUTION=%s not understood (%s)\n", r->text.c_str(), kLines);
    }
    if (const auto t = s.supersample.get()) {
        // Zero is the parser's answer for a text it cannot read, so it is reported and not stored.
        if (const uint32_t milli = psx_ss_parse_milli(t->c_str()))
            v.supersample_milli = milli;
        else
            std::fprintf(out, "vavadadiz: PSX_SUPERSAMPLE=%s not understood (1.0..4.0)\n", t->c_str());
    }
    if (const auto t = s.aa_mode.get()) {
        if (*t == "off")
            v.aa_mode = 0;
        else if (*t == "fxaa")
            v.aa_mode = 1;
        else if (*t == "fxaa_hq")
            v.aa_mode = 2;
        else
            std::fprintf(out, "vavadadiz: PSX_AA_MODE=%s not understood (off, fxaa, fxaa_hq)\n", t->c_str());
    }
    if (const auto f = s.dynres.get()) v.dynres = *f ? 1 : 0;
    if (const auto r = s.dynres_min.get()) {
        if (r->code)
            v.dynres_min = *r->code;
        else
            std::fprintf(out, "vavadadiz: PSX_DYNRES_MIN=%s not understood (%s)\n", r->text.c_str(), kLines);
    }
    if (const auto i = s.texture_filter.get()) v.texture_filter = *i;
    if (const auto f = s.pgxp_depth.get()) v.pgxp_depth = *f;
    if (const auto f = s.pgxp_color.get()) v.pgxp_color = *f;
    if (const auto i = s.pgxp_seam.get()) v.pgxp_seam = *i;
    if (const auto f = s.fmv_chroma.get()) v.fmv_chroma = *f;
    if (const auto f = s.fmv_crop.get()) v.fmv_crop = *f;
    if (const auto i = s.texture_lod.get()) v.texture_lod = *i;
    if (const auto i = s.anisotropy.get()) v.anisotropy = *i;
    if (const auto f = s.accurate_blending.get()) v.accurate_blending = *f;
    if (const auto i = s.dithering.get()) v.dithering = *i;
    if (const auto d = s.pgxp_depth_threshold.get()) v.pgxp_depth_threshold = *d;
    if (const auto f = s.texture_window_batching.get()) v.texture_window_batching = *f;
    if (const auto f = s.render_thread.get()) v.render_thread = *f;
    if (const auto f = s.present_thread.get()) v.present_thread = *f;
    // Counts below 1 become 3, so "0", "-2" and "abc" all give 3, while 5 stays 5. No upper limit
    // is applied here.
    if (const auto i = s.present_thread_slots.get()) v.present_thread_slots = *i < 1 ? 3 : *i;
    if (const auto f = s.frame_gen.get()) v.frame_gen = *f;
    // An empty text is passed over without a message, unlike the anti-aliasing word above.
    if (const auto t = s.frame_gen_method.get()) {
        if (*t == "redraw")
            v.frame_gen_method = 0;
        else if (*t == "reprojection")
            v.frame_gen_method = 1;
        else if (!t->empty())
            std::fprintf(err, "vavadadiz: PSX_FRAME_GEN_METHOD=%s ignored (redraw|reprojection)\n", t->c_str());
    }
    if (const auto i = s.render_thread_frames.get()) v.render_thread_frames = *i < 1 ? 2 : *i;
    if (const auto f = s.scanlines.get()) v.scanlines = *f;
    // A value outside 0 to 1 is dropped silently, and so is NaN, which fails both comparisons.
    // Unreadable text arrives as 0.0, which is in range and is stored.
    if (const auto d = s.scanline_strength.get())
        if (*d >= 0.0 && *d <= 1.0) v.scanline_strength = *d;
}

} // namespace psx::app
