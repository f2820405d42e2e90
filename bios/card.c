/* Memory cards as games start them: InitCARD, StartCARD, StopCARD, _bu_init, _card_info,
 * _card_read, _card_write and _new_card. Each access runs to its end on the serial port and
 * reports through the software card events (class 0xF4000001): 0x0004 done, 0x8000 error,
 * 0x0100 no card, 0x2000 a card not seen before (until _new_card). The file services reach
 * frames through k_card_frame_read and k_card_frame_write, which report no events.
 * _card_status tells how the slot's last access ended. */
#include "cardfs.h"
#include "kernel.h"
#include "klibc.h"

#define SW_CARD 0xF4000001u
#define EV_DONE 0x0004u
#define EV_ERROR 0x8000u
#define EV_TIMEOUT 0x0100u
#define EV_NEW 0x2000u

#define CARD_SECTORS 1024u
#define FLAG_FRESH 0x08u /* FLAG bit: no write since the card was inserted */
#define END_GOOD 'G'

/* _card_status: ready, or the way the last access failed. */
#define CARD_READY 0x01u
#define CARD_NO_CARD 0x11u
#define CARD_FAILED 0x21u

static int s_started;
static int s_new_accepted[2];
static uint32_t s_failure[2]; /* 0, or how the slot's last access failed */

static uint8_t s_out[140];
static uint8_t s_in[140];
static int s_answered; /* bytes of the last exchange that got an answer */

uint32_t k_init_card(uint32_t pad_enable) {
    (void)pad_enable;
    k_sio_init();
    s_new_accepted[0] = s_new_accepted[1] = 0;
    return 1;
}

uint32_t k_start_card(void) {
    s_started = 1;
    return 1;
}

uint32_t k_stop_card(void) {
    s_started = 0;
    return 1;
}

uint32_t k_bu_init(void) { return 1; }

void k_new_card(void) { s_new_accepted[0] = s_new_accepted[1] = 1; }

/* Exchanges n bytes with the card in the slot; the count of bytes that got an answer
 * (the last byte is never acknowledged). */
static int exchange(int slot, int n) {
    int k;
    k_sio_select(slot);
    for (k = 0; k < n; ++k)
        if (!k_sio_xfer(s_out[k], &s_in[k], k + 1 < n)) break;
    k_sio_deselect();
    s_answered = k < n ? k : n;
    return s_answered;
}

static int slot_of(uint32_t port) { return (port >> 4) & 1; }

/* Keeps how the exchange ended for _card_status; the card's address going unanswered
 * means no card. */
static int note(int slot, int ok) {
    s_failure[slot] = ok ? 0 : s_answered == 0 ? CARD_NO_CARD : CARD_FAILED;
    return ok;
}

static void report(uint32_t spec) { k_deliver_event(SW_CARD, spec); }

/* 1 when the frame came back whole with a matching checksum. */
static int read_frame(int slot, uint32_t sector, uint8_t* dst) {
    uint8_t sum = (uint8_t)(sector >> 8) ^ (uint8_t)sector;
    k_memset(s_out, 0, sizeof s_out);
    s_out[0] = 0x81;
    s_out[1] = 'R';
    s_out[4] = (uint8_t)(sector >> 8);
    s_out[5] = (uint8_t)sector;
    if (exchange(slot, 140) != 140 || s_in[139] != END_GOOD) return note(slot, 0);
    for (int i = 0; i < 128; ++i) sum ^= s_in[10 + i];
    if (sum != s_in[138]) return note(slot, 0);
    if (dst) k_memcpy(dst, &s_in[10], 128);
    return note(slot, 1);
}

static int write_frame(int slot, uint32_t sector, const uint8_t* src) {
    uint8_t sum = (uint8_t)(sector >> 8) ^ (uint8_t)sector;
    k_memset(s_out, 0, sizeof s_out);
    s_out[0] = 0x81;
    s_out[1] = 'W';
    s_out[4] = (uint8_t)(sector >> 8);
    s_out[5] = (uint8_t)sector;
    for (int i = 0; i < 128; ++i) sum ^= s_out[6 + i] = src[i];
    s_out[134] = sum;
    return note(slot, exchange(slot, 138) == 138 && s_in[137] == END_GOOD);
}

static int frame_result(int slot, int ok) {
    if (ok) return CARD_IO_OK;
    return s_failure[slot] == CARD_NO_CARD ? CARD_IO_ABSENT : CARD_IO_FAILED;
}

int k_card_frame_read(int slot, uint32_t frame, uint8_t* dst) {
    if (frame >= CARD_SECTORS) return CARD_IO_FAILED;
    return frame_result(slot, read_frame(slot, frame, dst));
}

int k_card_frame_read_fresh(int slot, uint32_t frame, uint8_t* dst, int* fresh) {
    const int r = k_card_frame_read(slot, frame, dst);
    *fresh = (s_in[1] & FLAG_FRESH) != 0;
    return r;
}

int k_card_frame_write(int slot, uint32_t frame, const uint8_t* src) {
    if (frame >= CARD_SECTORS) return CARD_IO_FAILED;
    return frame_result(slot, write_frame(slot, frame, src));
}

uint32_t k_card_status(uint32_t port) { return s_failure[slot_of(port)] ? s_failure[slot_of(port)] : CARD_READY; }

uint32_t k_card_info(uint32_t port) {
    const int slot = slot_of(port);
    if (!read_frame(slot, 0, 0)) {
        report(s_answered == 0 ? EV_TIMEOUT : EV_ERROR); /* nothing acknowledged the card's address */
        return 1;
    }
    report((s_in[1] & FLAG_FRESH) && !s_new_accepted[slot] ? EV_NEW : EV_DONE);
    return 1;
}

uint32_t k_card_read(uint32_t port, uint32_t sector, uint8_t* dst) {
    if (sector >= CARD_SECTORS || !dst) return 0;
    report(read_frame(slot_of(port), sector, dst) ? EV_DONE : EV_ERROR);
    return 1;
}

uint32_t k_card_write(uint32_t port, uint32_t sector, const uint8_t* src) {
    if (sector >= CARD_SECTORS || !src) return 0;
    k_files_forget_card_dir();
    report(write_frame(slot_of(port), sector, src) ? EV_DONE : EV_ERROR);
    return 1;
}
