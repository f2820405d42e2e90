/* "pfx 1" post-effect chains: the preset format's parser, the built-in presets and shaders,
 * the file loader and the host's uniform overrides. Exported for plugins under plain names. */
#ifndef VDZ_RENDER_GL_PFX_CHAIN_H
#define VDZ_RENDER_GL_PFX_CHAIN_H

#include <stddef.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum {
    PFX_MAX_PASSES = 16,
    PFX_MAX_INPUTS = 4,
    PFX_MAX_UNIFORMS = 8,
    PFX_NAME_CHARS = 32,
    /* Input sources that are not an earlier pass's index. */
    PFX_IN_SOURCE = -1,
    PFX_IN_MASK = -2,
    PFX_IN_SOURCE_DOWN = -3,
    PFX_IN_DEPTH = -4,
    PFX_IN_HISTORY = -5,
    PFX_FILE_LIMIT = 1048576
};

typedef struct PfxInput {
    char sampler[PFX_NAME_CHARS];
    int source;
} PfxInput;

typedef struct PfxUniform {
    char name[PFX_NAME_CHARS];
    int count; /* 1..4 */
    float values[4];
} PfxUniform;

typedef struct PfxPass {
    char name[PFX_NAME_CHARS];
    char* shader; /* owned fragment body; null before a "shader" line */
    float scale;  /* (0, 4] of the presented rectangle */
    int format;   /* 0 rgba8, 1 rgba16f */
    int filter;   /* 0 linear, 1 nearest */
    int generated; /* 1 reuse, 0 run */
    int blend;    /* 0 replace, 1 screen */
    int input_count;
    int uniform_count;
    PfxInput inputs[PFX_MAX_INPUTS];
    PfxUniform uniforms[PFX_MAX_UNIFORMS];
} PfxPass;

typedef struct PfxChain {
    char name[PFX_NAME_CHARS];
    int pass_count;
    int samples_mask;
    int samples_depth;
    PfxPass passes[PFX_MAX_PASSES];
} PfxChain;

/* Returns a heap string the chain takes over, or null after writing a message into err. */
typedef char* (*PfxShaderLoader)(const char* argument, void* data, char* err, size_t err_size);

/* Each returns 1, or 0 with a message in err and the chain empty. */
PSX_EXPORT int pfx_chain_parse(const char* text, const char* name, PfxShaderLoader loader, void* loader_data,
                               PfxChain* chain, char* err, size_t err_size);
PSX_EXPORT int pfx_chain_builtin(const char* preset, PfxChain* chain, char* err, size_t err_size);
PSX_EXPORT int pfx_chain_load_file(const char* path, PfxChain* chain, char* err, size_t err_size);
PSX_EXPORT void pfx_chain_free(PfxChain* chain);
/* Sets every uniform of that name in every pass; the number changed. */
PSX_EXPORT int pfx_chain_set_uniform(PfxChain* chain, const char* name, int n, const float* values);
/* "fxaa", "bloom_bright", "blur" or "bloom_composite"; null otherwise. Static text. */
PSX_EXPORT const char* pfx_builtin_shader(const char* name);
/* A named override every stage's uniform of that name takes at draw time. */
PSX_EXPORT void psx_host_set_post_uniform(const char* name, float a, float b, float c, float d);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gl {
struct PfxOverride {
    char name[PFX_NAME_CHARS];
    float values[4];
};
/* A copy of the override table, taken under its lock; the entry count. */
int pfx_overrides_copy(PfxOverride out[16]);
/* The built-in loader and the file loader. */
char* pfx_builtin_only(const char* argument, void* data, char* err, size_t err_size);
char* pfx_file_loader(const char* argument, void* data, char* err, size_t err_size);
} // namespace psx::gl
#endif

#endif
