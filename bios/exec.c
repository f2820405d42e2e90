/* Loading and running programs: Exec, Load, LoadExec, the sideloaded EXE and the disc boot. */
#include "heap.h"
#include "iso9660.h"
#include "kernel.h"
#include "klibc.h"

/* Word aligned: sectors reach them by DMA. */
unsigned char k_cd_sector[2048] __attribute__((aligned(4)));
static unsigned char s_header[2048] __attribute__((aligned(4)));

uint32_t k_exec(ExeInfo* info, int argc, char** argv) {
    /* The stack pointer starts at the top of the area, base plus size. A zero base passes 0 on,
       whatever the size. */
    uint32_t sp = info->s_addr ? info->s_addr + info->s_size : 0;
    if (info->b_size) k_memset((void*)(uintptr_t)info->b_addr, 0, info->b_size);
    k_exec_call(info->pc0, info->gp0, sp, argc, argv);
    return 1;
}

/* Adapts the sector reader to the callback k_iso_find takes; no context is needed. */
int k_cd_read_one(void* ctx, uint32_t lba, unsigned char* sector) {
    (void)ctx;
    return k_cd_read_sectors(lba, 1, sector);
}

/* Reads the file's header and image into RAM; 0 and a tty line on any failure. */
uint32_t k_load(const char* path, ExeInfo* info) {
    uint32_t lba, size;
    const char* why = k_iso_find(k_cd_read_one, 0, k_cd_sector, path, &lba, &size);
    if (!why && size < EXE_HEADER_SIZE + 4) why = "file too small";
    if (!why && !k_cd_read_sectors(lba, 1, s_header)) why = "disc unreadable";
    if (!why) why = k_exe_check(s_header);
    if (!why) {
        k_exe_info(s_header, info);
        /* Cannot wrap, because files shorter than the header plus 4 bytes were refused above. */
        if (info->t_size > size - EXE_HEADER_SIZE) why = "image larger than the file";
        /* Whole sectors are read: a ragged size could run past the end of RAM. */
        if (info->t_size % 2048) why = "image not in whole sectors";
    }
    /* The header fills the file's first sector, so the image begins at the next one. */
    if (!why && !k_cd_read_sectors(lba + 1, (info->t_size + 2047) / 2048, (void*)(uintptr_t)info->t_addr))
        why = "disc unreadable";
    if (why) {
        k_printf("openbios: cannot load %s: %s\n", path ? path : "(null)", why);
        return 0;
    }
    k_flush();
    return 1;
}

/* The caller's stack replaces the one named in the header. Control comes back here if the load
   fails or the program returns. */
void k_load_exec(const char* path, uint32_t stack_addr, uint32_t stack_size) {
    ExeInfo info;
    if (!k_load(path, &info)) return;
    info.s_addr = stack_addr;
    info.s_size = stack_size;
    k_exec(&info, 0, 0);
}

/* Returns 0 when no EXE is waiting, -1 when it was refused and 1 after it ran and returned. */
int k_boot_sideloaded(void) {
    unsigned char* h = (unsigned char*)(uintptr_t)K_SIDELOAD_HEADER;
    const char* why;
    ExeInfo info;
    if (k_memcmp(h, "PS-X EXE", 8) != 0) return 0;
    why = k_exe_check(h);
    if (why) {
        h[0] = 0;
        k_printf("openbios: sideloaded EXE refused: %s\n", why);
        return -1;
    }
    k_exe_info(h, &info);
    /* Breaking the magic makes the next call return 0, so the same image is not started twice. The
       fields were copied to info first. */
    h[0] = 0;
    if (!info.s_addr) info.s_addr = DEFAULT_STACK;
    k_flush();
    k_exec(&info, 0, 0);
    return 1;
}

void k_boot_disc(void) {
    SystemCnf cnf;
    uint32_t lba, size;
    const char* why;
    ExeInfo info;
    const int drive = k_cd_init();
    if (drive == 0) {
        k_printf("openbios: no disc: the drive does not answer\n");
        return;
    }
    if (drive < 0) {
        k_printf("openbios: no disc in the drive\n");
        return;
    }
    why = k_iso_find(k_cd_read_one, 0, k_cd_sector, "cdrom:SYSTEM.CNF;1", &lba, &size);
    if (why) {
        /* Without a SYSTEM.CNF the zeroed fields select the default stack and table sizes below. */
        k_memset(&cnf, 0, sizeof cnf);
        k_strcpy(cnf.boot, "cdrom:PSX.EXE;1");
    } else {
        /* Just one sector is read, so the parser must not be given a length beyond it. */
        if (size > 2047) size = 2047;
        if (!k_cd_read_sectors(lba, 1, k_cd_sector)) {
            k_printf("openbios: SYSTEM.CNF unreadable\n");
            return;
        }
        why = k_parse_system_cnf((const char*)k_cd_sector, size, &cnf);
        if (why) {
            k_printf("openbios: bad SYSTEM.CNF: %s\n", why);
            return;
        }
    }
    /* Zero means no stack was given. The end of RAM itself is accepted, as in 0x80200000, because
       a stack grows down from there. */
    if (cnf.stack &&
        (cnf.stack & 3 || (cnf.stack & 0x1FFFFFFFu) > EXE_RAM_SIZE || (cnf.stack & 0x1FFFFFFFu) < EXE_KERNEL_END)) {
        k_printf("openbios: bad SYSTEM.CNF: STACK outside RAM\n");
        return;
    }
    /* Done before the load, so the tables have the sizes the disc asks for when its program
       starts. */
    k_init_tables(cnf.tcbs ? cnf.tcbs : DEFAULT_TCBS, cnf.events ? cnf.events : DEFAULT_EVCBS);
    if (!k_load(cnf.boot, &info)) return;
    info.s_addr = cnf.stack ? cnf.stack : DEFAULT_STACK;
    /* With size 0, k_exec uses s_addr itself as the stack pointer. */
    info.s_size = 0;
    k_exec(&info, 0, 0);
}
