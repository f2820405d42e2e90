/* Linkage of the runtime's exported C interface.
 * Compiled game libraries and BIOS modules are dlopened and bind to these
 * names, so they keep plain unmangled C names and default visibility. */
#ifndef VDZ_MACHINE_EXPORTED_H
#define VDZ_MACHINE_EXPORTED_H

#ifdef __cplusplus
#define PSX_BEGIN_DECLS extern "C" {
#define PSX_END_DECLS }
#else
#define PSX_BEGIN_DECLS
#define PSX_END_DECLS
#endif

#define PSX_EXPORT __attribute__((visibility("default")))

/* Written first in a declaration (PSX_NORETURN PSX_EXPORT ...): clang accepts the standard
 * attribute only at the start. */
#ifdef __cplusplus
#define PSX_NORETURN [[noreturn]]
#else
#define PSX_NORETURN _Noreturn
#endif

#endif
