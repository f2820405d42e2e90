/* The demo title: reads its data file and keeps its save on card 1 through the BIOS, loads its
 * camera overlay, starts its sound and CD-DA, then draws a double-buffered frame per VBlank,
 * following pad 1: a short movie first, then the gameplay scene (its 3D cube through the GTE). */
#include "demo.h"

#define VBLANK_EVENT_CLASS 0xF2000003u
#define EVENT_SPEC_INTERRUPT 0x0002u
#define EVENT_MODE_CALL 0x1000u

static uint8_t s_pad[2][34];
static uint8_t s_data[16384];

static uint32_t pad_buttons(void) {
    if (s_pad[0][0] != 0x00) return 0;
    return (uint16_t) ~(s_pad[0][2] | (uint32_t)s_pad[0][3] << 8);
}

static volatile uint32_t s_vblanks;

/* Called by the BIOS at each VBlank interrupt. The BIOS reaches it only by its address,
 * which no call in the title shows the code generator, so it sits at a fixed place right
 * after crt0's _start (0x80010010) where seeds.toml names it. */
__attribute__((section(".text.start"), used)) static void on_vblank(void) { s_vblanks = s_vblanks + 1; }

/* Sleeps until the next VBlank, the way games wait: polling the count their VBlank
 * callback keeps. */
static void wait_vblank(void) {
    const uint32_t seen = s_vblanks;
    for (uint32_t n = 0; n < 4000000u && s_vblanks == seen; ++n) {}
}

/* The data file through the BIOS's open and read: its size is what read hands back. */
static int32_t read_data_file(void) {
    const int32_t fd = bios_open("cdrom:\\DATA.BIN;1", BIOS_FREAD);
    int32_t size;
    if (fd < 0) return -1;
    size = bios_read(fd, s_data, sizeof s_data);
    bios_close(fd);
    return size;
}

/* The camera overlay into its place, read as the movie is (it follows it on the disc); the
 * instruction cache is flushed before the code runs, as on the console. */
static int load_overlay(void) {
    uint32_t size = 0, lba = 0;
    if (!disc_load_file("OVERLAY.BIN;1", (uint8_t*)DEMO_OVERLAY_ADDR, DEMO_OVERLAY_MAX, &size, &lba)) return 0;
    bios_flush_cache();
    return size > 0;
}

static void load_and_save(void) {
    const int32_t size = read_data_file();
    if (size > 0) {
        const uint32_t crc = crc32(s_data, (uint32_t)size);
        STATUS[DEMO_W_DATA_CRC] = crc;
        STATUS[DEMO_W_DATA_SIZE] = (uint32_t)size;
        STATUS[DEMO_W_STAGES] |= DEMO_STAGE_DATA;
        uint32_t listed = 0, lba = 0;
        if (!disc_find_file("DATA.BIN;1", &listed, &lba)) lba = 0;
        bios_printf("demo: DATA.BIN %u bytes at %u, crc %08x\n", (uint32_t)size, lba, crc);
        STATUS[DEMO_W_SAVE_RUNS] = card_save(s_data, crc);
        if (STATUS[DEMO_W_SAVE_RUNS]) STATUS[DEMO_W_STAGES] |= DEMO_STAGE_CARD;
    } else {
        bios_printf("demo: DATA.BIN not read (error %u)\n", bios_get_errno());
    }
    if (movie_load()) STATUS[DEMO_W_STAGES] |= DEMO_STAGE_MOVIE;
    if (load_overlay()) STATUS[DEMO_W_STAGES] |= DEMO_STAGE_OVERLAY;
    if (disc_play_track(2)) STATUS[DEMO_W_STAGES] |= DEMO_STAGE_CDDA;
}

void demo_main(void) {
    for (uint32_t i = 0; i <= DEMO_W_PHASE; ++i) STATUS[i] = 0;
    bios_printf("demo: start\n");
    bios_enter_critical_section();
    scene_init();
    bios_printf("demo: picture set up\n");
    load_and_save();
    if (sound_start_voice()) STATUS[DEMO_W_STAGES] |= DEMO_STAGE_SPU;

    bios_init_pad(s_pad[0], sizeof s_pad[0], s_pad[1], sizeof s_pad[1]);
    bios_start_pad();
    const uint32_t vblank = bios_open_event(VBLANK_EVENT_CLASS, EVENT_SPEC_INTERRUPT, EVENT_MODE_CALL, on_vblank);
    bios_enable_event(vblank);
    bios_exit_critical_section();
    STATUS[DEMO_W_MAGIC] = DEMO_MAGIC;
    bios_printf("demo: running\n");

    uint32_t background = DEMO_BG_COLOUR;
    for (uint32_t frame = 1;; ++frame) {
        const uint32_t buffer = frame & 1u;
        const uint32_t buttons = pad_buttons();
        STATUS[DEMO_W_PAD] = buttons;
        if (s_pad[0][0] == 0x00) STATUS[DEMO_W_STAGES] |= DEMO_STAGE_PAD;
        if ((buttons & DEMO_PRESS_BUTTON) && !STATUS[DEMO_W_PRESS_FRAME]) {
            STATUS[DEMO_W_PRESS_FRAME] = frame;
            background = DEMO_BG_PRESSED;
        }
        /* Phases: the short movie, then the gameplay scene. */
        STATUS[DEMO_W_PHASE] = frame <= DEMO_MOVIE_PLAY_FRAMES ? DEMO_PHASE_MOVIE : DEMO_PHASE_GAMEPLAY;
        scene_draw(buffer, frame, background);
        movie_draw(frame, buffer);
        edge_draw(frame);
        backdrop_draw(frame);
        STATUS[DEMO_W_FRAME] = frame;
        wait_vblank();
        /* The finished buffer goes on display; the next frame draws into the other. */
        GP1 = 0x05000000u | ((uint32_t)DEMO_BUF_Y(buffer) << 10);
        STATUS[DEMO_W_SHOWN] = buffer;
    }
}
