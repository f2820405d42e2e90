/* Screen models: tables from a 15-bit BGR555 pixel to 8-bit RGB for the raw expansion and
 * three CRT models. Exported, so game libraries and mod plugins may build tables too. */
#ifndef VDZ_GPU_COLOR_LUT_H
#define VDZ_GPU_COLOR_LUT_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum { SCREEN_KIND_RAW = 0, SCREEN_KIND_CRT = 1, SCREEN_KIND_COMPOSITE = 2, SCREEN_KIND_TRINITRON = 3 };

typedef struct ColorLutRequest {
    int32_t kind;
    double strength;      /* negative: the model's default */
    int32_t output_gamut; /* 1: Display P3 primaries; otherwise Rec. 709 */
} ColorLutRequest;

/* 32768 RGB triples, then the pass-through flag (98,305 bytes). */
typedef struct ColorLut {
    uint8_t rgb[32768 * 3];
    uint8_t passthrough;
} ColorLut;

/* "raw", "crt", "composite", "trinitron": 1 and the kind; else 0 with *kind untouched. */
PSX_EXPORT int screen_kind_from_name(const char* name, int* kind);
/* A null request or a kind outside 1-3 builds the raw table; null only without memory. */
PSX_EXPORT ColorLut* color_lut_create(const ColorLutRequest* request);
PSX_EXPORT void color_lut_destroy(ColorLut* table);
PSX_EXPORT int color_lut_is_passthrough(const ColorLut* table);
PSX_EXPORT void color_lut_map555(const ColorLut* table, uint16_t pixel, uint8_t* r, uint8_t* g, uint8_t* b);

PSX_END_DECLS

#endif
