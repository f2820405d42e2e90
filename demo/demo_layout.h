/* What the demo title and the tests that watch it agree on: where the title leaves its
 * status in RAM, the scene's geometry and colours, and the sound it makes. */
#ifndef VDZ_DEMO_LAYOUT_H
#define VDZ_DEMO_LAYOUT_H

#include <stdint.h>

/* Status block, written by the title; words. */
#define DEMO_STATUS_ADDR 0x801F0000u
#define DEMO_MAGIC 0x4F4D4544u /* "DEMO" once set-up finished */
enum {
    DEMO_W_MAGIC = 0,
    DEMO_W_FRAME,    /* frames drawn */
    DEMO_W_STAGES,   /* DEMO_STAGE_ bits that held */
    DEMO_W_DATA_CRC, /* CRC-32 of DATA.BIN as read from the disc */
    DEMO_W_DATA_SIZE,
    DEMO_W_SAVE_RUNS,   /* runs the save on card 1 counts, this one included; 0 when not saved */
    DEMO_W_PAD,         /* last pad-1 button word seen (active high) */
    DEMO_W_PRESS_FRAME, /* frame at which the press was first seen, 0 before */
    DEMO_W_SHOWN,       /* buffer on display */
    DEMO_W_BUFFERS,     /* two buffer records of DEMO_BUF_WORDS from here */
};
enum {
    DEMO_B_FRAME = 0,              /* frame drawn into the buffer */
    DEMO_B_BACKGROUND,             /* 24-bit fill colour used */
    DEMO_B_ROT,                    /* nine rotation entries, 4.12, one per word (sign-extended) */
    DEMO_B_TRANS = DEMO_B_ROT + 9, /* three translation words */
    DEMO_BUF_WORDS = DEMO_B_TRANS + 3,
};
/* The phase the title is in, after the two buffer records: the short movie, then the
 * gameplay scene (the word game.toml's gameplay gate watches). */
#define DEMO_W_PHASE (DEMO_W_BUFFERS + 2 * DEMO_BUF_WORDS)
#define DEMO_PHASE_ADDR (DEMO_STATUS_ADDR + 4u * DEMO_W_PHASE)
#define DEMO_PHASE_MOVIE 0x4549564Du    /* "MVIE" */
#define DEMO_PHASE_GAMEPLAY 0x454D4147u /* "GAME" */
#define DEMO_STAGE_DATA 0x01u
#define DEMO_STAGE_CARD 0x02u
#define DEMO_STAGE_CDDA 0x04u
#define DEMO_STAGE_SPU 0x08u
#define DEMO_STAGE_PAD 0x10u
#define DEMO_STAGE_MOVIE 0x20u
#define DEMO_STAGE_OVERLAY 0x40u

/* The camera overlay (OVERLAY.BIN): loaded at boot to this address, above the title's own
 * image, as games load their code from disc; it begins with its table of entries. */
#define DEMO_OVERLAY_ADDR 0x80100000u
#define DEMO_OVERLAY_MAX 4096u
struct DemoOverlayEntries {
    void (*camera)(uint32_t frame, int16_t rot[9], const int16_t* sine);
    uint32_t (*face_slot)(int32_t depth, uint32_t slots);
};

/* Two 320 x 240 buffers, one above the other. */
#define DEMO_W 320
#define DEMO_H 240
#define DEMO_BUF_Y(b) ((b)*240)

/* Background: steady, and once pad 1's cross button has been pressed. */
#define DEMO_BG_COLOUR 0x00302010u
#define DEMO_BG_PRESSED 0x00103050u
#define DEMO_PRESS_BUTTON 0x4000u /* cross, in the active-high button word */

/* Flat rectangle. */
#define DEMO_RECT_X 16
#define DEMO_RECT_Y 16
#define DEMO_RECT_W 48
#define DEMO_RECT_H 32
#define DEMO_RECT_COLOUR 0x0040C0E0u

/* Gouraud triangle: vertex positions and 24-bit colours (0xBBGGRR). */
#define DEMO_TRI_X0 80
#define DEMO_TRI_Y0 16
#define DEMO_TRI_X1 176
#define DEMO_TRI_Y1 16
#define DEMO_TRI_X2 80
#define DEMO_TRI_Y2 112
#define DEMO_TRI_C0 0x000000F0u
#define DEMO_TRI_C1 0x0000F000u
#define DEMO_TRI_C2 0x00F00000u

/* Checker texture: 32 x 32 texels, 4-bit, cells of 8, palette indices 1 and 2. */
#define DEMO_TEX_X 640
#define DEMO_TEX_Y 0
#define DEMO_TEX_SIZE 32
#define DEMO_TEX_CELL 8
#define DEMO_CLUT_X 0
#define DEMO_CLUT_Y 480
#define DEMO_CLUT_A 0x7C1Fu /* index 1: magenta, mask bit clear */
#define DEMO_CLUT_B 0x03E0u /* index 2: green */
/* The texel's palette index at (u, v). */
#define DEMO_TEXEL(u, v) (((((u) / DEMO_TEX_CELL) + ((v) / DEMO_TEX_CELL)) & 1) ? 2 : 1)

/* Sprite (raw texture) and textured triangle. */
#define DEMO_SPRITE_X 16
#define DEMO_SPRITE_Y 64
#define DEMO_TEXTRI_X 16
#define DEMO_TEXTRI_Y 120

/* Cube: half size, screen offsets and projection distance. */
#define DEMO_CUBE_HALF 48
#define DEMO_CUBE_Z 512
#define DEMO_CUBE_OFX 224
#define DEMO_CUBE_OFY 150
#define DEMO_CUBE_H 320
/* Flat colours of the six faces (-x, +x, -y, +y, -z, +z). */
#define DEMO_FACE_COLOURS \
    { 0x0000C0u, 0x00C000u, 0xC00000u, 0x00C0C0u, 0xC000C0u, 0xC0C000u }

/* Sound: an ADPCM loop of 441 Hz at 44100 Hz (700 samples, 7 periods) in sound RAM, and
 * CD-DA track 2: a stereo tone (left 1000 Hz, right 1500 Hz). */
#define DEMO_VOICE_HZ 441
#define DEMO_SPU_ADDR 0x1000u
#define DEMO_CDDA_LEFT_HZ 1000
#define DEMO_CDDA_RIGHT_HZ 1500

/* Memory card: the save's directory frame (1) and first frame of its block (block 1) on a
 * card that held nothing before. */
#define DEMO_SAVE_NAME "BAVDZD-00042DEMO"
#define DEMO_CARD_DIR_FRAME 1
#define DEMO_CARD_BLOCK_FRAME 64

/* The movie: MOVIE.BIN holds DEMO_MOVIE_FRAMES frames of DEMO_MOVIE_MBS flat macroblocks in
 * a row, decoded by the MDEC to 15-bit pixels; title frame f shows movie frame f - 1 (the
 * last one from then on). The movie plays for DEMO_MOVIE_PLAY_FRAMES title frames (both
 * buffers then hold its last frame); after that the MDEC rests and the gameplay scene shows
 * the last frame as a still. Source colours, frame by frame, as 0xBBGGRR. */
#define DEMO_MOVIE_FILE "MOVIE.BIN;1"
#define DEMO_MOVIE_FRAMES 4
#define DEMO_MOVIE_PLAY_FRAMES (DEMO_MOVIE_FRAMES + 4)
#define DEMO_MOVIE_MBS 4
#define DEMO_MOVIE_X 256
#define DEMO_MOVIE_Y 16
#define DEMO_MOVIE_COLOURS                                                                                            \
    {                                                                                                                 \
        0x2040E0u, 0x20C040u, 0xC04020u, 0x808080u, 0x10A0F0u, 0x60E0A0u, 0xE06040u, 0x404040u, 0x0080FFu, 0x40FF80u, \
            0xFF4080u, 0xC0C0C0u, 0x3060C0u, 0x80C060u, 0xA02060u, 0x202020u                                          \
    }

#define DEMO_SERIAL "VDZD_000.42"

#endif
