/*
 * Keeps a card's files through a copy of its 15 directory frames, which the load functions fill by
 * way of the CardIo callbacks. A file is named by the slot of its head frame, and slot s lies in
 * card frame s + 1. Lookups, listings and free-space counts read the copy alone, so a load must
 * come first. Create, erase and rename compare the frames they will touch with the card, then
 * write through write_dir, which keeps card and copy in step. Format works without a copy, so one
 * loaded earlier must be loaded again afterwards.
 */
#include "cardfs.h"

#include "kerrno.h"
#include "klibc.h"

#define NAME_OFFSET 10u
#define NAME_FIELD 21u /* 20 characters and their terminator */

/* Built byte by byte, so neither alignment nor the host's byte order matters: 51 00 00 00 reads as
   0x51. */
static uint32_t le32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint32_t le16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }

static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

static void put16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/* Covers bytes 0 to 126; byte 127 holds the checksum and is left out. */
static uint8_t xor_sum(const uint8_t* f) {
    uint8_t x = 0;
    for (uint32_t i = 0; i + 1 < CARD_FRAME_BYTES; ++i) x ^= f[i];
    return x;
}

/* A frame of all zeros passes, since its sum is 0 too, so callers must still look at the state. */
static int sealed(const uint8_t* f) { return xor_sum(f) == f[CARD_FRAME_BYTES - 1]; }

static void seal(uint8_t* f) { f[CARD_FRAME_BYTES - 1] = xor_sum(f); }

/* Only an absent card gets its own code; any other failed result becomes K_EIO. */
static int io_error(int r) { return r == CARD_IO_ABSENT ? K_ENXIO : K_EIO; }

static uint32_t state_of(const CardDir* dir, int slot) { return le32(dir->frame[slot]); }

/* The range test comes first, so a slot of -1 from a failed find can be passed in without indexing
   the copy. */
static int is_head(const CardDir* dir, int slot) {
    return slot >= 0 && slot < (int)CARD_FILE_BLOCKS && sealed(dir->frame[slot]) &&
           state_of(dir, slot) == CARD_STATE_FIRST;
}

/* Follows the chain from a head as far as it is sound; *whole is 1 when it ended properly. */
static uint32_t walk(const CardDir* dir, int head, uint8_t slots[CARD_FILE_BLOCKS], int* whole) {
    /* seen has one bit for each slot visited, which bounds the walk at 15 steps. */
    uint32_t n = 0, seen = 0;
    int slot = head;
    *whole = 0;
    for (;;) {
        const uint8_t* f = dir->frame[slot];
        const uint32_t next = le16(f + 8);
        seen |= 1u << slot;
        slots[n++] = (uint8_t)slot;
        /* A one-block file ends in its head, still marked first; a longer chain counts as whole
           only if its final frame is marked last. */
        if (next == CARD_NO_NEXT) {
            *whole = n == 1 || state_of(dir, slot) == CARD_STATE_LAST;
            return n;
        }
        /* The range test must precede the shift, as next can be as large as 0xFFFF. A loop such as
           2, 5, 2 stops here with n = 2 and *whole still 0. */
        if (state_of(dir, slot) == CARD_STATE_LAST || next >= CARD_FILE_BLOCKS || (seen & (1u << next))) return n;
        slot = (int)next;
        /* The checksum is tested before the state is believed, and a rejected slot is not added to
           the list. */
        if (!sealed(dir->frame[slot])) return n;
        if (state_of(dir, slot) != CARD_STATE_MIDDLE && state_of(dir, slot) != CARD_STATE_LAST) return n;
    }
}

/* Blocks a head reaches, damaged frames and frames of unknown state are in use; free
 * frames and chain frames no head reaches are not. */
static uint32_t used_mask(const CardDir* dir) {
    /* Bit s stands for slot s. Where a chain is broken, the part its head still reaches stays
       reserved, so a new file cannot overwrite it. */
    uint32_t used = 0;
    for (int s = 0; s < (int)CARD_FILE_BLOCKS; ++s) {
        const uint32_t st = state_of(dir, s);
        if (!sealed(dir->frame[s])) {
            used |= 1u << s;
        } else if (st == CARD_STATE_FIRST) {
            uint8_t slots[CARD_FILE_BLOCKS];
            int whole;
            const uint32_t n = walk(dir, s, slots, &whole);
            for (uint32_t k = 0; k < n; ++k) used |= 1u << slots[k];
        } else if (!(st >= 0xA0u && st <= 0xA3u) && st != CARD_STATE_MIDDLE && st != CARD_STATE_LAST) {
            /* An unknown state is kept as used rather than risk its data; a zeroed frame, with
               state 0, lands here. */
            used |= 1u << s;
        }
    }
    return used;
}

static int write_dir(const CardIo* io, CardDir* dir, int slot, const uint8_t* f) {
    const int r = io->write(io->ctx, (uint32_t)slot + 1, f);
    if (r != CARD_IO_OK) return io_error(r);
    /* The copy changes only after the card took the frame, so a failed write leaves the old
       contents here. */
    k_memcpy(dir->frame[slot], f, CARD_FRAME_BYTES);
    return 0;
}

static void free_frame(uint8_t* f) {
    k_memset(f, 0, CARD_FRAME_BYTES);
    put32(f, CARD_STATE_FREE);
    put16(f + 8, CARD_NO_NEXT);
    seal(f);
}

int k_cardfs_load_entries(const CardIo* io, CardDir* dir) {
    for (uint32_t s = 0; s < CARD_FILE_BLOCKS; ++s) {
        const int r = io->read(io->ctx, s + 1, dir->frame[s]);
        /* An error part way leaves dir with a mix of new and earlier frames, so it must not be
           used then. */
        if (r != CARD_IO_OK) return io_error(r);
    }
    return 0;
}

int k_cardfs_load(const CardIo* io, CardDir* dir) {
    uint8_t f[CARD_FRAME_BYTES];
    const int r = io->read(io->ctx, 0, f);
    if (r != CARD_IO_OK) return io_error(r);
    /* Only the two letters are tested; the checksum of frame 0 is not. */
    if (f[0] != 'M' || f[1] != 'C') return K_EFORMAT;
    return k_cardfs_load_entries(io, dir);
}

/* 0 when the card still holds the copy's frames at these slots. */
static int unchanged(const CardIo* io, const CardDir* dir, const uint8_t* slots, uint32_t n) {
    uint8_t f[CARD_FRAME_BYTES];
    for (uint32_t k = 0; k < n; ++k) {
        const int r = io->read(io->ctx, (uint32_t)slots[k] + 1, f);
        if (r != CARD_IO_OK) return io_error(r);
        /* The whole frame is compared, so a change in any byte, even outside state and link,
           counts as stale. */
        if (k_memcmp(f, dir->frame[slots[k]], sizeof f) != 0) return CARDFS_STALE;
    }
    return 0;
}

int k_cardfs_name_ok(const char* name) {
    uint32_t n = 0;
    if (!name) return K_EINVAL;
    /* A character at index 20 is the 21st and is refused, so exactly 20 pass. An empty name leaves
       n at 0 and is refused below. */
    for (; name[n]; ++n)
        if (n == CARD_NAME_MAX || name[n] == '*' || name[n] == '?') return K_EINVAL;
    return n ? 0 : K_EINVAL;
}

int k_cardfs_find(const CardDir* dir, const char* name) {
    for (int s = 0; s < (int)CARD_FILE_BLOCKS; ++s)
        if (is_head(dir, s) && k_strncmp(name, (const char*)dir->frame[s] + NAME_OFFSET, NAME_FIELD) == 0) return s;
    return -1;
}

/* '?' takes one character, '*' whatever is left. */
static int matches(const char* p, const char* s) {
    /* A star ends the comparison at once, so whatever follows it in the pattern has no effect. A
       question mark needs a character: "A?" does not match "A". */
    for (;; ++p, ++s) {
        if (*p == '*') return 1;
        if (!*p) return !*s;
        if (!*s || (*p != '?' && *p != *s)) return 0;
    }
}

/* To continue a listing, pass the last result plus one; passing the result itself finds the same
   file again. */
int k_cardfs_next_match(const CardDir* dir, const char* pattern, int from) {
    char name[NAME_FIELD];
    for (int s = from < 0 ? 0 : from; s < (int)CARD_FILE_BLOCKS; ++s) {
        if (!is_head(dir, s)) continue;
        k_memcpy(name, dir->frame[s] + NAME_OFFSET, NAME_FIELD - 1);
        /* The terminator is set here because the card's name field may lack one, and matches runs
           until it meets a zero. */
        name[NAME_FIELD - 1] = 0;
        if (matches(pattern, name)) return s;
    }
    return -1;
}

uint32_t k_cardfs_chain(const CardDir* dir, int head, uint8_t blocks[CARD_FILE_BLOCKS]) {
    int whole;
    uint32_t n;
    if (!is_head(dir, head)) return 0;
    n = walk(dir, head, blocks, &whole);
    if (!whole) return 0;
    /* Turns slots into block numbers: slots 0, 3 become blocks 1, 4. When 0 is returned for a
       broken chain, the array may already hold slots. */
    for (uint32_t k = 0; k < n; ++k) ++blocks[k];
    return n;
}

uint32_t k_cardfs_free_blocks(const CardDir* dir) {
    uint32_t used = used_mask(dir), n = 0;
    for (uint32_t s = 0; s < CARD_FILE_BLOCKS; ++s)
        if (!(used & (1u << s))) ++n;
    return n;
}

/* The head is not checked here or in k_cardfs_entry, so it must be a valid slot, such as one from
   k_cardfs_find. */
uint32_t k_cardfs_file_size(const CardDir* dir, int head) { return le32(dir->frame[head] + 4); }

void k_cardfs_entry(const CardDir* dir, int head, CardDirEntry* out) {
    const uint8_t* f = dir->frame[head];
    k_memset(out, 0, sizeof *out);
    /* A name of 20 characters fills the field and leaves no terminator, so readers must bound it
       by its size. */
    for (uint32_t i = 0; i < sizeof out->name && f[NAME_OFFSET + i]; ++i) out->name[i] = (char)f[NAME_OFFSET + i];
    out->attr = le32(f) & 0xF0u;
    out->size = le32(f + 4);
    out->head = (uint32_t)head + 1;
}

int k_cardfs_verify(const CardIo* io, const CardDir* dir, int head) {
    uint8_t slots[CARD_FILE_BLOCKS];
    int whole;
    if (!is_head(dir, head)) return K_ENOENT;
    /* For a broken chain, only the part that walk could follow is compared. */
    return unchanged(io, dir, slots, walk(dir, head, slots, &whole));
}

int k_cardfs_create(const CardIo* io, CardDir* dir, const char* name, uint32_t blocks, int* head) {
    uint8_t pick[CARD_FILE_BLOCKS], f[CARD_FRAME_BYTES];
    uint32_t n = 0, used;
    int err = k_cardfs_name_ok(name);
    if (err) return err;
    if (blocks == 0) blocks = 1;
    if (k_cardfs_find(dir, name) >= 0) return K_EEXIST;
    if (blocks > CARD_FILE_BLOCKS) return K_ENOSPC;
    used = used_mask(dir);
    /* Takes the lowest free slots, which need not be adjacent: with slots 0 and 2 in use, three
       blocks get 1, 3 and 4. */
    for (uint32_t s = 0; s < CARD_FILE_BLOCKS && n < blocks; ++s)
        if (!(used & (1u << s))) pick[n++] = (uint8_t)s;
    if (n < blocks) return K_ENOSPC;
    err = unchanged(io, dir, pick, n);
    if (err) return err;
    /* The chain from its end back; the head, written last, makes the file exist. */
    for (uint32_t k = n; k-- > 0;) {
        k_memset(f, 0, sizeof f);
        /* The test for k == 0 comes first so that a one-block file is marked first, not last. For
           slots 1, 3, 4 the writes are 4 as last, 3 as middle linking to 4, then 1 as first
           linking to 3. */
        put32(f, k == 0 ? CARD_STATE_FIRST : k + 1 == n ? CARD_STATE_LAST : CARD_STATE_MIDDLE);
        put16(f + 8, k + 1 < n ? pick[k + 1] : CARD_NO_NEXT);
        if (k == 0) {
            /* The size is a whole number of blocks, 24576 bytes for three; chain frames keep 0
               here. */
            put32(f + 4, blocks * CARD_BLOCK_BYTES);
            k_strncpy((char*)f + NAME_OFFSET, name, CARD_NAME_MAX);
        }
        seal(f);
        err = write_dir(io, dir, pick[k], f);
        if (err) {
            /* No head reaches what was written, so it is free already; clean it if the card lets us. */
            for (uint32_t j = k + 1; j < n; ++j) {
                free_frame(f);
                /* The result is ignored so that the caller gets the error that stopped the create. */
                write_dir(io, dir, pick[j], f);
            }
            return err;
        }
    }
    *head = pick[0];
    return 0;
}

int k_cardfs_erase(const CardIo* io, CardDir* dir, int head) {
    uint8_t slots[CARD_FILE_BLOCKS], f[CARD_FRAME_BYTES];
    int whole, err;
    uint32_t n;
    if (!is_head(dir, head)) return K_ENOENT;
    n = walk(dir, head, slots, &whole);
    err = unchanged(io, dir, slots, n);
    if (err) return err;
    /* The head first: once it is marked, the file is gone and its chain is free. */
    for (uint32_t k = 0; k < n; ++k) {
        k_memcpy(f, dir->frame[slots[k]], sizeof f);
        /* Keeps the low nibble, so 0x51, 0x52 and 0x53 become 0xA1, 0xA2 and 0xA3, which used_mask
           counts as free. Size, link and name stay in the frame. */
        put32(f, 0xA0u | (le32(f) & 0x0Fu));
        seal(f);
        err = write_dir(io, dir, slots[k], f);
        /* Only a failure on the head means the file still exists. A later one leaves chain frames
           without a head, so the erase still reports success. */
        if (err && k == 0) return err;
        if (err) break;
    }
    return 0;
}

int k_cardfs_rename(const CardIo* io, CardDir* dir, int head, const char* name) {
    uint8_t f[CARD_FRAME_BYTES], pick;
    int err = k_cardfs_name_ok(name);
    if (err) return err;
    if (!is_head(dir, head)) return K_ENOENT;
    /* Renaming a file to the name it already has ends here too, with K_EEXIST. */
    if (k_cardfs_find(dir, name) >= 0) return K_EEXIST;
    pick = (uint8_t)head;
    err = unchanged(io, dir, &pick, 1);
    if (err) return err;
    k_memcpy(f, dir->frame[head], sizeof f);
    /* Clears the whole field so that a shorter name leaves no tail of the old one, and a
       20-character name still has its terminator. */
    k_memset(f + NAME_OFFSET, 0, NAME_FIELD);
    k_strncpy((char*)f + NAME_OFFSET, name, CARD_NAME_MAX);
    seal(f);
    return write_dir(io, dir, head, f);
}

static int write_frame(const CardIo* io, uint32_t frame, const uint8_t* f) {
    const int r = io->write(io->ctx, frame, f);
    return r == CARD_IO_OK ? 0 : io_error(r);
}

int k_cardfs_format(const CardIo* io) {
    uint8_t f[CARD_FRAME_BYTES];
    int err;
    k_memset(f, 0, sizeof f);
    /* With frame 0 zeroed, k_cardfs_load answers K_EFORMAT until the last write below succeeds. */
    err = write_frame(io, 0, f);
    for (uint32_t s = 1; !err && s <= CARD_FILE_BLOCKS; ++s) {
        free_frame(f);
        err = write_frame(io, s, f);
    }
    /* The broken-frame list: no frame replaced. */
    for (uint32_t s = 16; !err && s <= 35; ++s) {
        k_memset(f, 0, sizeof f);
        put32(f, 0xFFFFFFFFu);
        put16(f + 8, 0xFFFFu);
        seal(f);
        err = write_frame(io, s, f);
    }
    k_memset(f, 0, sizeof f);
    f[0] = 'M';
    f[1] = 'C';
    /* Only two bytes are set, so the checksum is 0x4D ^ 0x43 = 0x0E. */
    seal(f);
    if (!err) err = write_frame(io, 63, f); /* the write-test frame mirrors frame 0 */
    if (!err) err = write_frame(io, 0, f);
    return err;
}
