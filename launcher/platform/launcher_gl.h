// The few OpenGL calls the launcher's own layer makes (textures and framebuffer reads),
// fetched by name from the current context: nothing links libGL.
#pragma once

#include <GL/glcorearb.h>

struct LauncherGl {
    PFNGLGENTEXTURESPROC GenTextures;
    PFNGLDELETETEXTURESPROC DeleteTextures;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLPIXELSTOREIPROC PixelStorei;
    PFNGLTEXPARAMETERIPROC TexParameteri;
    PFNGLTEXIMAGE2DPROC TexImage2D;
    PFNGLGETINTEGERVPROC GetIntegerv;
    PFNGLREADPIXELSPROC ReadPixels;
};

// The table for the context current on this thread; null when there is none or an entry
// point is missing.
const LauncherGl* launcher_gl();
