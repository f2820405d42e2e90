/* The title's GTE work: the camera matrix, three vertices projected at once (RTPT), and a
 * face's facing (NCLIP) and ordering-table depth (AVSZ3). */
    .set noreorder
    .set noat
    .text

/* gte_set_camera(const int16_t rot[9], const int32_t trans[3], ofx, ofy, h) */
    .globl gte_set_camera
gte_set_camera:
    lhu   $t0, 0($a0)
    lhu   $t1, 2($a0)
    nop                        /* load delay */
    sll   $t1, $t1, 16
    or    $t0, $t0, $t1
    ctc2  $t0, $0
    lhu   $t0, 4($a0)
    lhu   $t1, 6($a0)
    nop                        /* load delay */
    sll   $t1, $t1, 16
    or    $t0, $t0, $t1
    ctc2  $t0, $1
    lhu   $t0, 8($a0)
    lhu   $t1, 10($a0)
    nop                        /* load delay */
    sll   $t1, $t1, 16
    or    $t0, $t0, $t1
    ctc2  $t0, $2
    lhu   $t0, 12($a0)
    lhu   $t1, 14($a0)
    nop                        /* load delay */
    sll   $t1, $t1, 16
    or    $t0, $t0, $t1
    ctc2  $t0, $3
    lh    $t0, 16($a0)
    nop
    ctc2  $t0, $4
    lw    $t0, 0($a1)
    nop
    ctc2  $t0, $5
    lw    $t0, 4($a1)
    nop
    ctc2  $t0, $6
    lw    $t0, 8($a1)
    nop
    ctc2  $t0, $7
    sll   $a2, $a2, 16
    ctc2  $a2, $24
    sll   $a3, $a3, 16
    ctc2  $a3, $25
    lw    $t0, 16($sp)
    nop
    ctc2  $t0, $26
    li    $t0, 21              /* ZSF3: a third of the depth sum, over 64 */
    ctc2  $t0, $29
    jr    $ra
    nop

/* gte_project3(const int16_t* v, uint32_t sxy[3], int32_t sz[3]): v holds three vertices of
 * x, y, z, pad. */
    .globl gte_project3
gte_project3:
    lw    $t0, 0($a0)
    lw    $t1, 4($a0)
    mtc2  $t0, $0
    mtc2  $t1, $1
    lw    $t0, 8($a0)
    lw    $t1, 12($a0)
    mtc2  $t0, $2
    mtc2  $t1, $3
    lw    $t0, 16($a0)
    lw    $t1, 20($a0)
    mtc2  $t0, $4
    mtc2  $t1, $5
    nop
    nop
    .word 0x4A280030           /* RTPT, sf = 1 */
    nop
    nop
    mfc2  $t0, $12
    mfc2  $t1, $13
    mfc2  $t2, $14
    nop
    sw    $t0, 0($a1)
    sw    $t1, 4($a1)
    sw    $t2, 8($a1)
    mfc2  $t0, $17
    mfc2  $t1, $18
    mfc2  $t2, $19
    nop
    sw    $t0, 0($a2)
    sw    $t1, 4($a2)
    jr    $ra
    sw    $t2, 8($a2)

/* gte_face(uint32_t sxy0, sxy1, sxy2, const int32_t sz[3]) -> NCLIP in v0, AVSZ3 in *sz... 
 * returns NCLIP's MAC0; the depth goes to the word after the three sz. */
    .globl gte_face
gte_face:
    mtc2  $a0, $12
    mtc2  $a1, $13
    mtc2  $a2, $14
    nop
    nop
    .word 0x4B400006           /* NCLIP */
    nop
    nop
    mfc2  $v0, $24
    lw    $t0, 0($a3)
    lw    $t1, 4($a3)
    lw    $t2, 8($a3)
    mtc2  $t0, $17
    mtc2  $t1, $18
    mtc2  $t2, $19
    nop
    nop
    .word 0x4B58002D           /* AVSZ3 */
    nop
    nop
    mfc2  $t0, $7
    nop
    jr    $ra
    sw    $t0, 12($a3)

/* Coprocessor 2 usable, the rest of SR kept. */
    .globl gte_enable
gte_enable:
    mfc0  $t0, $12
    lui   $t1, 0x4000
    or    $t0, $t0, $t1
    mtc0  $t0, $12
    jr    $ra
    nop
