/* The console's file error codes, as _get_errno (B0 54) and _get_error (B0 55) report them. */
#ifndef OPENBIOS_KERRNO_H
#define OPENBIOS_KERRNO_H

#define K_ENOERR 0
#define K_ENOENT 2   /* no such file */
#define K_EIO 5      /* the card or the drive failed mid-way */
#define K_ENXIO 6    /* no card in the slot */
#define K_EBADF 9    /* not an open file, or not open for that */
#define K_EFAULT 14  /* a buffer outside RAM */
#define K_EEXIST 17  /* the file is there already */
#define K_ENODEV 19  /* no such device */
#define K_EINVAL 22  /* bad argument: name, length, offset, read past the end */
#define K_EMFILE 24  /* every file control block is in use */
#define K_ENOSPC 28  /* the card has no room, or a write runs past the file */
#define K_EROFS 30   /* the disc cannot be written */
#define K_EFORMAT 31 /* the card is not formatted */

#endif
