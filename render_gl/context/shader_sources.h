// GLSL 330 sources of the renderer's programs. The programs are built from these by
// gl_programs.cpp; what each computes is described beside its source.
#pragma once

namespace psx::gl::shaders {

// Flat and textured drawing (shaders_draw.cpp).
extern const char* const kFlatVertex;
extern const char* const kFlatFragment;
extern const char* const kTexVertex;
extern const char* const kTexFragment;
// kTexFragment for vertices whose filter and replacement mode are all 0.
extern const char* const kTexFragmentNearest;

// Copies between surfaces, packing into VRAM words, mask stencils (shaders_copy.cpp).
extern const char* const kCopyVertex;     // full-VRAM transform
extern const char* const kCopyWideVertex; // with u_xoff / u_xhalf
extern const char* const kCopyFragment;
extern const char* const kFullscreenVertex; // one triangle from gl_VertexID
extern const char* const kPackFragment;
extern const char* const kStencilFragment;
// A rectangle of another wide surface drawn into the current one (wide_feedback.cpp).
extern const char* const kFeedbackVertex;
extern const char* const kFeedbackFragment;

// The picture on the window (shaders_present.cpp).
extern const char* const kPresentVertex;
extern const char* const kPresentFragment;
// kPresentFragment with u_sharp and u_chroma taken as 0.
extern const char* const kPresentPlainFragment;
extern const char* const kBlendFragment;

} // namespace psx::gl::shaders
