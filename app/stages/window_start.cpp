/*
 * Brings up the host side of a run: audio, input, window, graphics context and picture buffers,
 * and finally the per-VBlank host frame. window_start_run drives the steps in order; each returns
 * -1 to go on or an exit status that ends the start. The steps share s_stage, which records what
 * was really opened, and the machine session, whose scale and raster flags are corrected when a
 * context cannot be made. A headless run takes a shorter path that may validate OpenGL through a
 * hidden window. window_stage_release takes the graphics parts down again.
 */
#include "app/stages/window_start.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "app/settings/game_config_apply.h"
#include "app/settings/host_options.h"
#include "app/stages/machine_start.h"
#include "app/settings/runtime_paths.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "config/host_resolve.h"
#include "debug/timing/frame_timing.h"
#include "frontend/audio/audio_output.h"
#include "frontend/frame/host_frame.h"
#include "frontend/session/host_exit.h"
#include "frontend/session/host_window.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/menus/menu_host.h"
#include "frontend/session/mod_presentation.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_renderer.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_paths.h"
#include "frontend/video/dynamic_resolution.h"
#include "frontend/video/internal_resolution.h"
#include "frontend/video/live_video.h"
#include "frontend/session/window_icon.h"
#include "gpu/correction_switches.h"
#include "gpu/renderer.h"
#include "netplay/netplay_session.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_vk/vk_context.h"
#include "render_vk/vk_presenter.h"
#include "startup/session_values.h"
#include "startup/session_video.h"

namespace psx::app {

namespace {

namespace fe = psx::frontend;

// Compared with both MachineSession::backend, which holds the wanted renderer, and gr_backend(),
// which tells what the GPU really draws with. The two can differ after a fallback.
constexpr int kSoftware = 0, kOpenGl = 1, kVulkan = 2;
constexpr size_t kStagingPixelsPerStep = 640 * 576; // the largest picture at 1x
// The buffer grows with the square of the scale: 4x needs 16 * 368640 = 5898240 pixels, while an
// uncapped 32x would need 1024 times the 1x size.
constexpr int kStagingScaleLimit = 4;
constexpr int kDefaultStickDeadzone = 3277;
// Stands in for the guest rate when the cadence gives no interval, and is the rate handed over on
// the hidden path.
constexpr double kNtscFieldRate = 59.94;
constexpr const char* kVideoInitTitle = "Game window could not be opened";

// Filled step by step and read through window_stage(). A field is set once its resource exists, so
// window_stage_release can tell what there is to take down.
WindowStage s_stage;

// Netplay simulation (and with it the software GPU it forces) or dual raster: the picture
// is made at 1x.
bool single_resolution(const MachineSession& m) { return m.netplay_sim || m.dual_raster; }

// Returns the exit status so that a failing step can record the refusal and leave in one
// statement.
int refuse_video_init(const std::string& message, int warnings_before) {
    refuse_start("video_init", kVideoInitTitle, message.c_str(), warnings_before);
    return 1;
}

void start_audio(const SessionSetup& s, bool headless) {
    fe::AudioStartOptions options;
    options.buffer_ms = s.start.audio_buffer_ms;
    options.headless = headless;
    fe::audio_output_start(options);
    // A run without sound goes on: the outcome is only recorded, and no status is returned.
    s_stage.audio_opened = fe::audio_stream_id() != 0;
    s_stage.resampler_allocated = fe::audio_resampler_ready();
}

// Both OpenGL paths call this before they make the context.
void apply_gl_look() {
    gl_renderer_set_post_aa(psx::startup::session_video().aa_mode);
    gl_renderer_set_bloom(host_options().bloom);
    gl_renderer_set_post_shader(host_options().post_shader.c_str());
}

// The hidden window proves the OpenGL path; without it the run ends rather than falling
// back to another renderer. -1 to go on, else the exit status.
int validate_hidden_opengl() {
    if (!platform::video_start()) {
        std::fprintf(stderr, "vavadadiz: hidden OpenGL SDL init failed: %s\n", platform::last_error());
        return 1;
    }
    // SDL applies the context attributes when it creates an OpenGL window, so they must be set
    // before window_create.
    fe::configure_core_gl_context_attributes();
    platform::WindowRequest request;
    request.title = "vavadadiz hidden OpenGL validation";
    request.width = 640;
    request.height = 480;
    request.resizable = false;
    request.opengl = true;
    request.hidden = true;
    platform::Window* window = platform::window_create(request);
    if (!window) {
        std::fprintf(stderr, "vavadadiz: hidden OpenGL window failed: %s\n", platform::last_error());
        platform::video_stop();
        return 1;
    }
    gl_renderer_set_swap_interval(0);
    apply_gl_look();
    const bool made = gl_renderer_init_context(window) != 0;
    // A context alone is not enough: the GPU must still use its OpenGL table and the window must
    // really be hidden, or the validation would prove something else.
    if (made && gr_backend() == kOpenGl && platform::window_hidden(window)) {
        s_stage.gl_context = true;
        // From here the window belongs to s_stage and window_stage_release destroys it; the
        // failure path below destroys it locally instead.
        s_stage.hidden_window = window;
        psx::startup::session_values().gl_presenter = true;
        MachineSession& m = machine_session();
        if (!single_resolution(m)) m.internal_scale = gr_scale();
        gl_renderer_set_interpolation(0, 0, 0.0, 0, kNtscFieldRate);
        latency_ring_set_backend("opengl");
        latency_ring_set_present_mode(0);
        std::printf("vavadadiz: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n");
        return -1;
    }
    std::fprintf(stderr, "vavadadiz: hidden OpenGL validation unavailable; refusing fallback\n");
    // Undone in reverse order: the context needs its window, and the window needs the video
    // system. The renderer is shut down only if its context was made.
    if (made) gl_renderer_shutdown();
    platform::window_destroy(window);
    platform::video_stop();
    return 1;
}

// Hints, then video and gamepads. -1 to go on, else the exit status.
int start_platform(int warnings_before) {
    // The hints come before the start calls because SDL reads joystick driver hints while it
    // initializes.
    platform::set_hint("SDL_RENDER_SCALE_QUALITY", fe::host_look().antialiasing ? "1" : "0", false);
    platform::set_hint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", false);
    platform::set_hint("SDL_JOYSTICK_HIDAPI", "1", false);
    platform::set_hint("SDL_JOYSTICK_RAWINPUT", "0", false);
    platform::set_hint("SDL_JOYSTICK_ENHANCED_REPORTS", "1", true);
    platform::set_hint("SDL_JOYSTICK_HIDAPI_XBOX", "1", false);
    // Parts that are already running are not started again. Gamepads are tried only after video is
    // up, so the error text below belongs to the step that failed.
    const bool video = platform::video_running() || platform::video_start();
    const bool pads = video && (platform::gamepad_started() || platform::gamepad_start());
    if (pads) return -1;
    // Copied at once, since later platform calls may replace the error text before the refusal
    // uses it.
    const std::string why = platform::last_error();
    std::fprintf(stderr, "SDL_Init failed: %s\n", why.c_str());
    return refuse_video_init("The video system could not be started, so the game cannot start.\n\nSDL_Init: " + why,
                             warnings_before);
}

// Bindings and the stick deadzone: the session's deadzone, else the configuration's, else the usual one.
void start_input(const SessionSetup& s) {
    // Loaded first, so that a deadzone from the session or the title overrides the one in the
    // input file.
    fe::load_input_config(s.argv0);
    const GameTitleState& title = game_title_state();
    // -1 means that neither source names a deadzone. A named 0 counts as a choice, and a value
    // such as 40000 is lowered to 32767.
    int64_t deadzone = -1;
    if (title.deadzone >= 0)
        deadzone = title.deadzone;
    else if (title.runtime.has_deadzone)
        deadzone = title.runtime.deadzone;
    // Neither names one: input.ini's own value (3277 unless it says otherwise) stands.
    if (deadzone >= 0) fe::g_input_deadzone = static_cast<int32_t>(std::min<int64_t>(deadzone, 32767));
    // Catches a negative value left by the input file, which the step above does not touch.
    if (fe::g_input_deadzone < 0) fe::g_input_deadzone = kDefaultStickDeadzone;
    fe::refresh_player_devices();
}

// Automatic counts as the display's height here, just as start_opengl maps it.
bool display_height_asked() {
    const int32_t request = fe::effective_resolution_request();
    return request == fe::kResolutionDisplay || request == fe::kResolutionAuto;
}

// The game window. -1 to go on, else the exit status. `hardware` is cleared when only a window without
// an OpenGL or Vulkan surface could be made.
int open_window(const SessionSetup& s, bool& hardware, int warnings_before) {
    const MachineSession& m = machine_session();
    platform::WindowRequest request;
    request.title = s.start.title_text.c_str();
    request.resizable = true;
    if (m.backend == kOpenGl) {
        request.opengl = true;
        // The finer pixel grid is asked for only when the picture can fill it: scaled rendering
        // with a scale of at least 2 or a scale that follows the display.
        request.high_pixel_density = m.scaled_rendering && (m.requested_scale >= 2 || display_height_asked());
        fe::configure_core_gl_context_attributes();
    } else if (m.backend == kVulkan) {
        request.vulkan = true;
    }
    int fullscreen = s.run.fullscreen;
    // A hidden run stays windowed whatever the session asks for.
    if (g_hidden_window) {
        request.hidden = true;
        fullscreen = fe::kWindowed;
    }
    // The width comes from the session; the height starts at 0 and is left to clamp_window_aspect
    // to work out from the aspect.
    int width = static_cast<int>(s.run.window_width), height = 0;
    fe::clamp_window_aspect(&width, &height, s.run.aspect_w, s.run.aspect_h);
    request.width = width;
    request.height = height;

    platform::Window* window = platform::window_create(request);
    // Remembers whether the first request was for a graphics surface; the retry below clears it.
    // m.backend keeps the wanted renderer, so start_presentation still enters start_opengl or
    // start_vulkan, which then switch the GPU to software.
    hardware = request.opengl || request.vulkan;
    if (!window && hardware) {
        // A driver without OpenGL or Vulkan windows still shows the game in software.
        std::fprintf(stderr, "vavadadiz: %s window unavailable (%s); opening a plain window\n",
                     request.opengl ? "OpenGL" : "Vulkan", platform::last_error());
        // The pixel density request goes too: it was made for the OpenGL picture only.
        request.opengl = request.vulkan = request.high_pixel_density = false;
        hardware = false;
        window = platform::window_create(request);
    }
    if (!window) {
        const std::string why = platform::last_error();
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", why.c_str());
        return refuse_video_init(
            "The game window could not be created, so the game cannot start.\n\nSDL_CreateWindow: " + why,
            warnings_before);
    }
    // Stored before the remaining steps, so a later refusal leaves the window where
    // window_stage_release finds it.
    s_stage.window = window;
    fe::set_host_window(window);
    fe::psx_apply_window_icon(window, s.argv0);
    fe::window_mode_forget();
    // A failed mode change is only logged, and the game goes on in the window it has.
    if (fe::psx_window_fullscreen_set(window, fullscreen) != 0)
        std::fprintf(stderr, "Fullscreen setup failed: %s\n", platform::last_error());
    // Comes after the mode change and before start_presentation, which reads the swap interval and
    // the refresh rate.
    fe::refresh_host_display_cadence(1, 1);
    return -1;
}

bool dynamic_resolution_on(const MachineSession& m) {
    // A value of 0 or more overrides the title's setting, and only 1 means on; a negative value
    // leaves the choice to the title. Without scaled rendering the answer is no in either case.
    const int32_t env = psx::startup::session_video().dynres;
    const bool on = env >= 0 ? env == 1 : game_title_state().dynamic_resolution;
    return on && m.scaled_rendering;
}

void load_bezel(const char* argv0) {
    const std::string& configured = fe::mod_presentation().bezel_artwork;
    if (configured.empty()) return;
    const std::filesystem::path file = VAVAdadizV4::host_resolve(exe_dir_from_argv(argv0), configured);
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened yields no bytes, so a missing file and an empty one both end in
    // the "not loaded" message.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = bytes.empty()
                          ? nullptr
                          : stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (pixels && gl_renderer_set_bezel(pixels, w, h))
        std::printf("vavadadiz: bezel artwork %dx%d from %s\n", w, h, file.c_str());
    else
        std::printf("vavadadiz: bezel artwork not loaded: %s\n", file.c_str());
    // stb_image leaves the pixels to its caller, so they are freed whether or not the renderer
    // accepted them.
    if (pixels) stbi_image_free(pixels);
}

// The OpenGL context; without an OpenGL window no context is tried. True when the context was made.
bool start_opengl(const SessionSetup& s, int swap_interval, bool gl_window) {
    MachineSession& m = machine_session();
    platform::Window* window = s_stage.window;
    int32_t lines = fe::effective_resolution_request();
    if (lines == fe::kResolutionAuto) lines = fe::kResolutionDisplay;
    const fe::ResolutionConfig& rc = fe::resolution_config();
    // The scale is worked out again only when it depends on the display: the request follows its
    // height, or a line cap is set. This needs the open window, so it cannot be done earlier. A
    // request of 0 keeps the scale chosen before.
    if (m.scaled_rendering && lines != 0 && (lines == fe::kResolutionDisplay || rc.display_cap_lines > 0)) {
        const int pixels = fe::display_height_px(window);
        const uint32_t factor = fe::display_supersample(window);
        const int scale =
            psx_resolve_internal_scale_ss_cap(lines, rc.reference_lines, pixels, 32, factor, rc.display_cap_lines);
        gr_set_scale(scale);
        // Kept as well as sent to the renderer, because the software fallback below has to apply
        // it a second time.
        m.requested_scale = scale;
        const char* label = psx_ir_label_for(lines);
        // The factor is in thousandths: 1500 is printed as 1.5x.
        std::printf("vavadadiz: internal resolution %s: %d px -> %dx requested (supersample %.3gx)\n",
                    label ? label : "custom", pixels, scale, factor / 1000.0);
    }
    gl_renderer_set_swap_interval(swap_interval);
    gl_renderer_set_dynamic_resolution(dynamic_resolution_on(m) ? 1 : 0);
    apply_gl_look();
    // Without an OpenGL backend table the GPU draws in software, and so does the window: a
    // context would only stand between that picture and the screen.
    const bool made = gl_window && gr_backend() == kOpenGl && gl_renderer_init_context(window) != 0;
    fe::dynres_setup();
    fe::mh_refresh_snapshot();
    // The menu provider draws through the context: without one there is nothing to attach.
    if (made) ostrel_overlay_setup(s.argv0, nullptr);
    if (made) load_bezel(s.argv0);

    if (made) {
        // Either reason sets both flags, so single_resolution holds afterwards and the internal
        // scale is left alone below.
        if (s.netplay || m.dual_raster) {
            gl_renderer_set_cpu_auth_dual(1);
            m.force_cpu_present = false;
            m.dual_raster = true;
            m.netplay_sim = true;
        }
    } else {
        // The software table is selected before any gr_set_scale call in this branch, since the
        // scale goes to the table in use.
        gr_set_backend(kSoftware);
        gl_renderer_set_cpu_auth_dual(0);
        m.force_cpu_present = true;
        m.dual_raster = false;
        if (s.netplay) {
            gr_set_scale(1);
            m.netplay_sim = true;
        } else {
            // The scale went to the OpenGL table; the software renderer takes it (up to its 4x).
            gr_set_scale(m.requested_scale);
        }
    }
    // Read back instead of copied from the request, because the renderer may settle for less: a
    // request of 8 ends as at most 4 in software.
    if (!single_resolution(m)) m.internal_scale = gr_scale();
    const fe::PresentCadence& cadence = fe::present_cadence();
    // An interval of 20 ms gives 50 Hz. The test also keeps a zero interval out of the division.
    const double guest_hz = cadence.guest_interval_ms > 0 ? 1000.0 / cadence.guest_interval_ms : kNtscFieldRate;
    gl_renderer_set_interpolation(s.run.frame_interpolation ? 1 : 0, cadence.interpolation_mode,
                                  cadence.host_refresh_hz, s.run.frame_interpolation_fps, guest_hz);
    gl_renderer_set_interpolation_source(fe::mod_presentation().interpolation_source);
    return made;
}

// The Vulkan context; without a Vulkan window, or when the GPU fell back from the Vulkan
// table, no context is tried (presents would go where nothing draws). True when made.
bool start_vulkan(int swap_interval, bool vk_window) {
    MachineSession& m = machine_session();
    vk_renderer_set_present_mode(swap_interval);
    // Read before the fallback changes the backend; the message below is printed only if Vulkan
    // was in use until then.
    const bool asked = gr_backend() == kVulkan;
    const bool made = vk_window && asked && vk_renderer_init_context(s_stage.window) != 0;
    if (!made) {
        gr_set_backend(kSoftware);
        // The log named Vulkan when its table was chosen: it names what draws from here on.
        if (asked)
            std::printf("vavadadiz: renderer = software (%s)\n",
                        vk_window ? "the Vulkan context could not be made" : "no Vulkan window");
    }
    // A planned exit (SIGTERM, the debug port's quit) leaves through exit(): the last frame's
    // work and present must not be in the driver while its teardown and static destructors run.
    if (made) fe::host_exit_add_thread_stop(vk_renderer_wait_idle);
    if (!single_resolution(m)) m.internal_scale = gr_scale();
    return made;
}

// The context, or the software present path, and the picture buffers. -1 to go on, else
// the exit status.
int start_presentation(const SessionSetup& s, bool hardware, int warnings_before) {
    MachineSession& m = machine_session();
    // Read once, so the context, the latency record and the software renderer work with the same
    // value.
    const int swap_interval = fe::present_effective_swap_interval();
    if (m.backend == kOpenGl)
        s_stage.gl_context = start_opengl(s, swap_interval, hardware);
    else if (m.backend == kVulkan)
        s_stage.vk_context = start_vulkan(swap_interval, hardware);
    // Names what was made, not what was asked for: after a failed context this says "software".
    latency_ring_set_backend(s_stage.vk_context ? "vulkan" : s_stage.gl_context ? "opengl" : "software");
    latency_ring_set_present_mode(swap_interval);
    auto& values = psx::startup::session_values();
    values.gl_presenter = s_stage.gl_context;
    values.vk_presenter = s_stage.vk_context;
    // Must follow start_opengl and start_vulkan, which may have switched the GPU to software.
    values.renderer_backend = gr_backend();

    const bool single = single_resolution(m);
    const int scale = std::max(1, m.internal_scale);
    // Without a context, the picture goes through an SDL renderer and texture, which the two
    // blocks below create.
    s_stage.software_present = !s_stage.gl_context && !s_stage.vk_context;
    if (s_stage.software_present) {
        const uint32_t flags = swap_interval != 0 ? 3u : 1u;
        platform::Renderer* renderer = fe::psx_sdl_create_renderer(s_stage.window, flags, 0);
        // A second try with a plain renderer; the start is refused only when this fails as well.
        if (!renderer) renderer = platform::renderer_create(s_stage.window, false);
        if (!renderer) {
            const std::string why = platform::last_error();
            std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", why.c_str());
            return refuse_video_init(
                "The picture output could not be created, so the game cannot start.\n\nSDL_CreateRenderer: " + why,
                warnings_before);
        }
        const fe::PresentStats& stats = fe::present_stats();
        // At scale 2 and an aspect of 4:3 the height is 960 and the width 960 * 4 / 3 = 1280.
        // Multiplying first keeps the integer division from losing the fraction.
        const int logical_height = single ? 480 : 480 * scale;
        s_stage.logical_width = logical_height * stats.aspect_num / stats.aspect_den;
        fe::present_install_renderer(renderer, s_stage.logical_width, logical_height);
    }
    // Scale 2 reserves 4 * 368640 = 1474560 pixels. Single resolution stays at 1x whatever the
    // internal scale says.
    const int staging_scale = single ? 1 : std::min(scale, kStagingScaleLimit);
    const size_t staging = static_cast<size_t>(staging_scale) * staging_scale * kStagingPixelsPerStep;
    if (!fe::ensure_sdl_pixel_buf_capacity(staging)) {
        std::fprintf(stderr, "failed to allocate %dx staging buffer\n", staging_scale);
        return refuse_video_init("There was not enough memory for the picture at " + std::to_string(staging_scale) +
                                     "x internal resolution, so the game cannot start. Choose a lower resolution.",
                                 warnings_before);
    }
    // Comes after present_install_renderer, because an SDL texture belongs to a renderer. At scale
    // 2 it measures 1280 x 1152.
    if (s_stage.software_present) {
        const int texture_scale = single ? 1 : scale;
        if (fe::ensure_sdl_present_texture(640 * texture_scale, 576 * texture_scale) != 0) {
            const std::string why = platform::last_error();
            std::fprintf(stderr, "SDL_CreateTexture failed: %s\n", why.c_str());
            return refuse_video_init(
                "The picture surface could not be created, so the game cannot start.\n\nSDL_CreateTexture: " + why,
                warnings_before);
        }
    }
    fe::log_present_cadence();
    return -1;
}

// The last check, then the host frame runs at every VBlank. -1 to go on, else the exit status.
int register_host_frame(const SessionSetup& s) {
    // Asked this late because the answer depends on which backend came up. The headless path
    // passes through the same check.
    if (s.netplay && psx_mod_netplay_requires_texture_banks() && !psx_mod_texture_banks_supported()) {
        std::fprintf(stderr,
                     "vavadadiz: this title's netplay profile requires OpenGL retained texture banks; the "
                     "backend is unavailable\n");
        return 1;
    }
    // Reached only when the earlier steps succeeded, so no host frame runs against a half-built
    // window or context.
    fe::host_frame_register();
    return -1;
}

} // namespace

const WindowStage& window_stage() { return s_stage; }

int window_start_run(SessionSetup& s) {
    // Taken before the first step, so a warning shown by any of them is reused by the refusal and
    // the player sees no second box.
    const int warnings_before = start_warnings().count;
    if (g_headless) {
        start_audio(s, true);
        // Headless runs skip the platform, input and window steps; a window and a context are made
        // only for the hidden OpenGL check, which starts video itself.
        if (!g_hidden_gl_context) {
            std::printf("vavadadiz: headless frontend enabled\n");
        } else if (const int status = validate_hidden_opengl(); status >= 0) {
            return status;
        }
        std::fflush(stdout);
        return register_host_frame(s);
    }
    if (const int status = start_platform(warnings_before); status >= 0) return status;
    // Follows start_platform, which has the gamepads running before the player devices are
    // refreshed.
    start_input(s);
    start_audio(s, false);
    bool hardware = false;
    if (const int status = open_window(s, hardware, warnings_before); status >= 0) return status;
    if (const int status = start_presentation(s, hardware, warnings_before); status >= 0) return status;
    std::fflush(stdout);
    return register_host_frame(s);
}

void window_stage_release() {
    // The contexts and the present paths go before the windows they draw into.
    if (s_stage.gl_context) gl_renderer_shutdown();
    if (s_stage.vk_context) vk_renderer_shutdown();
    s_stage.gl_context = s_stage.vk_context = false;
    fe::present_paths_release();
    // Another window may have been registered in the meantime; only this stage's own is withdrawn.
    if (fe::host_window() == s_stage.window) fe::set_host_window(nullptr);
    platform::window_destroy(s_stage.window);
    platform::window_destroy(s_stage.hidden_window);
    // Cleared so that a second call finds neither contexts nor windows to take down. The audio
    // fields keep their values.
    s_stage.window = s_stage.hidden_window = nullptr;
    s_stage.software_present = false;
    s_stage.logical_width = 0;
}

} // namespace psx::app
