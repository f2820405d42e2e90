/*
 * Fills the shared gl table by expanding the entry-point lists of the header, once for each kind
 * of requirement. Everything is looked up into a local table first and copied over gl only when
 * complete, so a failed load leaves gl as it was. The context must be current in the way the
 * lookup expects.
 */
#include "render_gl/context/gl_procs.h"

namespace psx::gl {

// All entries start null, so code that may run before a load can test a pointer to see whether it
// is usable.
GlProcs gl;

bool gl_procs_load(GlLookup lookup, const char** missing) {
    GlProcs table;
    // The lookups carry on after a failure, but only the first absent name is kept for the report.
    const char* first_missing = nullptr;
#define VDZ_GL_NEED(name, stem)                                                                                        \
    table.name = reinterpret_cast<PFNGL##stem##PROC>(lookup("gl" #name));                                              \
    if (!table.name && !first_missing) first_missing = "gl" #name;
// A null result is stored as it is and does not fail the load, which leaves the check to the place
// of use.
#define VDZ_GL_MAY(name, stem) table.name = reinterpret_cast<PFNGL##stem##PROC>(lookup("gl" #name));
    VDZ_GL_REQUIRED(VDZ_GL_NEED)
    VDZ_GL_BASE(VDZ_GL_NEED)
    VDZ_GL_OPTIONAL(VDZ_GL_MAY)
#undef VDZ_GL_NEED
#undef VDZ_GL_MAY
    if (missing) *missing = first_missing;
    if (first_missing) return false;
    // Replaces every pointer, including a BindFramebuffer redirected earlier, so the redirect has
    // to be installed again after this.
    gl = table;
    return true;
}

// Any GL deletes must be done before this: the null-checked delete helpers would skip the GL call
// and still zero their names.
void gl_procs_clear() { gl = GlProcs{}; }

} // namespace psx::gl
