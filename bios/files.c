/* The file services: open, lseek, read, write and close over "cdrom:" (ISO9660 files,
 * sectors from the drive by DMA) and "bu00:"/"bu10:" (memory-card files), the card's
 * FirstFile, NextFile, format, erase and rename, and CdReadSector. A call that fails
 * returns -1 (0 where success is 1 or a pointer) and leaves its error code for
 * _get_errno, and for _get_error when it concerned an open file. */
#include "cardfs.h"
#include "iso9660.h"
#include "kerrno.h"
#include "kernel.h"
#include "klibc.h"

#define MAX_FILES 16
#define FIRST_FD 2 /* 0 and 1 are the console's */

#define FREAD 0x0001u
#define FWRITE 0x0002u
#define FCREAT 0x0200u
#define FASYNC 0x8000u

#define DEV_CDROM 1u
#define DEV_CARD 2u

#define SW_CARD 0xF4000001u
#define EV_IOE 0x0004u
#define EV_ERROR 0x8000u

#define FAILED 0xFFFFFFFFu

typedef struct File {
    uint32_t device; /* 0: free */
    uint32_t mode;
    uint32_t slot;
    uint32_t lba;
    uint32_t size, pos;
    uint32_t error;
    uint8_t blocks[CARD_FILE_BLOCKS];
} File;

typedef struct Path {
    uint32_t device, slot;
    const char* name;
} Path;

static File s_files[MAX_FILES];
static uint32_t s_errno;
static CardDir s_dir;
/* Kept in BSS, so the kernel's loaded data never changes: cards are counted from 1 there. */
static int s_dir_card; /* the slot + 1 whose directory s_dir holds, 0 for none */

/* What FirstFile started and NextFile continues; card is the slot + 1, 0 for none. */
static struct {
    int card, next;
    char pattern[CARD_NAME_MAX + 1];
} s_search;

static uint32_t fail(uint32_t err) {
    s_errno = err;
    return FAILED;
}

static uint32_t file_fail(File* f, uint32_t err) {
    f->error = err;
    if ((f->mode & FASYNC) && f->device == DEV_CARD) k_deliver_event(SW_CARD, EV_ERROR);
    return fail(err);
}

/* Guest buffers must lie in RAM above the kernel, in whichever mirror, or in the
 * scratchpad: a bad pointer must not let a transfer overwrite the kernel. */
static int buffer_ok(const void* p, uint32_t len) {
    const uint32_t a = (uint32_t)(uintptr_t)p & 0x1FFFFFFFu;
    const uint32_t in_ram = a & 0x1FFFFFu;
    if (a >= 0x1F800000u && a <= 0x1F800400u) return len <= 0x1F800400u - a;
    return a < 0x00800000u && in_ram >= 0x10000u && len <= 0x200000u - in_ram;
}

static int parse(const char* path, Path* p) {
    if (!path) return K_EINVAL;
    if (k_strncmp(path, "cdrom:", 6) == 0) {
        p->device = DEV_CDROM;
        p->slot = 0;
        p->name = path;
        return 0;
    }
    if (path[0] == 'b' && path[1] == 'u' && (path[2] == '0' || path[2] == '1') && path[3] == '0' && path[4] == ':') {
        p->device = DEV_CARD;
        p->slot = (uint32_t)(path[2] - '0');
        p->name = path + 5;
        if (*p->name == '\\' || *p->name == '/') ++p->name;
        return 0;
    }
    return K_ENODEV;
}

static int card_read_io(void* ctx, uint32_t frame, uint8_t* out) {
    return k_card_frame_read((int)(uintptr_t)ctx, frame, out);
}

static int card_write_io(void* ctx, uint32_t frame, const uint8_t* in) {
    return k_card_frame_write((int)(uintptr_t)ctx, frame, in);
}

static void card_io(CardIo* io, uint32_t slot) {
    io->ctx = (void*)(uintptr_t)slot;
    io->read = card_read_io;
    io->write = card_write_io;
}

/* The directory of the card in slot into s_dir. Reading it takes 16 frames, so the copy
 * an earlier call read is kept while frame 0 shows the same card still in the slot, no
 * card inserted since, as its "not written since inserted" flag tells (a fresh card's flag
 * is cleared by writing its write-test frame back, as the console's BIOS does). A copy can
 * still be old (a state loaded over a card written since), so nothing trusts it blindly:
 * open checks the file's frames on the card, create the frames it takes (CARDFS_STALE),
 * and erase and rename read the directory afresh (again = 1). */
static int load_dir(const CardIo* io, uint32_t slot, int again) {
    uint8_t f[CARD_FRAME_BYTES];
    int fresh, err;
    int r = k_card_frame_read_fresh((int)slot, 0, f, &fresh);
    if (r != CARD_IO_OK || f[0] != 'M' || f[1] != 'C') {
        s_dir_card = 0;
        return r == CARD_IO_ABSENT ? K_ENXIO : r != CARD_IO_OK ? K_EIO : K_EFORMAT;
    }
    if (!again && !fresh && s_dir_card == (int)slot + 1) return 0;
    s_dir_card = 0;
    err = k_cardfs_load_entries(io, &s_dir);
    if (err) return err;
    if (fresh) {
        r = k_card_frame_read((int)slot, 63, f);
        if (r == CARD_IO_OK) r = k_card_frame_write((int)slot, 63, f);
        if (r != CARD_IO_OK) return 0; /* the directory is good; only the copy is not kept */
    }
    s_dir_card = (int)slot + 1;
    return 0;
}

void k_files_forget_card_dir(void) { s_dir_card = 0; }

static int open_cd(const Path* p, uint32_t mode, File* f) {
    const char* why;
    if (mode & (FWRITE | FCREAT)) return K_EROFS;
    if (!k_cd_set_mode()) return K_EIO;
    why = k_iso_find(k_cd_read_one, 0, k_cd_sector, p->name, &f->lba, &f->size);
    if (!why) return 0;
    if (k_strcmp(why, "file not found") == 0 || k_strcmp(why, "path names a directory") == 0) return K_ENOENT;
    return K_EIO;
}

static int open_card(const Path* p, uint32_t mode, File* f) {
    CardIo io;
    int head, err = k_cardfs_name_ok(p->name);
    uint32_t n, size;
    if (err) return err;
    card_io(&io, p->slot);
    err = load_dir(&io, p->slot, 0);
    if (err) return err;
    head = k_cardfs_find(&s_dir, p->name);
    if (head >= 0 && k_cardfs_verify(&io, &s_dir, head) != 0) { /* the copy is old: read it again */
        err = load_dir(&io, p->slot, 1);
        if (err) return err;
        head = k_cardfs_find(&s_dir, p->name);
    }
    if (mode & FCREAT) {
        if (head >= 0) return K_EEXIST;
        err = k_cardfs_create(&io, &s_dir, p->name, mode >> 16, &head);
        if (err == CARDFS_STALE) {
            err = load_dir(&io, p->slot, 1);
            if (!err) err = k_cardfs_create(&io, &s_dir, p->name, mode >> 16, &head);
        }
        if (err) {
            if (err != K_EEXIST && err != K_ENOSPC) s_dir_card = 0;
            return err == CARDFS_STALE ? K_EIO : err;
        }
    } else if (head < 0) {
        return K_ENOENT;
    }
    n = k_cardfs_chain(&s_dir, head, f->blocks);
    if (!n) return K_EIO;
    size = k_cardfs_file_size(&s_dir, head);
    f->size = size < n * CARD_BLOCK_BYTES ? size : n * CARD_BLOCK_BYTES;
    f->slot = p->slot;
    return 0;
}

uint32_t k_open(const char* path, uint32_t mode) {
    Path p;
    File f;
    uint32_t fd;
    int err = parse(path, &p);
    if (err) return fail((uint32_t)err);
    for (fd = FIRST_FD; fd < MAX_FILES && s_files[fd].device; ++fd) {}
    if (fd == MAX_FILES) return fail(K_EMFILE);
    k_memset(&f, 0, sizeof f);
    err = p.device == DEV_CDROM ? open_cd(&p, mode, &f) : open_card(&p, mode, &f);
    if (err) return fail((uint32_t)err);
    f.device = p.device;
    f.mode = mode;
    s_files[fd] = f;
    return fd;
}

static File* file_of(uint32_t fd) { return fd >= FIRST_FD && fd < MAX_FILES && s_files[fd].device ? &s_files[fd] : 0; }

uint32_t k_close(uint32_t fd) {
    File* f = file_of(fd);
    if (!f) return fail(K_EBADF);
    f->device = 0;
    return fd;
}

uint32_t k_lseek(uint32_t fd, int32_t offset, uint32_t whence) {
    File* f = file_of(fd);
    int32_t base;
    if (!f) return fail(K_EBADF);
    if (whence == 0)
        base = 0;
    else if (whence == 1)
        base = (int32_t)f->pos;
    else if (whence == 2)
        base = (int32_t)f->size;
    else
        return file_fail(f, K_EINVAL);
    if ((offset < 0 && 0u - (uint32_t)offset > (uint32_t)base) ||
        (offset > 0 && (uint32_t)offset > f->size - (uint32_t)base))
        return file_fail(f, K_EINVAL);
    f->pos = (uint32_t)(base + offset);
    return f->pos;
}

static int read_cd(File* f, uint8_t* dst, uint32_t n) {
    uint32_t pos = f->pos, done = 0;
    if (!k_cd_set_mode()) return K_EIO;
    while (done < n) {
        const uint32_t sector = f->lba + pos / 2048, off = pos % 2048, left = n - done;
        uint32_t step;
        if (off == 0 && left >= 2048) { /* whole sectors straight into the buffer */
            step = left / 2048 * 2048;
            if (!k_cd_read_sectors(sector, step / 2048, dst + done)) return K_EIO;
        } else {
            step = 2048 - off < left ? 2048 - off : left;
            if (!k_cd_read_sectors(sector, 1, k_cd_sector)) return K_EIO;
            k_memcpy(dst + done, k_cd_sector + off, step);
        }
        done += step;
        pos += step;
    }
    return 0;
}

static uint32_t card_frame(const File* f, uint32_t pos) {
    return f->blocks[pos / CARD_BLOCK_BYTES] * CARD_FRAMES_PER_BLOCK + pos % CARD_BLOCK_BYTES / CARD_FRAME_BYTES;
}

static int card_result(int r) { return r == CARD_IO_OK ? 0 : r == CARD_IO_ABSENT ? K_ENXIO : K_EIO; }

uint32_t k_read(uint32_t fd, void* dst, uint32_t len) {
    File* f = file_of(fd);
    uint32_t n;
    int err = 0;
    if (!f || !(f->mode & FREAD)) return fail(K_EBADF);
    if (len == 0) return 0;
    if (!buffer_ok(dst, len)) return file_fail(f, K_EFAULT);
    if (f->pos >= f->size) return file_fail(f, K_EINVAL); /* nothing left to read */
    n = len < f->size - f->pos ? len : f->size - f->pos;
    if (f->device == DEV_CDROM) {
        err = read_cd(f, (uint8_t*)dst, n);
    } else {
        if (len % CARD_FRAME_BYTES || f->pos % CARD_FRAME_BYTES) return file_fail(f, K_EINVAL);
        for (uint32_t done = 0; !err && done < n; done += CARD_FRAME_BYTES)
            err = card_result(k_card_frame_read((int)f->slot, card_frame(f, f->pos + done), (uint8_t*)dst + done));
    }
    if (err) return file_fail(f, (uint32_t)err);
    f->pos += n;
    f->error = 0;
    if ((f->mode & FASYNC) && f->device == DEV_CARD) k_deliver_event(SW_CARD, EV_IOE);
    return n;
}

uint32_t k_write(uint32_t fd, const void* src, uint32_t len) {
    File* f = file_of(fd);
    int err = 0;
    if (fd < FIRST_FD) { /* the console */
        for (uint32_t i = 0; i < len; ++i) k_putchar(((const uint8_t*)src)[i]);
        return len;
    }
    if (!f || !(f->mode & FWRITE) || f->device != DEV_CARD) return fail(K_EBADF);
    if (len == 0) return 0;
    if (!buffer_ok(src, len)) return file_fail(f, K_EFAULT);
    if (len % CARD_FRAME_BYTES || f->pos % CARD_FRAME_BYTES) return file_fail(f, K_EINVAL);
    if (len > f->size - f->pos) return file_fail(f, K_ENOSPC); /* refused whole: nothing written */
    for (uint32_t done = 0; !err && done < len; done += CARD_FRAME_BYTES)
        err = card_result(k_card_frame_write((int)f->slot, card_frame(f, f->pos + done), (const uint8_t*)src + done));
    if (err) return file_fail(f, (uint32_t)err);
    f->pos += len;
    f->error = 0;
    if (f->mode & FASYNC) k_deliver_event(SW_CARD, EV_IOE);
    return len;
}

uint32_t k_get_errno(void) { return s_errno; }

uint32_t k_get_error(uint32_t fd) {
    File* f = file_of(fd);
    return f ? f->error : K_EBADF;
}

/* The card a directory call names; 0 or an error code. */
static int card_path(const char* path, Path* p, CardIo* io) {
    int err = parse(path, p);
    if (err) return err;
    if (p->device != DEV_CARD) return K_ENODEV;
    card_io(io, p->slot);
    return 0;
}

static CardDirEntry* next_entry(CardDirEntry* out) {
    int slot;
    if (!s_search.card) {
        s_errno = K_ENOENT;
        return 0;
    }
    slot = k_cardfs_next_match(&s_dir, s_search.pattern, s_search.next);
    if (slot < 0) {
        s_search.card = 0;
        s_errno = K_ENOENT;
        return 0;
    }
    k_cardfs_entry(&s_dir, slot, out);
    s_search.next = slot + 1;
    return out;
}

CardDirEntry* k_first_file(const char* pattern, CardDirEntry* out) {
    Path p;
    CardIo io;
    int err = card_path(pattern, &p, &io);
    s_search.card = 0;
    if (!err && (!out || !buffer_ok(out, sizeof *out))) err = K_EFAULT;
    if (!err && k_strlen(p.name) > CARD_NAME_MAX) err = K_EINVAL;
    if (!err) err = load_dir(&io, p.slot, 0);
    if (err) {
        s_errno = (uint32_t)err;
        return 0;
    }
    s_search.card = (int)p.slot + 1;
    s_search.next = 0;
    k_strcpy(s_search.pattern, *p.name ? p.name : "*");
    return next_entry(out);
}

/* Continues over the directory FirstFile read, unless another call read another card. */
CardDirEntry* k_next_file(CardDirEntry* out) {
    if (!out || !buffer_ok(out, sizeof *out)) {
        s_errno = K_EFAULT;
        return 0;
    }
    if (s_search.card && s_dir_card != s_search.card) {
        CardIo io;
        int err;
        card_io(&io, (uint32_t)s_search.card - 1);
        err = load_dir(&io, (uint32_t)s_search.card - 1, 0);
        if (err) {
            s_search.card = 0;
            s_errno = (uint32_t)err;
            return 0;
        }
    }
    return next_entry(out);
}

static uint32_t done_or_fail(int err) {
    if (!err) return 1;
    s_errno = (uint32_t)err;
    return 0;
}

uint32_t k_format(const char* device) {
    Path p;
    CardIo io;
    int err = card_path(device, &p, &io);
    if (!err && *p.name) err = K_EINVAL;
    if (!err) {
        s_dir_card = 0;
        s_search.card = 0;
        err = k_cardfs_format(&io);
    }
    return done_or_fail(err);
}

uint32_t k_erase(const char* path) {
    Path p;
    CardIo io;
    int err = card_path(path, &p, &io), head = -1;
    if (!err && (!*p.name || k_strlen(p.name) > CARD_NAME_MAX)) err = K_EINVAL;
    if (!err) err = load_dir(&io, p.slot, 1); /* read afresh: it decides what is marked free */
    if (!err) head = k_cardfs_next_match(&s_dir, p.name, 0);
    if (!err && head < 0) err = K_ENOENT;
    if (!err) err = k_cardfs_erase(&io, &s_dir, head);
    if (err && err != K_ENOENT) s_dir_card = 0;
    return done_or_fail(err);
}

uint32_t k_rename(const char* from, const char* to) {
    Path p, q;
    CardIo io;
    int err = card_path(from, &p, &io), head = -1;
    if (!err) err = parse(to, &q);
    if (!err && (q.device != DEV_CARD || q.slot != p.slot)) err = K_EINVAL;
    if (!err) err = k_cardfs_name_ok(p.name);
    if (!err) err = k_cardfs_name_ok(q.name);
    if (!err) err = load_dir(&io, p.slot, 1);
    if (!err) head = k_cardfs_find(&s_dir, p.name);
    if (!err && head < 0) err = K_ENOENT;
    if (!err) err = k_cardfs_rename(&io, &s_dir, head, q.name);
    if (err && err != K_ENOENT && err != K_EEXIST) s_dir_card = 0;
    return done_or_fail(err);
}

/* CdReadSector: count 2048-byte sectors from lba; the count, or -1. */
uint32_t k_cd_read_sector_call(uint32_t count, uint32_t lba, void* dst) {
    if (count == 0 || count > 0x200000u / 2048 || !buffer_ok(dst, count * 2048)) return fail(K_EINVAL);
    if (!k_cd_set_mode() || !k_cd_read_sectors(lba, count, dst)) return fail(K_EIO);
    return count;
}

/* The kanji font's glyphs: this image carries no font, so every code is refused, with
 * one line the first time. */
uint32_t k_krom2_raw_add(uint32_t code) {
    static int told;
    (void)code;
    if (!told) {
        told = 1;
        k_printf("openbios: Krom2RawAdd: this BIOS holds no kanji font\n");
    }
    return FAILED;
}
