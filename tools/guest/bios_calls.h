/* Guest-side calls of the BIOS function tables (bios_calls.S): each stub loads the
 * function number into t1 and jumps to 0xA0, 0xB0 or 0xC0; arguments pass untouched. */
#ifndef VDZ_GUEST_BIOS_CALLS_H
#define VDZ_GUEST_BIOS_CALLS_H

#include <stddef.h>
#include <stdint.h>

/* A0 */
int bios_printf(const char* fmt, ...);
int bios_puts(const char* s);
int bios_putchar(int ch);
size_t bios_strlen(const char* s);
int bios_strcmp(const char* a, const char* b);
void* bios_memcpy(void* d, const void* s, size_t n);
void bios_init_heap(void* start, size_t size);
void* bios_malloc(size_t n);
void bios_free(void* p);
void bios_flush_cache(void);
/* Sends n words of a GP0 command list and waits until the GPU takes them. */
void bios_gpu_cwp(const uint32_t* words, uint32_t n);
/* An A0 number the BIOS does not carry (the unknown-call line). */
uint32_t bios_a0_unknown(void);
/* The file calls under their A0 numbers (the same services as B0 32..36). */
int32_t bios_a0_open(const char* path, uint32_t mode);
int32_t bios_a0_lseek(int32_t fd, int32_t offset, uint32_t whence);
int32_t bios_a0_read(int32_t fd, void* dst, uint32_t len);
int32_t bios_a0_write(int32_t fd, const void* src, uint32_t len);
int32_t bios_a0_close(int32_t fd);
/* CdReadSector: count 2048-byte sectors from lba into dst; count, or -1. */
int32_t bios_cd_read_sector(uint32_t count, uint32_t lba, void* dst);

/* B0 */
uint32_t bios_set_rcnt(uint32_t spec, uint32_t target, uint32_t mode);
uint32_t bios_get_rcnt(uint32_t spec);
uint32_t bios_start_rcnt(uint32_t spec);
uint32_t bios_stop_rcnt(uint32_t spec);
uint32_t bios_deliver_event(uint32_t cls, uint32_t spec);
uint32_t bios_open_event(uint32_t cls, uint32_t spec, uint32_t mode, void (*handler)(void));
uint32_t bios_close_event(uint32_t handle);
uint32_t bios_wait_event(uint32_t handle);
uint32_t bios_test_event(uint32_t handle);
uint32_t bios_enable_event(uint32_t handle);
uint32_t bios_disable_event(uint32_t handle);
uint32_t bios_open_thread(void (*pc)(void), uint32_t sp, uint32_t gp);
uint32_t bios_close_thread(uint32_t handle);
uint32_t bios_change_thread(uint32_t handle);
uint32_t bios_init_pad(uint8_t* buf1, uint32_t len1, uint8_t* buf2, uint32_t len2);
uint32_t bios_start_pad(void);
uint32_t bios_stop_pad(void);
uint32_t bios_init_card(uint32_t pad_enable);
uint32_t bios_start_card(void);
uint32_t bios_stop_card(void);
uint32_t bios_card_info(uint32_t port);
uint32_t bios_card_write(uint32_t port, uint32_t sector, const void* src);
uint32_t bios_card_read(uint32_t port, uint32_t sector, void* dst);
void bios_new_card(void);
uint32_t bios_bu_init(void);

/* Files on "cdrom:" and "bu00:"/"bu10:". Failures give -1 (0 for the calls that answer 1
 * or a pointer) and leave an error code for bios_get_errno. */
#define BIOS_FREAD 0x0001u
#define BIOS_FWRITE 0x0002u
#define BIOS_FCREAT 0x0200u
#define BIOS_FASYNC 0x8000u
#define BIOS_FBLOCKS(n) ((uint32_t)(n) << 16) /* blocks a created card file takes */
struct BiosDirEntry {
    char name[20];
    uint32_t attr, size;
    struct BiosDirEntry* next;
    uint32_t head;
    uint8_t system[4];
};
int32_t bios_open(const char* path, uint32_t mode);
int32_t bios_lseek(int32_t fd, int32_t offset, uint32_t whence);
int32_t bios_read(int32_t fd, void* dst, uint32_t len);
int32_t bios_write(int32_t fd, const void* src, uint32_t len);
int32_t bios_close(int32_t fd);
uint32_t bios_format(const char* device);
struct BiosDirEntry* bios_firstfile(const char* pattern, struct BiosDirEntry* out);
struct BiosDirEntry* bios_nextfile(struct BiosDirEntry* entry);
uint32_t bios_rename(const char* from, const char* to);
uint32_t bios_erase(const char* path);
uint32_t bios_krom2rawadd(uint32_t sjis);
uint32_t bios_get_errno(void);
uint32_t bios_get_error(int32_t fd);
/* 0x01 ready, 0x11 no card, 0x21 the last access failed. */
uint32_t bios_card_status(uint32_t port);
/* A B0 number the BIOS does not carry. */
uint32_t bios_b0_unknown(void);

/* The registers a custom exit from the interrupt dispatch starts with: it runs at ra on
 * sp, and ends with bios_return_from_exception, which resumes the interrupted code. */
struct BiosJmpBuf {
    uint32_t ra, sp, fp, s[8], gp;
};
void bios_set_custom_exit(struct BiosJmpBuf* jb);
void bios_return_from_exception(void) __attribute__((noreturn));

/* System calls */
uint32_t bios_enter_critical_section(void);
void bios_exit_critical_section(void);

#endif
