/* The demo title's modules and the hardware registers they share. */
#ifndef VDZ_DEMO_H
#define VDZ_DEMO_H

#include <stddef.h>
#include <stdint.h>

#include "bios_calls.h"
#include "demo_layout.h"

#define REG32(a) (*(volatile uint32_t*)(a))
#define REG16(a) (*(volatile uint16_t*)(a))
#define REG8(a) (*(volatile uint8_t*)(a))
#define GP0 REG32(0x1F801810u)
#define GP1 REG32(0x1F801814u)
#define GPUSTAT REG32(0x1F801814u)
#define MADR(ch) REG32(0x1F801080u + (ch)*16u)
#define BCR(ch) REG32(0x1F801084u + (ch)*16u)
#define CHCR(ch) REG32(0x1F801088u + (ch)*16u)
#define DPCR REG32(0x1F8010F0u)

#define STATUS ((volatile uint32_t*)DEMO_STATUS_ADDR)

/* gte.S */
void gte_enable(void);
void gte_set_camera(const int16_t rot[9], const int32_t trans[3], int32_t ofx, int32_t ofy, int32_t h);
void gte_project3(const int16_t* v, uint32_t sxy[3], int32_t sz[3]);
int32_t gte_face(uint32_t sxy0, uint32_t sxy1, uint32_t sxy2, int32_t sz_and_depth[4]);

/* demo_assets.c (made by the build) */
extern const uint32_t demo_texture[128];
extern const uint32_t demo_clut[8];
extern const uint8_t demo_voice_sample[];
extern const uint32_t demo_voice_sample_bytes;
extern const int16_t demo_sine[256];

/* libc bits (libguest.c) */
void* memset(void* dst, int c, size_t n);
void* memcpy(void* dst, const void* src, size_t n);
int memcmp(const void* a, const void* b, size_t n);

/* disc.c: the data file and CD-DA; 0 when a step failed. */
int disc_load_file(const char* name, uint8_t* dst, uint32_t max, uint32_t* size, uint32_t* lba);
int disc_find_file(const char* name, uint32_t* size, uint32_t* lba);
int disc_play_track(uint32_t track);
uint32_t crc32(const uint8_t* p, uint32_t n);

/* sound.c */
int sound_start_voice(void);

/* card.c: the runs the save on card 1 counts once written, 0 when a step failed. */
uint32_t card_save(const uint8_t* data, uint32_t crc);

/* movie.c: 0 when the movie file or the decoder failed. */
int movie_load(void);
int movie_draw(uint32_t frame, uint32_t buffer);

/* edge.c: the edge object of this frame. */
void edge_draw(uint32_t frame);
/* backdrop.c: the scrolling backdrop's columns of this frame. */
void backdrop_draw(uint32_t frame);

/* scene.c */
void scene_init(void);
void scene_draw(uint32_t buffer, uint32_t frame, uint32_t background);

#endif
