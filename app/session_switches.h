// The environment variables the session set-up reads, one table. Each overrides, for one
// run, what game.toml, settings.toml and the launcher put in place; each is read once, at
// its first use, so a later change of the environment does not reach the session.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "machine/core/env_switches.h"
#include "startup/session_video.h"

namespace psx::app {

// The value forms. Every one answers nullopt for an absent variable, which leaves the
// configured value.
std::optional<bool> flag_form(const char* t);        // on unless empty or beginning with '0'
std::optional<int32_t> integer_form(const char* t);  // atoi
std::optional<double> number_form(const char* t);    // atof
std::optional<uint32_t> address_form(const char* t); // any base; an empty text is absent

// A resolution word as given, with the code it reads as (none when not understood).
struct ResolutionWord {
    std::string text;
    std::optional<int32_t> code;
};
std::optional<ResolutionWord> resolution_form(const char* t);

struct SessionSwitchTable {
    SessionSwitchTable();
    template <typename T>
    using S = psx::env::Switch<T>;

    S<std::optional<ResolutionWord>> internal_resolution;
    S<std::optional<std::string>> supersample;
    S<std::optional<std::string>> aa_mode;
    S<std::optional<bool>> dynres;
    S<std::optional<ResolutionWord>> dynres_min;
    S<std::optional<int32_t>> texture_filter;
    S<std::optional<bool>> pgxp_depth;
    S<std::optional<bool>> pgxp_color;
    S<std::optional<int32_t>> pgxp_seam;
    S<std::optional<bool>> fmv_chroma;
    S<std::optional<bool>> fmv_crop;
    S<std::optional<int32_t>> texture_lod;
    S<std::optional<int32_t>> anisotropy;
    S<std::optional<bool>> accurate_blending;
    S<std::optional<int32_t>> dithering;
    S<std::optional<double>> pgxp_depth_threshold;
    S<std::optional<bool>> texture_window_batching;
    S<std::optional<bool>> render_thread;
    S<std::optional<bool>> present_thread;
    S<std::optional<int32_t>> present_thread_slots;
    S<std::optional<bool>> frame_gen;
    S<std::optional<std::string>> frame_gen_method;
    S<std::optional<int32_t>> render_thread_frames;
    S<std::optional<bool>> scanlines;
    S<std::optional<double>> scanline_strength;

    // Read by the machine start, the guest boot and the end of the run.
    S<std::optional<std::string>> input_route_record;
    S<std::optional<std::string>> input_route_file;
    S<std::optional<std::string>> replay_file;
    S<std::optional<bool>> bios_hle;
    S<std::optional<bool>> bios_hle_keep_intro;
    S<std::optional<std::string>> load_slot; // the text as given; the guest boot judges it
    S<std::optional<std::string>> gte_fov_scale;
    S<std::optional<bool>> parity_trace;
    S<uint32_t> parity_tcb;
    S<uint32_t> parity_trigger;
    S<std::optional<std::vector<uint32_t>>> parity_watch; // at most six, empty items skipped; none: the built-in list
    S<std::optional<bool>> devtrace;
    S<std::optional<bool>> exit_halt;
};

extern const SessionSwitchTable kSessionSwitches;

// Applies the video and presentation switches over the configured record, reporting the
// texts it cannot read: most on out, the frame generation method on err.
void apply_session_video_switches(psx::startup::SessionVideo& video, std::FILE* out, std::FILE* err);

} // namespace psx::app
