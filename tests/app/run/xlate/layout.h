/* What the translation fixture holds, shared with the test that writes its table. */
#ifndef VDZ_XLATE_FIXTURE_LAYOUT_H
#define VDZ_XLATE_FIXTURE_LAYOUT_H

/* "あい" */
#define XLF_TEXT 0x82, 0xA0, 0x82, 0xA2
/* A 12-byte label: "うえおか" and two full-width spaces. */
#define XLF_LABEL_ADDR 0x80100000u
#define XLF_LABEL_WIDTH 12
#define XLF_LABEL 0x82, 0xA4, 0x82, 0xA6, 0x82, 0xA8, 0x82, 0xA9, 0x81, 0x40, 0x81, 0x40
/* A 4 x 2 image at (512, 256). */
#define XLF_IMAGE_X 512u
#define XLF_IMAGE_Y 256u
#define XLF_IMAGE_W 4u
#define XLF_IMAGE_H 2u
#define XLF_IMAGE 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x0888

#endif
