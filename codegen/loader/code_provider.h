/* The code provider in charge of native code: the overlay loader unless a tier replaces it. */
#ifndef VDZ_CODEGEN_LOADER_CODE_PROVIDER_H
#define VDZ_CODEGEN_LOADER_CODE_PROVIDER_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct CodeProvider {
    const char* name;
    void (*frame_poll)(void); /* once per host frame; may be null */
} CodeProvider;

/* Never null. */
PSX_EXPORT const CodeProvider* code_provider_active(void);

PSX_END_DECLS

#endif
