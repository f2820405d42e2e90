// The OpenGL renderer is not built: its backend tables are never available.
#include "gpu/seams/render_gl.h"

extern "C" const GpuRendererBackend* gl_backend_get(void) { return nullptr; }
