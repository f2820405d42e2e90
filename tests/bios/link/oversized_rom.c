/* 600,000 bytes in the ROM-resident part: more than the 512 KB the ROM holds. */
__attribute__((section(".text.reset"), used)) const char openbios_oversized_blob[600000] = {1};
