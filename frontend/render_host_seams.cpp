// Hands the renderers the front-end calls they make through their seam tables, as the
// program (or a test program linking this layer) starts.
#include "render_gl/seams/host_frontend.h"
#include "render_vk/seams/host_overlays.h"

namespace {
// The bool exists so that its initialiser runs while the program starts. The order against other
// source files' initialisers is not fixed, so those must not call through these tables. Nothing
// here has external linkage, so a static library's copy must be linked in explicitly.
const bool filled = [] {
    {
        // A seam not assigned here keeps the table's own initial value.
        psx::GlHostSeams& s = psx::gl_host_seams;
        s.psx_host_set_hud_draw_cb = psx_host_set_hud_draw_cb;
        s.host_osd_image = host_osd_image;
        s.host_osd_volume_image = host_osd_volume_image;
        s.host_osd_rec_image = host_osd_rec_image;
        s.psx_host_menu_overlay_image = psx_host_menu_overlay_image;
        s.host_osd_present_done = host_osd_present_done;
        s.psx_host_hud_draw = psx_host_hud_draw;
        s.psx_host_overlay_draw = psx_host_overlay_draw;
        s.present_shot_take = present_shot_take;
        s.present_shot_done = present_shot_done;
        s.host_osd_needs_present = host_osd_needs_present;
        s.psx_present_vsync_owns_cadence = psx_present_vsync_owns_cadence;
        s.psx_presentation_fast_forward = psx_presentation_fast_forward;
        s.psx_mod_set_frame_interpolation = psx_mod_set_frame_interpolation;
        s.psx_mod_set_frame_interpolation_blend = psx_mod_set_frame_interpolation_blend;
        s.psx_mod_set_frame_interpolation_source = psx_mod_set_frame_interpolation_source;
    }
    {
        // No shot functions are set here, which fits request_shot refusing shots while the
        // session's vk_presenter is set.
        psx::VkHostSeams& s = psx::vk_host_seams;
        s.host_osd_image = host_osd_image;
        s.host_osd_volume_image = host_osd_volume_image;
        s.host_osd_rec_image = host_osd_rec_image;
        s.psx_host_menu_overlay_image = psx_host_menu_overlay_image;
        s.host_osd_present_done = host_osd_present_done;
    }
    return true;
}();
} // namespace
