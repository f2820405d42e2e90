// The OpenGL renderer is not built: its backend tables are never available.
#include "gpu/seams/render_gl.h"

extern "C" const GpuRendererBackend* gl_backend_get(void) { return nullptr; }
extern "C" int gl_renderer_texture_banks_supported(void) { return 0; }
extern "C" int gl_renderer_select_texture_bank(int) { return 0; }
extern "C" int gl_renderer_select_texture_bank_live_clut(int) { return 0; }
