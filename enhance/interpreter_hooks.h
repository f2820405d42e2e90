/* The enhancement's side of the interpreter's widescreen site hooks: which lists hold sites,
 * and the refresh that installs a hook exactly while its list has entries, so instructions
 * without a site of their kind stay on the interpreter's fast path. */
#ifndef VDZ_ENHANCE_INTERPRETER_HOOKS_H
#define VDZ_ENHANCE_INTERPRETER_HOOKS_H

namespace psx::ws {

enum class SiteList {
    ScreenX,
    Bias,
    BiasLower,
    Slti,
    SltiLower,
    Range,
    Negsub,
    Vxrange,
    Depth,
    PlaneNx,
    XclipLoad,
    Bltz,
    Bgez,
    BranchKeep,
    ClipEdgeLoad,
    LocalViewportWidth,
    BackdropX,
    SignedXBound,
    MaskedReject,
    Nclip,
    PackedX,
    Keep,
    Scale,
    Sxy,
};
bool has_sites(SiteList list);
bool has_angle_sites();
bool has_aspect_cone_sites();
bool auto_screen_x();
bool auto_backdrop();

/* Installs the hooks of every non-empty list and of the automatic detections switched on,
 * and clears the others. Every setter of a list or switch calls it. */
void refresh_interpreter_hooks();

} // namespace psx::ws

#endif
