/* Primitive assembly: GP0 polygons, single lines and rectangles turned into renderer
 * calls. Quads are drawn as two triangles, or as one rectangle where they are one. */
#ifndef VDZ_GPU_PRIMITIVE_ASSEMBLY_H
#define VDZ_GPU_PRIMITIVE_ASSEMBLY_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Handlers of gp0_dispatch_command for command bytes 20h-3Fh, 40h-47h and 50h-57h, 60h-7Fh;
 * each returns its last backend call's result. */
PSX_EXPORT int gp0_draw_polygon(uint8_t command);
PSX_EXPORT int gp0_draw_line(uint8_t command);
PSX_EXPORT int gp0_draw_rect(uint8_t command);
/* Smallest and largest vertex x of the current command (polygons: over their vertices;
 * anything else: word 1's x as both). */
PSX_EXPORT void prim_sx_extent(uint8_t command, int32_t* x_min, int32_t* x_max);

PSX_END_DECLS

#endif
