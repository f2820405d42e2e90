/* The memory card's file system (host-testable): frame 0 "MC", one directory frame per
 * 8 KB block in frames 1..15, each file a chain of blocks. Every function that changes the
 * card orders its frame writes so that a failure at any point leaves a card that reads as
 * before or as after: a new file's head frame is written last, a deleted one's first, and
 * chain frames no head reaches count as free. */
#ifndef OPENBIOS_CARDFS_H
#define OPENBIOS_CARDFS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CARD_FRAME_BYTES 128u
#define CARD_FRAMES 1024u
#define CARD_FILE_BLOCKS 15u /* blocks 1..15; block 0 is the directory */
#define CARD_BLOCK_BYTES 8192u
#define CARD_FRAMES_PER_BLOCK 64u
#define CARD_NAME_MAX 20u

#define CARD_STATE_FREE 0xA0u
#define CARD_STATE_FIRST 0x51u
#define CARD_STATE_MIDDLE 0x52u
#define CARD_STATE_LAST 0x53u
#define CARD_NO_NEXT 0xFFFFu

/* A frame exchange's result. */
enum { CARD_IO_OK = 0, CARD_IO_ABSENT = 1, CARD_IO_FAILED = 2 };

typedef struct CardIo {
    void* ctx;
    int (*read)(void* ctx, uint32_t frame, uint8_t* out);
    int (*write)(void* ctx, uint32_t frame, const uint8_t* in);
} CardIo;

typedef struct CardDir {
    uint8_t frame[CARD_FILE_BLOCKS][CARD_FRAME_BYTES]; /* directory frames 1..15 */
} CardDir;

/* FirstFile's and NextFile's record, 40 bytes as games declare it. */
typedef struct CardDirEntry {
    char name[20];
    uint32_t attr; /* the head's state with its low nibble cleared: 0x50 */
    uint32_t size; /* bytes */
    uint32_t next; /* unused: 0 */
    uint32_t head; /* first block, 1..15 */
    uint8_t system[4];
} CardDirEntry;

/* Each returns 0 or a K_E... error code (kerrno.h). Slots are directory indices 0..14
 * (block = slot + 1). */

/* Not a console error: the copy of the directory no longer matches the card (a frame the
 * call was about to write changed under it); read the directory again. */
#define CARDFS_STALE 0x100

/* Reads frame 0 and the directory; k_cardfs_load_entries the directory frames alone. */
int k_cardfs_load(const CardIo* io, CardDir* dir);
int k_cardfs_load_entries(const CardIo* io, CardDir* dir);
/* 0 when name may name a file: 1..20 characters, no wildcard; else K_EINVAL. */
int k_cardfs_name_ok(const char* name);
/* The slot of the file's head, or -1. */
int k_cardfs_find(const CardDir* dir, const char* name);
/* The next file's head at or after slot `from` whose name matches pattern ('?' one
 * character, '*' any rest), or -1. */
int k_cardfs_next_match(const CardDir* dir, const char* pattern, int from);
/* The blocks of the file whose head is at slot, in order; their count, 0 for a broken chain. */
uint32_t k_cardfs_chain(const CardDir* dir, int head, uint8_t blocks[CARD_FILE_BLOCKS]);
uint32_t k_cardfs_free_blocks(const CardDir* dir);
uint32_t k_cardfs_file_size(const CardDir* dir, int head);
void k_cardfs_entry(const CardDir* dir, int head, CardDirEntry* out);

/* The calls that write the directory first read back the frames they will write and
 * give CARDFS_STALE, writing nothing, when one differs from the copy. */
/* 0 when the card still holds the file's head and chain frames as the copy has them. */
int k_cardfs_verify(const CardIo* io, const CardDir* dir, int head);
/* A file of `blocks` blocks (0 means 1); *head gets its slot. */
int k_cardfs_create(const CardIo* io, CardDir* dir, const char* name, uint32_t blocks, int* head);
int k_cardfs_erase(const CardIo* io, CardDir* dir, int head);
int k_cardfs_rename(const CardIo* io, CardDir* dir, int head, const char* name);
/* Writes an empty file system: frame 0 is cleared first and written last, so a format cut
 * short leaves an unformatted card, never a half-emptied directory. */
int k_cardfs_format(const CardIo* io);

#ifdef __cplusplus
}
#endif
#endif
