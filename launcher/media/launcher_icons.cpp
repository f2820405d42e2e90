// Icon files for a game. The PNG is written with stored deflate blocks: an icon is small
// and another program only has to open it. Both files go through icon_save, so a failed
// write never leaves a cut icon where the desktop looks for one.
#include "launcher/media/launcher_icons.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/file_replace.h"
#include "launcher/media/launcher_hashes.h"

namespace {

// Turns RGBA pictures into square icon files and finds a game's own icon on a memory card image.
// launcher_icon_square does the scaling for both writers, which build the complete ICO or PNG in
// memory and pass it to icon_save, where a part file is written and then renamed over the target.
// The card reader matches directory entries against a list of game codes, both reduced to capitals
// and digits, and decodes the save's first icon frame to the same RGBA layout the writers take.
// Nothing is kept between calls.
constexpr int kIcoSizes[4] = {16, 32, 48, 256};
constexpr size_t kIcoHeaderBytes = 6;
constexpr size_t kIcoEntryBytes = 16;
constexpr size_t kBitmapHeaderBytes = 40;
// A stored deflate block gives its length in 16 bits, so longer data has to be split.
constexpr size_t kStoredBlockMax = 65535;
// A card is 16 blocks of 8192 bytes. Block 0 holds the directory in frames of 128 bytes, where
// frame n describes block n.
constexpr size_t kCardBytes = 131072;
constexpr size_t kCardFrameBytes = 128;
constexpr size_t kCardBlockBytes = 8192;
constexpr size_t kIconPixels = 16 * 16;

// Writes the low byte first, as ICO and its bitmaps need, one byte at a time so that neither
// alignment nor the host's byte order matters. Bits above the low 16 are dropped.
void put16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}
// High byte first, the order of PNG lengths, sizes and CRCs and of the zlib checksum.
void put32_big(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

uint8_t channel(double v) {
    // Halves round up, so 127.5 gives 128. The clamp comes before the cast because converting an
    // out-of-range double to a byte is undefined.
    const double r = std::floor(v + 0.5);
    return (uint8_t)std::clamp(r, 0.0, 255.0);
}

// Weighted sums of one target pixel: colours count by their alpha, so a transparent
// neighbour's colour never bleeds into an edge.
struct Blend {
    double weight = 0, alpha = 0, colour[3] = {0, 0, 0};
    void add(const uint8_t* px, double w) {
        const double a = w * px[3];
        weight += w;
        alpha += a;
        for (int c = 0; c < 3; ++c) colour[c] += a * px[c];
    }
    void store(uint8_t* out, double alpha_divisor) const {
        if (weight <= 0 || alpha <= 0) return; // transparent black, as cleared
        // Colour is divided by the summed alpha, not by the weight. Opaque red and fully
        // transparent blue at weight 0.5 each sum to alpha 127.5, which gives pure red with alpha
        // 128 and no trace of blue.
        for (int c = 0; c < 3; ++c) out[c] = channel(colour[c] / alpha);
        out[3] = channel(alpha / alpha_divisor);
    }
};

// The source cells [i * n / m, (i + 1) * n / m) covers, with how much of each.
struct Span {
    int first = 0;
    std::vector<double> weights;
};
// Five cells onto two targets: target 0 covers 0 to 2.5 with weights 1, 1 and 0.5 from cell 0, and
// target 1 covers 2.5 to 5 with 0.5, 1 and 1 from cell 2. The shared cell is split between them.
std::vector<Span> area_spans(int source, int target) {
    std::vector<Span> spans((size_t)target);
    for (int i = 0; i < target; ++i) {
        const double lo = (double)i * source / target;
        const double hi = (double)(i + 1) * source / target;
        Span& s = spans[(size_t)i];
        s.first = (int)std::floor(lo);
        // The test against source keeps a rounding error in hi from reaching a cell past the end.
        for (int c = s.first; c < source && c < hi; ++c) {
            const double w = std::min(hi, (double)c + 1) - std::max(lo, (double)c);
            s.weights.push_back(w > 0 ? w : 0);
        }
    }
    return spans;
}

// The two source cells a bilinear sample at target i falls between, and the second's share.
struct Tap {
    int a = 0, b = 0;
    double f = 0;
};
Tap bilinear_tap(int i, int source, int target) {
    // Pixel centres are lined up, not corners. From 2 cells to 4, the samples fall at -0.25, 0.25,
    // 0.75 and 1.25; the clamp pulls the outer two to 0 and 1, so edges repeat the border cell.
    double x = ((double)i + 0.5) * source / target - 0.5;
    x = std::clamp(x, 0.0, (double)(source - 1));
    Tap t;
    t.a = (int)std::floor(x);
    t.b = std::min(t.a + 1, source - 1);
    t.f = x - t.a;
    return t;
}

const char* kNoCode = "";

} // namespace

extern "C" {

void launcher_icon_square(const uint8_t* rgba, int width, int height, int size, int nearest, uint8_t* out) {
    if (!out || size <= 0) return;
    // Cleared before the picture is checked, so a null or empty picture still gives a fully
    // transparent icon. The borders beside a picture that is not square, and pixels Blend leaves
    // unwritten, rely on this too.
    std::memset(out, 0, (size_t)size * size * 4);
    if (!rgba || width <= 0 || height <= 0) return;
    const int64_t w = width, h = height, s = size;
    int64_t fw = s, fh = s;
    // The longer side fills the square and the shorter one is scaled with rounding, but to at
    // least one pixel so that a thin strip does not vanish. 256 by 128 at size 48 becomes 48 by
    // 24, placed from row 12.
    if (w >= h)
        fh = std::max<int64_t>(1, (2 * h * s + w) / (2 * w));
    else
        fw = std::max<int64_t>(1, (2 * w * s + h) / (2 * h));
    const int64_t x0 = (s - fw) / 2, y0 = (s - fh) / 2;
    const auto src = [&](int64_t x, int64_t y) { return rgba + ((size_t)y * (size_t)w + (size_t)x) * 4; };
    const auto dst = [&](int64_t x, int64_t y) { return out + ((size_t)(y0 + y) * (size_t)s + (size_t)(x0 + x)) * 4; };

    if (nearest) {
        for (int64_t y = 0; y < fh; ++y) {
            // Takes the source row under the middle of the target row, in whole numbers. From 16
            // rows to 48, target rows 0 to 2 read row 0 and row 3 reads row 1; the result stays
            // below h.
            const int64_t sy = h * (2 * y + 1) / (2 * fh);
            for (int64_t x = 0; x < fw; ++x) std::memcpy(dst(x, y), src(w * (2 * x + 1) / (2 * fw), sy), 4);
        }
        return;
    }
    // Shrinking averages every source pixel under a target pixel, as four samples would miss some
    // of them. Growing, or keeping the size, goes to the bilinear part below.
    if (fw < w || fh < h) {
        const std::vector<Span> xs = area_spans(width, (int)fw), ys = area_spans(height, (int)fh);
        for (int64_t y = 0; y < fh; ++y) {
            const Span& sy = ys[(size_t)y];
            for (int64_t x = 0; x < fw; ++x) {
                const Span& sx = xs[(size_t)x];
                Blend b;
                for (size_t j = 0; j < sy.weights.size(); ++j)
                    for (size_t i = 0; i < sx.weights.size(); ++i)
                        b.add(src(sx.first + (int64_t)i, sy.first + (int64_t)j), sx.weights[i] * sy.weights[j]);
                b.store(dst(x, y), b.weight);
            }
        }
        return;
    }
    for (int64_t y = 0; y < fh; ++y) {
        const Tap ty = bilinear_tap((int)y, height, (int)fh);
        for (int64_t x = 0; x < fw; ++x) {
            const Tap tx = bilinear_tap((int)x, width, (int)fw);
            Blend b;
            // The four shares add up to 1. At a border both taps name the same cell, which is then
            // added twice with its share split.
            b.add(src(tx.a, ty.a), (1 - tx.f) * (1 - ty.f));
            b.add(src(tx.b, ty.a), tx.f * (1 - ty.f));
            b.add(src(tx.a, ty.b), (1 - tx.f) * ty.f);
            b.add(src(tx.b, ty.b), tx.f * ty.f);
            b.store(dst(x, y), b.weight);
        }
    }
}

int launcher_icon_write_ico(const char* path, const uint8_t* rgba, int width, int height, int nearest) {
    if (!path || !*path) return 0;
    // LAUNCHER_ICON_ICO_BYTES has to match the layout: 70 bytes of header and entries, then images
    // of 1128, 4264, 9640 and 270376 bytes, 285478 together. The images are written straight into
    // this buffer, so a change to kIcoSizes needs the constant changed with it.
    std::vector<uint8_t> file(LAUNCHER_ICON_ICO_BYTES, 0);
    std::vector<uint8_t> work((size_t)256 * 256 * 4);
    put16(&file[2], 1); // icon
    put16(&file[4], 4);
    size_t offset = kIcoHeaderBytes + 4 * kIcoEntryBytes;
    for (int n = 0; n < 4; ++n) {
        const int s = kIcoSizes[n];
        // Mask rows hold one bit per pixel and are padded to 4 bytes: 48 pixels need two words, so
        // 8 bytes.
        const size_t row_mask = 4 * (size_t)((s + 31) / 32);
        const size_t pixel_bytes = (size_t)s * s * 4, mask_bytes = (size_t)s * row_mask;
        const size_t image_bytes = kBitmapHeaderBytes + pixel_bytes + mask_bytes;
        launcher_icon_square(rgba, width, height, s, nearest, work.data());

        uint8_t* entry = &file[kIcoHeaderBytes + (size_t)n * kIcoEntryBytes];
        // The size field is a single byte, and the format writes 256 as 0.
        entry[0] = entry[1] = (uint8_t)(s == 256 ? 0 : s);
        put16(entry + 4, 1);
        put16(entry + 6, 32);
        put32(entry + 8, (uint32_t)image_bytes);
        put32(entry + 12, (uint32_t)offset);

        uint8_t* bmp = &file[offset];
        put32(bmp, (uint32_t)kBitmapHeaderBytes);
        put32(bmp + 4, (uint32_t)s);
        put32(bmp + 8, (uint32_t)(2 * s)); // the colour rows and the mask rows
        put16(bmp + 12, 1);
        put16(bmp + 14, 32);
        put32(bmp + 20, (uint32_t)(pixel_bytes + mask_bytes));
        uint8_t* pixels = bmp + kBitmapHeaderBytes;
        uint8_t* mask = pixels + pixel_bytes;
        for (int row = 0; row < s; ++row) { // bottom row first
            const uint8_t* from = &work[(size_t)(s - 1 - row) * s * 4];
            uint8_t* to = pixels + (size_t)row * s * 4;
            for (int x = 0; x < s; ++x) {
                const uint8_t* p = from + (size_t)x * 4;
                // The bitmap stores blue first, so red and blue change places.
                to[x * 4 + 0] = p[2];
                to[x * 4 + 1] = p[1];
                to[x * 4 + 2] = p[0];
                to[x * 4 + 3] = p[3];
                // The leftmost pixel is the top bit: pixel 10 sets 0x20 in byte 1. Only fully
                // transparent pixels are masked out; partial alpha stays with the colour data.
                if (p[3] == 0) mask[(size_t)row * row_mask + (size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
            }
        }
        offset += image_bytes;
    }
    if (offset != file.size()) return 0;
    return icon_save(path, file.data(), file.size());
}

int launcher_icon_write_png(const char* path, const uint8_t* rgba, int width, int height, int size, int nearest) {
    if (!path || !*path || size < 1 || size > LAUNCHER_ICON_PNG_MAX_SIZE) return 0;
    const size_t s = (size_t)size;
    std::vector<uint8_t> pixels(s * s * 4);
    launcher_icon_square(rgba, width, height, size, nearest, pixels.data());
    const size_t stride = s * 4 + 1;
    std::vector<uint8_t> raw(s * stride, 0); // each row after its filter byte 0
    for (size_t y = 0; y < s; ++y) std::memcpy(&raw[y * stride + 1], &pixels[y * s * 4], s * 4);
    // Rounded up: at size 256 the rows take 262400 bytes, which makes four full blocks and a fifth
    // of 260. Each block adds 5 bytes of header.
    const size_t blocks = (raw.size() + kStoredBlockMax - 1) / kStoredBlockMax;
    const size_t zlib_bytes = 2 + blocks * 5 + raw.size() + 4;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> file;
    file.reserve(8 + 25 + 12 + zlib_bytes + 12);
    file.insert(file.end(), kSignature, kSignature + 8);
    // Appends a chunk; its CRC covers the type and the data.
    const auto chunk = [&file](const char* type, const uint8_t* data, size_t length) {
        uint8_t head[8];
        put32_big(head, (uint32_t)length);
        std::memcpy(head + 4, type, 4);
        file.insert(file.end(), head, head + 8);
        if (length) file.insert(file.end(), data, data + length);
        uint8_t crc[4];
        // The CRC is taken from the tail of the file, where type and data now lie next to each
        // other, and before it is appended itself. The length field stays outside it.
        put32_big(crc, ostrelui_crc32_compute(&file[file.size() - length - 4], length + 4));
        file.insert(file.end(), crc, crc + 4);
    };
    uint8_t ihdr[13] = {};
    put32_big(ihdr, (uint32_t)s);
    put32_big(ihdr + 4, (uint32_t)s);
    ihdr[8] = 8; // bits per channel
    ihdr[9] = 6; // RGBA
    chunk("IHDR", ihdr, sizeof ihdr);

    std::vector<uint8_t> z;
    z.reserve(zlib_bytes);
    z.push_back(0x78); // deflate, 32 KiB window
    z.push_back(0x01); // no preset dictionary; the pair is a multiple of 31
    for (size_t at = 0; at < raw.size(); at += kStoredBlockMax) {
        const size_t n = std::min(kStoredBlockMax, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0); // final flag, stored type 00
        z.push_back((uint8_t)n);
        z.push_back((uint8_t)(n >> 8));
        // The length is repeated with its bits inverted, as the format requires: 260 is written as
        // 04 01 FB FE.
        z.push_back((uint8_t)~n);
        z.push_back((uint8_t)(~n >> 8));
        z.insert(z.end(), raw.begin() + (ptrdiff_t)at, raw.begin() + (ptrdiff_t)(at + n));
    }
    uint8_t adler[4];
    // The checksum covers the rows before they were cut into blocks, filter bytes included. The
    // inner call with a null buffer returns Adler-32's starting value.
    put32_big(adler, (uint32_t)adler32_z(adler32_z(0, nullptr, 0), raw.data(), raw.size()));
    z.insert(z.end(), adler, adler + 4);
    chunk("IDAT", z.data(), z.size());
    chunk("IEND", nullptr, 0);
    return icon_save(path, file.data(), file.size());
}

int icon_save(const char* path, const uint8_t* data, size_t length) {
    if (!path || !*path || std::strlen(path) >= LAUNCHER_ICON_PATH_MAX || (!data && length)) return 0;
    // The part file sits next to the target, so the rename stays within one file system.
    const std::string part = std::string(path) + ".part";
    // O_TRUNC reuses a part file left by an interrupted run, and O_NOFOLLOW makes the open fail
    // when that name is a symbolic link.
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(fd, data + done, length - done);
        // A write may take fewer bytes than asked, so the loop goes on from done. An interrupted
        // call is repeated; other errors end the loop short, which the length check below catches.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    // Some file systems report a failed write only on close, so its result counts as well.
    const bool closed = close(fd) == 0;
    if (done != length || !closed) {
        unlink(part.c_str());
        return 0;
    }
    // The rename replaces the old icon in one step or not at all; a failed one removes
    // only the part file.
    return VAVAdadizV4::publish_temporary_file(part, path) ? 1 : 0;
}

// Drops everything but ASCII letters and digits, so "ab-12" and "AB 12" both become "AB12".
// Reading stops at a NUL, at length or when out is full, and out is terminated in each case.
void icon_plain_code(const char* text, size_t length, char out[LAUNCHER_ICON_CODE_MAX + 1]) {
    if (!out) return;
    size_t n = 0;
    for (size_t i = 0; text && i < length && text[i] && n < LAUNCHER_ICON_CODE_MAX; ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (c >= 'a' && c <= 'z')
            out[n++] = (char)(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out[n++] = (char)c;
    }
    out[n] = '\0';
}

int icon_code_listed(const char* plain, const char* const* codes, int code_count) {
    // An empty plain is refused here, since a listed code without letters or digits also reduces
    // to nothing and would compare equal. The caller passes plain already reduced; the list is
    // reduced here.
    if (!plain || !*plain || !codes) return 0;
    for (int i = 0; i < code_count; ++i) {
        const char* code = codes[i] ? codes[i] : kNoCode;
        char listed[LAUNCHER_ICON_CODE_MAX + 1];
        icon_plain_code(code, std::strlen(code), listed);
        if (std::strcmp(listed, plain) == 0) return 1;
    }
    return 0;
}

// Reads the first 256 bytes of block: 16 two-byte colours from 96 and 128 bytes of pixels from
// 128.
void icon_decode_frame(const uint8_t* block, uint8_t out[16 * 16 * 4]) {
    if (!out) return;
    std::memset(out, 0, kIconPixels * 4);
    if (!block) return;
    uint8_t palette[16][4] = {};
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = (uint32_t)block[96 + 2 * i] | (uint32_t)block[97 + 2 * i] << 8;
        if (c == 0) continue; // transparent; 0x8000 is black with only the mask bit set
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = (c >> (5 * k)) & 31;
            // The top bits are repeated at the bottom so that the range is filled: 31 becomes 255
            // and 16 becomes 132. The lowest five bits of the colour are red.
            palette[i][k] = (uint8_t)(v << 3 | v >> 2);
        }
        palette[i][3] = 255;
    }
    for (size_t p = 0; p < kIconPixels; ++p) {
        const uint8_t pair = block[128 + p / 2];
        // The low half of a byte is the left pixel: 0x21 paints colour 1, then colour 2.
        std::memcpy(out + p * 4, palette[p % 2 ? pair >> 4 : pair & 0x0F], 4);
    }
}

// Returns 1 for the first matching save, with its number in block when that is not null. On 0
// neither out nor block has been written.
int launcher_icon_from_memcard(const char* card_path, const char* const* codes, int code_count,
                               uint8_t out[16 * 16 * 4], int* block) {
    if (!card_path || !*card_path || !codes || code_count <= 0 || !out) return 0;
    FILE* f = std::fopen(card_path, "rb");
    if (!f) return 0;
    struct stat st {};
    // Raw cards, and the two header formats the last 131,072 bytes of which are the card.
    const bool sized = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) &&
                       (st.st_size == 131072 || st.st_size == 131136 || st.st_size == 134976);
    std::vector<uint8_t> card(kCardBytes);
    // Seeking from the size skips a header of 0, 64 or 3904 bytes with the same code.
    const bool read = sized && std::fseek(f, (long)(st.st_size - (off_t)kCardBytes), SEEK_SET) == 0 &&
                      std::fread(card.data(), 1, kCardBytes, f) == kCardBytes;
    std::fclose(f);
    if (!read || card[0] != 'M' || card[1] != 'C') return 0;
    for (int n = 1; n <= 15; ++n) {
        const uint8_t* frame = &card[(size_t)n * kCardFrameBytes];
        if (frame[0] != 0x51 || frame[1] || frame[2] || frame[3]) continue; // first block of a save
        // The name needs its first 12 characters, two of prefix and ten of code. In "BASLUS-01234"
        // the code is "SLUS-01234"; a NUL among them means a shorter name, which is passed over.
        if (std::memchr(frame + 10, 0, 12)) continue;
        char plain[LAUNCHER_ICON_CODE_MAX + 1];
        icon_plain_code(reinterpret_cast<const char*>(frame + 12), 10, plain); // after the region prefix
        if (!icon_code_listed(plain, codes, code_count)) continue;
        // The directory frame and its data share the number: for n = 3 the frame is at 384 and the
        // block at 24576. A block that fails the test below does not end the search.
        const uint8_t* data = &card[(size_t)n * kCardBlockBytes];
        if (data[0] != 'S' || data[1] != 'C' || data[2] < 0x11 || data[2] > 0x13) continue;
        icon_decode_frame(data, out);
        if (block) *block = n;
        return 1;
    }
    return 0;
}

} // extern "C"
