/* The code provider in charge of native code for captured overlays: the background
 * compiler. Autocapture asks it whether it is busy and requests compiles; the host frame
 * polls it. */
#ifndef VDZ_CODEGEN_LOADER_CODE_PROVIDER_H
#define VDZ_CODEGEN_LOADER_CODE_PROVIDER_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct CodeProvider {
    const char* name;
    int (*configured)(void);
    int (*request)(void); /* 1 when a compile started */
    int (*busy)(void);
    void (*frame_poll)(void); /* once per host frame; may be null */
} CodeProvider;

/* Never null. */
PSX_EXPORT const CodeProvider* code_provider_active(void);
/* Resolves the backend tier once more for the provider; the tier's id. */
PSX_EXPORT int code_provider_init(const char* backend, int native_compiler_usable);

PSX_END_DECLS

#endif
