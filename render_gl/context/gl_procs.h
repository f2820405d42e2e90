// The OpenGL entry points the renderer calls, fetched by name from the current context into
// one table (nothing links libGL). A missing required entry point fails the renderer's
// initialisation; optional ones are null-checked where they are used.
#pragma once

#include <GL/glcorearb.h>

// X(member, PFN stem): member Foo is "glFoo" of type PFNGL<stem>PROC.
#define VDZ_GL_REQUIRED(X)                                                                                             \
    X(CreateShader, CREATESHADER)                                                                                      \
    X(ShaderSource, SHADERSOURCE)                                                                                      \
    X(CompileShader, COMPILESHADER)                                                                                    \
    X(GetShaderiv, GETSHADERIV)                                                                                        \
    X(GetShaderInfoLog, GETSHADERINFOLOG)                                                                              \
    X(DeleteShader, DELETESHADER)                                                                                      \
    X(CreateProgram, CREATEPROGRAM)                                                                                    \
    X(AttachShader, ATTACHSHADER)                                                                                      \
    X(LinkProgram, LINKPROGRAM)                                                                                        \
    X(GetProgramiv, GETPROGRAMIV)                                                                                      \
    X(GetProgramInfoLog, GETPROGRAMINFOLOG)                                                                            \
    X(UseProgram, USEPROGRAM)                                                                                          \
    X(GetUniformLocation, GETUNIFORMLOCATION)                                                                          \
    X(Uniform1i, UNIFORM1I)                                                                                            \
    X(Uniform1f, UNIFORM1F)                                                                                            \
    X(Uniform2i, UNIFORM2I)                                                                                            \
    X(Uniform4i, UNIFORM4I)                                                                                            \
    X(Uniform2f, UNIFORM2F)                                                                                            \
    X(Uniform4f, UNIFORM4F)                                                                                            \
    X(Uniform3f, UNIFORM3F)                                                                                            \
    X(Uniform4fv, UNIFORM4FV)                                                                                          \
    X(BlendColor, BLENDCOLOR)                                                                                          \
    X(BlendFuncSeparate, BLENDFUNCSEPARATE)                                                                            \
    X(BlendEquationSeparate, BLENDEQUATIONSEPARATE)                                                                    \
    X(GenVertexArrays, GENVERTEXARRAYS)                                                                                \
    X(BindVertexArray, BINDVERTEXARRAY)                                                                                \
    X(ActiveTexture, ACTIVETEXTURE)                                                                                    \
    X(GenBuffers, GENBUFFERS)                                                                                          \
    X(GenerateMipmap, GENERATEMIPMAP)                                                                                  \
    X(DeleteBuffers, DELETEBUFFERS)                                                                                    \
    X(DeleteVertexArrays, DELETEVERTEXARRAYS)                                                                          \
    X(BindBuffer, BINDBUFFER)                                                                                          \
    X(BufferData, BUFFERDATA)                                                                                          \
    X(VertexAttribPointer, VERTEXATTRIBPOINTER)                                                                        \
    X(EnableVertexAttribArray, ENABLEVERTEXATTRIBARRAY)                                                                \
    X(BindFragDataLocationIndexed, BINDFRAGDATALOCATIONINDEXED)                                                        \
    X(GenFramebuffers, GENFRAMEBUFFERS)                                                                                \
    X(BindFramebuffer, BINDFRAMEBUFFER)                                                                                \
    X(DeleteFramebuffers, DELETEFRAMEBUFFERS)                                                                          \
    X(FramebufferTexture2D, FRAMEBUFFERTEXTURE2D)                                                                      \
    X(CheckFramebufferStatus, CHECKFRAMEBUFFERSTATUS)                                                                  \
    X(BlitFramebuffer, BLITFRAMEBUFFER)                                                                                \
    X(GenRenderbuffers, GENRENDERBUFFERS)                                                                              \
    X(DeleteRenderbuffers, DELETERENDERBUFFERS)                                                                        \
    X(BindRenderbuffer, BINDRENDERBUFFER)                                                                              \
    X(RenderbufferStorage, RENDERBUFFERSTORAGE)                                                                        \
    X(FramebufferRenderbuffer, FRAMEBUFFERRENDERBUFFER)

// GL 1.x: textures, viewport, clears, draws and pixel transfer. Every core context has them.
#define VDZ_GL_BASE(X)                                                                                                 \
    X(GetString, GETSTRING)                                                                                            \
    X(GetIntegerv, GETINTEGERV)                                                                                        \
    X(GetFloatv, GETFLOATV)                                                                                            \
    X(GetError, GETERROR)                                                                                              \
    X(Enable, ENABLE)                                                                                                  \
    X(Disable, DISABLE)                                                                                                \
    X(IsEnabled, ISENABLED)                                                                                            \
    X(Viewport, VIEWPORT)                                                                                              \
    X(Scissor, SCISSOR)                                                                                                \
    X(Clear, CLEAR)                                                                                                    \
    X(ClearColor, CLEARCOLOR)                                                                                          \
    X(ClearStencil, CLEARSTENCIL)                                                                                      \
    X(ClearDepth, CLEARDEPTH)                                                                                          \
    X(ColorMask, COLORMASK)                                                                                            \
    X(StencilMask, STENCILMASK)                                                                                        \
    X(StencilFunc, STENCILFUNC)                                                                                        \
    X(StencilOp, STENCILOP)                                                                                            \
    X(DepthFunc, DEPTHFUNC)                                                                                            \
    X(DepthMask, DEPTHMASK)                                                                                            \
    X(BlendFunc, BLENDFUNC)                                                                                            \
    X(GenTextures, GENTEXTURES)                                                                                        \
    X(DeleteTextures, DELETETEXTURES)                                                                                  \
    X(BindTexture, BINDTEXTURE)                                                                                        \
    X(TexImage2D, TEXIMAGE2D)                                                                                          \
    X(TexSubImage2D, TEXSUBIMAGE2D)                                                                                    \
    X(TexParameteri, TEXPARAMETERI)                                                                                    \
    X(PixelStorei, PIXELSTOREI)                                                                                        \
    X(ReadPixels, READPIXELS)                                                                                          \
    X(ReadBuffer, READBUFFER)                                                                                          \
    X(DrawBuffer, DRAWBUFFER)                                                                                          \
    X(GetTexImage, GETTEXIMAGE)                                                                                        \
    X(GetTexLevelParameteriv, GETTEXLEVELPARAMETERIV)                                                                  \
    X(GetTexParameteriv, GETTEXPARAMETERIV)                                                                            \
    X(CopyTexSubImage2D, COPYTEXSUBIMAGE2D)                                                                            \
    X(DrawArrays, DRAWARRAYS)                                                                                          \
    X(LineWidth, LINEWIDTH)                                                                                            \
    X(Finish, FINISH)                                                                                                  \
    X(Flush, FLUSH)

// Entry points that may be null after a successful load, so each use needs a check or a fallback:
// tex_nearest_begin, for instance, refuses to switch programs without GetUniformfv and
// GetUniformiv. Moving a name here from the required list means adding such checks at all its
// uses; moving one the other way makes the load fail on contexts that lack it. A name may stand in
// only one of the three lists, since a second entry would declare the same member twice.
#define VDZ_GL_OPTIONAL(X)                                                                                             \
    X(GenQueries, GENQUERIES)                                                                                          \
    X(DeleteQueries, DELETEQUERIES)                                                                                    \
    X(BeginQuery, BEGINQUERY)                                                                                          \
    X(EndQuery, ENDQUERY)                                                                                              \
    X(GetQueryObjectui64v, GETQUERYOBJECTUI64V)                                                                        \
    X(GetQueryObjectiv, GETQUERYOBJECTIV)                                                                              \
    X(QueryCounter, QUERYCOUNTER)                                                                                      \
    X(DeleteProgram, DELETEPROGRAM)                                                                                    \
    X(MapBuffer, MAPBUFFER)                                                                                            \
    X(UnmapBuffer, UNMAPBUFFER)                                                                                        \
    X(FenceSync, FENCESYNC)                                                                                            \
    X(WaitSync, WAITSYNC)                                                                                              \
    X(DeleteSync, DELETESYNC)                                                                                          \
    X(ClientWaitSync, CLIENTWAITSYNC)                                                                                  \
    X(BufferSubData, BUFFERSUBDATA)                                                                                    \
    X(Uniform1ui, UNIFORM1UI)                                                                                          \
    X(Uniform1fv, UNIFORM1FV)                                                                                          \
    X(Uniform2fv, UNIFORM2FV)                                                                                          \
    X(UniformMatrix4fv, UNIFORMMATRIX4FV)                                                                              \
    X(VertexAttribIPointer, VERTEXATTRIBIPOINTER)                                                                      \
    X(DisableVertexAttribArray, DISABLEVERTEXATTRIBARRAY)                                                              \
    X(ClearBufferuiv, CLEARBUFFERUIV)                                                                                  \
    X(GetUniformfv, GETUNIFORMFV)                                                                                      \
    X(GetUniformiv, GETUNIFORMIV)

namespace psx::gl {

// The members are generated from the same lists that gl_procs_load walks, so one new X line adds
// both the pointer and its lookup, and the two cannot drift apart. It is a plain value type:
// loading assigns a finished table in one go, and assigning a default-constructed one clears it.
struct GlProcs {
// X(FenceSync, FENCESYNC) turns into "PFNGLFENCESYNCPROC FenceSync = nullptr;". A wrong stem that
// names no known type fails to compile, but one that names another function's type compiles and
// gives the pointer the wrong signature. The null default matters because the load reports a
// required entry as missing by testing for it.
#define VDZ_GL_MEMBER(name, stem) PFNGL##stem##PROC name = nullptr;
    // The three lists become one flat set of members, so a call site cannot tell from the name
    // whether an entry is optional; the lists are the place to look.
    VDZ_GL_REQUIRED(VDZ_GL_MEMBER)
    VDZ_GL_BASE(VDZ_GL_MEMBER)
    VDZ_GL_OPTIONAL(VDZ_GL_MEMBER)
#undef VDZ_GL_MEMBER
};

// The table of the context the renderer owns. Every renderer file calls through it.
extern GlProcs gl;

// Looks a name up in the current context; null when it has none.
using GlLookup = void* (*)(const char* name);

// Fills `gl` through lookup. False, with *missing naming the first absent required or base
// entry point, when the table cannot be used; optional entry points may stay null.
bool gl_procs_load(GlLookup lookup, const char** missing);
// Forgets every entry point (after the context is gone).
void gl_procs_clear();

} // namespace psx::gl
