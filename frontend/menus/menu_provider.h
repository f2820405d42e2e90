/* The table through which an in-game menu attaches to the host: the host calls it to
 * attach the menu to its window and OpenGL context, feed it events, open and close it and
 * draw it at the end of each presented frame. Every operation receives `context` first. */
#ifndef VDZ_FRONTEND_MENU_PROVIDER_H
#define VDZ_FRONTEND_MENU_PROVIDER_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_MENU_PROVIDER_VERSION 1u

/* The host's callbacks for the menu. */
struct PsxMenuHost;

typedef struct PsxMenuProvider {
    uint32_t version; /* PSX_MENU_PROVIDER_VERSION; other tables are refused */
    const char* name;
    void* context;
    /* Non-zero when the menu was built. */
    int (*attach)(void* context, void* window, void* gl_context, const struct PsxMenuHost* host);
    /* `event` is the platform layer's event record; non-zero when the menu used it. */
    int (*event)(void* context, const void* event);
    int (*is_open)(void* context);
    void (*set_open)(void* context, int open);
    /* Draws into the current framebuffer. */
    void (*draw)(void* context, int width, int height);
    void (*detach)(void* context);
} PsxMenuProvider;

PSX_END_DECLS

#endif
