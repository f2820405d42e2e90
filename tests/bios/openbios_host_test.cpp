// OpenBIOS's machine-independent parts compiled for the host and checked against the host
// C library, genisoimage images and hand-worked numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exe_header.h"
#include "heap.h"
#include "iso9660.h"
#include "kformat.h"
#include "klibc.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// ---- printf --------------------------------------------------------------------------

#define EXPECT_FORMAT_LIKE_HOST(...)                                  \
    do {                                                              \
        char host[128], ours[128];                                    \
        const int nh = std::snprintf(host, sizeof host, __VA_ARGS__); \
        const int no = k_snformat(ours, sizeof ours, __VA_ARGS__);    \
        EXPECT_STREQ(ours, host) << "format " << #__VA_ARGS__;        \
        EXPECT_EQ(no, nh) << "count for " << #__VA_ARGS__;            \
    } while (0)

// The macro gives both formatters the same arguments and compares the text and the returned count,
// so a conversion that prints correctly but miscounts still fails.
TEST(OpenBiosFormat, ConversionsMatchTheHostLibrary) {
    EXPECT_FORMAT_LIKE_HOST("%d %s %08X\n", -42, "abc", 0xBEEFu);
    EXPECT_FORMAT_LIKE_HOST("[%5d|%-5d|%05d]", 42, 42, -42);
    EXPECT_FORMAT_LIKE_HOST("[%+d|% d|%+d]", 7, 7, -7);
    // The last value is zero: the # flag adds no 0x prefix to it, so the field is a plain 0 while
    // 255 gives 0xff and 0XFF.
    EXPECT_FORMAT_LIKE_HOST("[%x|%X|%#x|%#X|%#x]", 0xbeefu, 0xbeefu, 255u, 255u, 0u);
    EXPECT_FORMAT_LIKE_HOST("[%o|%#o|%#o]", 8u, 8u, 0u);
    // 0x80000000 as an int is the lowest value, whose magnitude does not fit an int. The formatter
    // has to produce -2147483648 without relying on a signed negation.
    EXPECT_FORMAT_LIKE_HOST("[%u|%d|%d]", 4000000000u, (int)0x80000000u, 0);
    // Precision sets the least number of digits: %10.4d of 17 is six blanks and 0017. Zero with
    // precision 0 has no digits at all, so %.0d prints nothing and %5.0d prints five blanks.
    EXPECT_FORMAT_LIKE_HOST("[%.3d|%10.4d|%-10.4d|%.0d|%5.0d]", 7, 17, -17, 0, 0);
    // For strings precision is an upper limit and is applied before the width: %7.3s of abcdef
    // gives four blanks and abc.
    EXPECT_FORMAT_LIKE_HOST("[%s|%5s|%-5s|%.2s|%7.3s]", "abc", "ab", "ab", "abcdef", "abcdef");
    EXPECT_FORMAT_LIKE_HOST("[%c|%3c|%-3c]", 'x', 'y', 'z');
    // A star takes its width or precision from the argument list ahead of the value, so this uses
    // up six arguments and gives [%|   42|1   |009].
    EXPECT_FORMAT_LIKE_HOST("[%%|%*d|%-*d|%.*d]", 5, 42, 4, 1, 3, 9);
    // The h modifier cuts the argument to 16 bits before printing: 70000 - 65536 = 4464, and
    // 0x12345 becomes 2345.
    EXPECT_FORMAT_LIKE_HOST("[%hd|%hu|%hx]", 70000, 70000u, 0x12345u);
    EXPECT_FORMAT_LIKE_HOST("no conversions at all");
}

// The return value is the length of the full text, not of what was stored. Four bytes hold three
// characters and the terminator, so 123456 leaves 123 but returns 6.
TEST(OpenBiosFormat, TruncatesButCountsEverything) {
    char buf[4];
    EXPECT_EQ(k_snformat(buf, sizeof buf, "%d", 123456), 6);
    EXPECT_STREQ(buf, "123");
    // A null string argument prints as (null), which is six characters, and is truncated by the
    // same rule.
    EXPECT_EQ(k_snformat(buf, sizeof buf, "%s", static_cast<const char*>(nullptr)), 6);
    EXPECT_STREQ(buf, "(nu");
}

// ---- heap ----------------------------------------------------------------------------

class OpenBiosHeap : public ::testing::Test {
  protected:
    // Aligned to 8 because the tests expect payloads at exact multiples of 8 from the start. The
    // heap is given only the first 1024 bytes; the last 8 stay outside it.
    alignas(8) unsigned char region[1024 + 8];
    void SetUp() override {
        // The memory starts as 0xCC, so a result that depends on fresh memory being zero shows up.
        std::memset(region, 0xCC, sizeof region);
        k_init_heap(region, 1024);
    }
};

TEST_F(OpenBiosHeap, BlocksFollowEachOtherWithAnEightByteHeader) {
    char* a = static_cast<char*>(k_malloc(100));
    char* b = static_cast<char*>(k_malloc(1));
    char* c = static_cast<char*>(k_malloc(8));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a, reinterpret_cast<char*>(region) + 8);
    EXPECT_EQ(b - a, 112); // 100 -> 104, + header
    EXPECT_EQ(c - b, 16);  // 1 -> 8, + header
    // Each block is written to its full requested size, then the earlier ones are read back: a
    // block that overlapped the next would lose its last byte here.
    std::memset(a, 1, 100);
    std::memset(b, 2, 1);
    std::memset(c, 3, 8);
    EXPECT_EQ(a[99], 1);
    EXPECT_EQ(b[0], 2);
}

TEST_F(OpenBiosHeap, FreedNeighboursJoinAgain) {
    // One free block spans the heap, less its own header: 1016 bytes. The same figure is expected
    // again once everything has been freed.
    const size_t whole = k_heap_largest_free();
    EXPECT_EQ(whole, 1024u - 8u);
    std::vector<void*> blocks;
    while (void* p = k_malloc(40)) blocks.push_back(p);
    // Each request of 40 bytes takes 48 with its header, so 21 fit.
    EXPECT_EQ(blocks.size(), 1024u / 48u);
    // 1024 - 21 * 48 = 16 bytes left: one header and 8 bytes.
    void* last = k_malloc(1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(k_malloc(1), nullptr);
    // The block at the very end of the heap is freed fourth, between lower neighbours. Block 20,
    // freed last, then has free memory on both sides, so joining has to work in both directions
    // and not only in address order.
    blocks.insert(blocks.begin() + 3, last);
    for (void* p : blocks) k_free(p);
    EXPECT_EQ(k_heap_largest_free(), whole);
    // Takes the whole heap as one block, which shows that the reported size can really be
    // allocated.
    EXPECT_NE(k_malloc(whole), nullptr);
}

TEST_F(OpenBiosHeap, ReallocKeepsContentsAndBadPointersAreIgnored) {
    char* a = static_cast<char*>(k_malloc(16));
    std::memcpy(a, "0123456789abcdef", 16);
    // Sits directly behind a, so a cannot grow where it is and the next call has to move it and
    // copy its 16 bytes.
    char* blocker = static_cast<char*>(k_malloc(16));
    char* grown = static_cast<char*>(k_realloc(a, 200));
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, a);
    EXPECT_EQ(std::memcmp(grown, "0123456789abcdef", 16), 0);
    EXPECT_EQ(k_realloc(grown, 8), grown) << "shrinking stays in place";
    k_free(nullptr);
    // A pointer into the middle of a live block must change nothing. The same pointer given to
    // k_realloc below yields null instead of a block.
    k_free(blocker + 4);   // not a block start
    k_free(region + 2000); // outside the heap
    EXPECT_EQ(k_realloc(blocker + 4, 8), nullptr);
    EXPECT_EQ(k_malloc(0x7FFFFFFFu), nullptr);
    // The product is 2^32, which is 0 in 32 bits; an unchecked multiplication would ask for
    // nothing and hand back a block far too small.
    EXPECT_EQ(k_calloc(0x10000, 0x10000), nullptr) << "n * size overflows";
    // SetUp filled the region with 0xCC and earlier blocks wrote to it, so the zeros must come
    // from k_calloc itself.
    char* z = static_cast<char*>(k_calloc(4, 8));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(z[i], 0);
}

// Eight bytes hold a header but no payload. A null region gives no heap whatever size is claimed.
// k_malloc takes no heap argument, so each setup call must also replace the heap left by the one
// before.
TEST(OpenBiosHeapSetup, TooSmallOrMissingRegionsGiveNoHeap) {
    unsigned char tiny[8];
    k_init_heap(tiny, sizeof tiny);
    EXPECT_EQ(k_malloc(1), nullptr);
    k_init_heap(nullptr, 4096);
    EXPECT_EQ(k_malloc(1), nullptr);
}

// ---- string library ------------------------------------------------------------------

int sign(int v) { return (v > 0) - (v < 0); }

TEST(OpenBiosString, AgreesWithTheHostLibrary) {
    // The pair with \xff tells signed from unsigned comparison: as unsigned char 0xFF is above
    // 'a', as a signed char it would be below. ab against abc differs in full but is equal over
    // the first two characters.
    const char* pairs[][2] = {{"abc", "abd"}, {"abc", "abc"}, {"ab", "abc"}, {"\xff", "a"}, {"", ""}};
    for (auto& p : pairs) {
        // C fixes only the sign of the result, so the magnitudes are reduced to -1, 0 or 1 before
        // they are compared.
        EXPECT_EQ(sign(k_strcmp(p[0], p[1])), sign(std::strcmp(p[0], p[1]))) << p[0] << " " << p[1];
        EXPECT_EQ(sign(k_strncmp(p[0], p[1], 2)), sign(std::strncmp(p[0], p[1], 2)));
    }
    const char* s = "path/to/file.ext";
    // Both libraries search the same string, so the pointers themselves can be compared and not
    // only the characters they point at.
    EXPECT_EQ(k_strchr(s, '/'), std::strchr(s, '/'));
    EXPECT_EQ(k_strrchr(s, '/'), std::strrchr(s, '/'));
    // The terminator counts as part of the string: searching for 0 gives a pointer to the end, not
    // null.
    EXPECT_EQ(k_strchr(s, 0), std::strchr(s, 0));
    EXPECT_EQ(k_strstr(s, "file"), std::strstr(s, "file"));
    EXPECT_EQ(k_strstr(s, "nope"), nullptr);
    EXPECT_EQ(k_strpbrk(s, "._"), std::strpbrk(s, "._"));
    EXPECT_EQ(k_strspn(s, "aphtt"), std::strspn(s, "aphtt"));
    EXPECT_EQ(k_strcspn(s, "."), std::strcspn(s, "."));
    // Base 0 picks the base from the prefix: 077 is 63 there, 77 in base 10 and 119 in base 16. z
    // has no digits in these bases, so the value is 0 and the end pointer stays at the start.
    const char* nums[] = {"0x1F", "-17", "  42abc", "077", "z", "+9", "0"};
    for (const char* n : nums) {
        char *eo, *eh;
        for (int base : {0, 10, 16}) {
            EXPECT_EQ(k_strtol(n, &eo, base), std::strtol(n, &eh, base)) << n << " base " << base;
            EXPECT_EQ(eo, eh) << n << " base " << base;
        }
    }
    char buf[32] = "0123456789";
    // The ranges overlap with the destination above the source. Copying upwards byte by byte would
    // read bytes already overwritten and give 0101010101.
    k_memmove(buf + 2, buf, 8);
    EXPECT_STREQ(buf, "0101234567");
    // A writable array, because k_strtok puts terminators into it. Calls with null go on from the
    // stored position, and a run of separators counts as one, so no empty parts appear.
    char tok[] = " a,b,,c ";
    std::vector<std::string> parts;
    for (char* t = k_strtok(tok, ", "); t; t = k_strtok(nullptr, ", ")) parts.push_back(t);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c"}));
}

// ---- SYSTEM.CNF ----------------------------------------------------------------------

struct CnfCase {
    const char* text;
    const char* error; // null: parses
    const char* boot;
    // Values are hexadecimal, so EVENT = 10 is expected as 16 and EVENT = 1000 means 4096, which
    // is out of range. A key that is absent leaves 0.
    uint32_t tcbs, events, stack;
    uint32_t len = 0; // 0: up to the terminator
};

TEST(OpenBiosSystemCnf, ParsesWhatDiscsCarry) {
    // The path is 209 characters long and has to be refused, not cut short. The table keeps only a
    // pointer into this string, so it must outlive the loop.
    const std::string long_boot = "BOOT = cdrom:\\" + std::string(200, 'A') + ";1\n";
    const CnfCase cases[] = {
        {"BOOT = cdrom:\\SLUS_000.01;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n", nullptr,
         "cdrom:\\SLUS_000.01;1", 4, 16, 0x801FFFF0},
        {"BOOT=cdrom:PSX.EXE;1", nullptr, "cdrom:PSX.EXE;1", 0, 0, 0},
        {"  BOOT   =   cdrom:\\A.EXE;1   \n", nullptr, "cdrom:\\A.EXE;1", 0, 0, 0},
        {"BOOTX = no\nBOOT = yes\n", nullptr, "yes", 0, 0, 0},
        {"BOOT = a\n\0BOOT = b\n", nullptr, "a", 0, 0, 0, 20},
        {"TCB = 4\n", "no BOOT line", nullptr, 0, 0, 0},
        {"BOOT =\n", "bad BOOT line", nullptr, 0, 0, 0},
        {"BOOT = x\nTCB = zz\n", "bad number", nullptr, 0, 0, 0},
        {"BOOT = x\nSTACK\n", "bad number", nullptr, 0, 0, 0},
        {"BOOT = x\nEVENT = 1000\n", "table sizes out of range", nullptr, 0, 0, 0},
        {long_boot.c_str(), "bad BOOT line", nullptr, 0, 0, 0},
    };
    for (const CnfCase& c : cases) {
        SystemCnf cnf;
        // The case with an embedded NUL needs its explicit 20, as strlen would stop at 9 and hide
        // the second BOOT line from the parser. The expected answer is still the first line's
        // value.
        const uint32_t len = c.len ? c.len : (uint32_t)std::strlen(c.text);
        // Null means success; otherwise the returned text is the reason, and cnf is not looked at.
        const char* why = k_parse_system_cnf(c.text, len, &cnf);
        if (c.error) {
            EXPECT_STREQ(why, c.error) << c.text;
            continue;
        }
        ASSERT_EQ(why, nullptr) << c.text << ": " << why;
        EXPECT_STREQ(cnf.boot, c.boot);
        EXPECT_EQ(cnf.tcbs, c.tcbs);
        EXPECT_EQ(cnf.events, c.events);
        EXPECT_EQ(cnf.stack, c.stack);
    }
}

// ---- ISO 9660 ------------------------------------------------------------------------

struct IsoFile {
    std::vector<uint8_t> bytes;
    // Set by a test to make each read fail, as with a disc that cannot be read.
    bool fail = false;
};

// The read callback handed to k_iso_find, with the IsoFile as its context: returns 1 with 2048
// bytes in sector, or 0 with sector untouched. A sector that lies only partly within the image
// counts as a failed read.
int read_iso(void* ctx, uint32_t lba, unsigned char* sector) {
    auto* f = static_cast<IsoFile*>(ctx);
    if (f->fail || (uint64_t)(lba + 1) * 2048 > f->bytes.size()) return 0;
    std::memcpy(sector, f->bytes.data() + (size_t)lba * 2048, 2048);
    return 1;
}

class OpenBiosIso : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto root = tmp / "root";
        std::filesystem::create_directories(root / "DIR");
        write(root / "SYSTEM.CNF", "BOOT = cdrom:\\PSX.EXE;1\n");
        // 5000 bytes are two full sectors and 904 bytes of a third, so the size found must be the
        // exact byte count and not a whole number of sectors.
        exe.assign(5000, 0);
        for (size_t i = 0; i < exe.size(); ++i) exe[i] = (char)(i * 7);
        write(root / "PSX.EXE", exe);
        write(root / "DIR" / "SUB.BIN", "nested");
        const auto iso = tmp / "disc.iso";
        const vdz_test::ChildResult r =
            vdz_test::run_child({"genisoimage", "-quiet", "-o", iso.string(), root.string()});
        // A fatal failure in SetUp keeps the test body from running, so no test works on an empty
        // disc when the image could not be made.
        ASSERT_EQ(r.exit_status, 0) << r.err;
        std::ifstream in(iso, std::ios::binary);
        disc.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The temporary stream is closed at the end of the statement, so the data is in the file
    // before genisoimage reads it.
    static void write(const std::filesystem::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
    // Reads the extent straight from the image, past the callback, so it checks the position and
    // size independently. Both must come from a successful find.
    std::string contents(uint32_t lba, uint32_t size) {
        return std::string(reinterpret_cast<const char*>(disc.bytes.data()) + (size_t)lba * 2048, size);
    }

    vdz_test::TempDir tmp;
    std::string exe;
    IsoFile disc;
    // Working buffer lent to k_iso_find. It must hold one full sector, since read_iso copies 2048
    // bytes into it.
    unsigned char sector[2048];
};

// The device prefix and the ;1 may be left out, case is ignored and both slashes separate, but
// another version such as ;2 does not match. A bare cdrom: names the root directory, and a file
// used as a directory is simply not found.
TEST_F(OpenBiosIso, FindsFilesByTheNamesDiscsUse) {
    struct Case {
        const char* path;
        const char* error;
        std::string want;
    } cases[] = {
        {"cdrom:SYSTEM.CNF;1", nullptr, "BOOT = cdrom:\\PSX.EXE;1\n"},
        {"cdrom:\\PSX.EXE;1", nullptr, exe},
        {"cdrom:psx.exe", nullptr, exe},
        {"\\DIR\\SUB.BIN;1", nullptr, "nested"},
        {"cdrom:/dir/sub.bin", nullptr, "nested"},
        {"cdrom:NOPE.EXE;1", "file not found", ""},
        {"cdrom:PSX.EXE;2", "file not found", ""},
        {"cdrom:DIR", "path names a directory", ""},
        {"cdrom:PSX.EXE\\X", "file not found", ""},
        {"cdrom:", "path names a directory", ""},
    };
    for (const Case& c : cases) {
        uint32_t lba = 0, size = 0;
        const char* why = k_iso_find(read_iso, &disc, sector, c.path, &lba, &size);
        if (c.error) {
            EXPECT_STREQ(why, c.error) << c.path;
            continue;
        }
        ASSERT_EQ(why, nullptr) << c.path << ": " << why;
        EXPECT_EQ(contents(lba, size), c.want) << c.path;
    }
}

TEST_F(OpenBiosIso, UnreadableOrForeignDiscsAreReported) {
    uint32_t lba, size;
    disc.fail = true;
    EXPECT_STREQ(k_iso_find(read_iso, &disc, sector, "cdrom:PSX.EXE;1", &lba, &size), "disc unreadable");
    disc.fail = false;
    // Sector 16 holds the primary volume descriptor. With it zeroed the read succeeds but the
    // identifier is gone, which must be told apart from a read error.
    std::memset(disc.bytes.data() + 16 * 2048, 0, 2048);
    EXPECT_STREQ(k_iso_find(read_iso, &disc, sector, "cdrom:PSX.EXE;1", &lba, &size), "not an ISO 9660 disc");
}

// ---- PS-X EXE headers ----------------------------------------------------------------

struct HeaderCase {
    const char* what;
    // Written as given into the header words; the addresses may use any segment.
    uint32_t pc, load, size, bss, bss_size;
    const char* error;
};

// RAM ends at 0x80200000: loading 0x800 bytes at 0x801FF800 ends exactly there and passes, 0x804
// goes over. The entry must lie before load + size, so 0x80010800 is already outside an image of
// 0x800 bytes at 0x80010000. A BSS address of 0 is accepted while its size is 0.
TEST(OpenBiosExeHeader, ChecksEveryAddressBeforeUse) {
    const HeaderCase cases[] = {
        {"ordinary", 0x80010000, 0x80010000, 0x800, 0x80010800, 0x100, nullptr},
        {"KUSEG and KSEG1", 0x00010010, 0xA0010000, 0x800, 0, 0, nullptr},
        {"last byte of RAM", 0x801FF800, 0x801FF800, 0x800, 0, 0, nullptr},
        {"past RAM", 0x801FF800, 0x801FF800, 0x804, 0, 0, "load range outside RAM"},
        {"over the kernel", 0x80008000, 0x80008000, 0x800, 0, 0, "load range outside RAM"},
        {"KSEG2", 0xC0010000, 0xC0010000, 0x800, 0, 0, "load range outside RAM"},
        {"misaligned load", 0x80010004, 0x80010002, 0x800, 0, 0, "load range outside RAM"},
        {"empty", 0x80010000, 0x80010000, 0, 0, 0, "empty image"},
        {"entry misaligned", 0x80010002, 0x80010000, 0x800, 0, 0, "entry outside RAM"},
        {"entry in the kernel", 0x80000100, 0x80010000, 0x800, 0, 0, "entry outside RAM"},
        {"entry past the image", 0x80010800, 0x80010000, 0x800, 0, 0, "entry outside the image"},
        {"entry before the image", 0x80010000, 0x80010800, 0x800, 0, 0, "entry outside the image"},
        {"BSS past RAM", 0x80010000, 0x80010000, 0x800, 0x801FFF00, 0x200, "BSS outside RAM"},
        {"BSS in the kernel", 0x80010000, 0x80010000, 0x800, 0x80000000, 0x10, "BSS outside RAM"},
    };
    for (const HeaderCase& c : cases) {
        unsigned char h[2048] = {};
        std::memcpy(h, "PS-X EXE", 8);
        // Pairs of byte offset and value. Words not listed stay zero from the initialiser.
        const uint32_t words[][2] = {{0x10, c.pc}, {0x18, c.load}, {0x1C, c.size}, {0x28, c.bss}, {0x2C, c.bss_size}};
        // Stores each word low byte first whatever the host's byte order: 0x80010000 becomes 00 00
        // 01 80.
        for (auto [off, v] : words)
            for (int i = 0; i < 4; ++i) h[off + i] = (unsigned char)(v >> (8 * i));
        // EXPECT_STREQ treats two null pointers as equal, so the accepted cases need no branch of
        // their own.
        EXPECT_STREQ(k_exe_check(h), c.error) << c.what;
    }
    // Only the last letter of the magic differs. The size word is 0 as well, yet the expected
    // answer is not the empty image, so the magic has to be checked first.
    unsigned char h[2048] = {};
    std::memcpy(h, "PS-X EXF", 8);
    EXPECT_STREQ(k_exe_check(h), "bad magic");
}

} // namespace
