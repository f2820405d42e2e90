/*
 * Turns a PNG, JPEG or WebP file held in memory into tightly packed RGBA8 pixels within size
 * limits. The probe takes the format from the leading bytes and the dimensions from the header;
 * the decode runs that probe first, sizes its buffer from the answer and then hands the data to
 * libwebp, libjpeg or stb_image. PNG data is walked chunk by chunk before stb_image decodes it. A
 * failure returns false with a text in error, and a failed decode leaves the image empty.
 */
#include "hdassets/texture_image.h"

#include <stb/stb_image.h>
#include <webp/decode.h>
#include <zlib.h>

// libjpeg's header needs size_t and FILE declared first.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr const char* kNotAnImage = "texture image must be PNG, JPEG, or WebP";
constexpr const char* kOverBudget = "texture image exceeds decoded RGBA budget (maximum 64 MiB)";

bool fail(std::string& error, const char* message) {
    error = message;
    return false;
}

bool is_png(const uint8_t* d, size_t size) {
    static constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return size >= 8 && std::memcmp(d, kSignature, 8) == 0;
}
bool is_jpeg(const uint8_t* d, size_t size) { return size >= 2 && d[0] == 0xFF && d[1] == 0xD8; }

// JPEG payloads go through libjpeg-turbo, whose decoder stands up to malformed entropy data
// (stb_image's crashed on fuzzed scans). Its errors come back by longjmp, so the decode keeps
// only trivially destructible locals; a warning (a cut or damaged scan, which libjpeg would
// pad) fails the decode as well.
struct JpegErrors {
    // Must stay the first member: libjpeg only knows this part, and the error handler casts its
    // address back to the whole struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that this handler never returns, so it jumps to the setjmp in jpeg_decode_rgba.
[[noreturn]] void jpeg_error_exit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// Negative levels are warnings, the rest trace messages. Nothing is printed; the count is read
// once the decode is through.
void jpeg_count_warnings(j_common_ptr cinfo, int level) {
    if (level < 0) ++cinfo->err->num_warnings;
}

// out must hold width * height * 4 bytes, with the dimensions the probe reported.
bool jpeg_decode_rgba(const uint8_t* data, size_t size, uint32_t width, uint32_t height, uint8_t* out) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpeg_error_exit;
    errors.mgr.emit_message = jpeg_count_warnings;
    // The direct call yields 0 and carries on; a libjpeg error arrives here with 1, and the
    // decoder's memory is released before failing.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    if (ok) {
        // Has to sit between reading the header, which picks a default colour space, and starting
        // the decompressor, which acts on it.
        cinfo.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        // Checked before any row is written, because out was sized from the probe's dimensions and
        // not from libjpeg's.
        ok = cinfo.output_width == width && cinfo.output_height == height && cinfo.output_components == 4;
        while (ok && cinfo.output_scanline < cinfo.output_height) {
            // Rows are packed without padding: at width 100, scanline 3 starts at byte 1200.
            JSAMPROW row = out + size_t{cinfo.output_scanline} * width * 4;
            ok = jpeg_read_scanlines(&cinfo, &row, 1) == 1;
        }
        if (ok) jpeg_finish_decompress(&cinfo);
        ok = ok && errors.mgr.num_warnings == 0;
    }
    jpeg_destroy_decompress(&cinfo);
    return ok;
}
bool is_webp(const uint8_t* d, size_t size) {
    // Bytes 4 to 7 hold the RIFF size and are not compared.
    return size >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0;
}

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// stb_image sizes its buffers from what a file says, not from what it holds: it grows its
// copy of the image data to a chunk's declared length before reading it, and its inflate
// buffer for as long as the stream goes on. A small PNG with a huge chunk length or a
// deflate bomb would make it allocate gigabytes. So the chunks are walked here first: every
// one must lie inside the file, and the image data, inflated through a fixed buffer, must
// not run past the rows the header declares (with room for interlacing).
bool png_data_within_header(const uint8_t* data, size_t size, uint32_t width, uint32_t height) {
    // 33 bytes are the 8-byte signature plus a whole IHDR chunk (12 bytes of framing, 13 of data),
    // so the depth and colour bytes below exist.
    if (size < 33) return false;
    const uint8_t depth = data[24], colour = data[25];
    // Indexed by PNG colour type; 0 marks undefined types, which are counted as 4 channels, the
    // widest case.
    static constexpr uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint64_t channels = colour < 7 && kChannels[colour] ? kChannels[colour] : 4;
    const uint64_t row_bytes = (uint64_t{width} * channels * std::max<uint8_t>(depth, 1) + 7) / 8;
    // The 1 is each row's filter byte. For 100 x 50 RGBA at depth 8, row_bytes is 400 and the
    // limit 401 * 50 + 8 * 450 + 64 = 23714.
    const uint64_t limit = (row_bytes + 1) * height + 8ull * (height + row_bytes) + 64;

    z_stream z{};
    bool started = false, raw_deflate = false, within = true, ended = false;
    uint8_t sink[1 << 15];
    for (size_t at = 8; at < size && within;) {
        if (size - at < 12) {
            within = false; // a chunk cut short
            break;
        }
        const uint32_t length = be32(data + at);
        // Compared with what is left after the 12 bytes of length, type and CRC, so a huge length
        // cannot wrap the sum and at never passes size.
        if (length > size - at - 12) {
            within = false;
            break;
        }
        const uint8_t* type = data + at + 4;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "CgBI", 4) == 0) raw_deflate = true; // Apple's variant: no zlib header
        if (std::memcmp(type, "IDAT", 4) == 0 && !ended) {
            if (!started) {
                // Set up once, as all IDAT chunks together carry a single compressed stream.
                // Negative window bits select raw deflate, so a CgBI chunk counts only when it
                // comes before the first IDAT.
                if (inflateInit2(&z, raw_deflate ? -MAX_WBITS : MAX_WBITS) != Z_OK) return false;
                started = true;
            }
            z.next_in = const_cast<Bytef*>(data + at + 8);
            z.avail_in = length;
            while (z.avail_in > 0 && within && !ended) {
                // Each round overwrites the same buffer; only the running total matters, and it is
                // tested after at most 32 KiB more output.
                z.next_out = sink;
                z.avail_out = sizeof sink;
                const int rc = inflate(&z, Z_NO_FLUSH);
                if (z.total_out > limit) within = false;
                else if (rc == Z_STREAM_END) ended = true;
                else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out < sizeof sink)) within = false;
            }
        }
        at += size_t{length} + 12;
    }
    if (started) inflateEnd(&z);
    // A stream that stops early still passes here, since only excess output, corrupt data and bad
    // chunk bounds are refused.
    return within;
}

struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

} // namespace

bool texture_image_probe(const uint8_t* data, size_t size, size_t max_rgba_bytes, TextureImageProbe& probe,
                         std::string& error, uint64_t max_pixels) {
    probe = TextureImageProbe{};
    error.clear();
    if (!data || size == 0) return fail(error, "texture image is empty");
    if (size > kTextureImageMaxEncodedBytes) return fail(error, "texture image exceeds 64 MiB encoded limit");
    if (size < 2) return fail(error, kNotAnImage);

    int32_t format;
    if (is_png(data, size)) format = kTextureImagePng;
    else if (is_jpeg(data, size)) format = kTextureImageJpeg;
    else if (is_webp(data, size)) format = kTextureImageWebp;
    else return fail(error, kNotAnImage);

    int64_t width = 0, height = 0;
    if (format == kTextureImageWebp) {
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK)
            return fail(error, "malformed WebP texture image header");
        if (features.has_animation) return fail(error, "animated WebP texture images are unsupported");
        width = features.width;
        height = features.height;
    } else {
        int w = 0, h = 0, channels = 0;
        if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels))
            return fail(error, format == kTextureImagePng ? "malformed PNG texture image header"
                                                          : "malformed JPEG texture image header");
        width = w;
        height = h;
    }
    // Bounding both sides first keeps the pixel product below small.
    if (width < 1 || height < 1 || width > kTextureImageMaxSide || height > kTextureImageMaxSide)
        return fail(error, "texture image dimensions exceed 8192 pixels per side");
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Both limits are inclusive: 4096 x 4096 needs 67108864 bytes, which just fits a 64 MiB
    // budget.
    if (pixels > max_pixels || pixels * 4 > max_rgba_bytes) return fail(error, kOverBudget);

    probe.width = static_cast<uint32_t>(width);
    probe.height = static_cast<uint32_t>(height);
    probe.format = format;
    return true;
}

bool texture_image_decode(const uint8_t* data, size_t size, size_t max_rgba_bytes, DecodedTextureImage& image,
                          std::string& error, uint64_t max_pixels) {
    image.width = image.height = 0;
    // Swapping with a temporary gives the old memory back before the new decode, where clear()
    // would keep the capacity.
    std::vector<uint8_t>().swap(image.pixels);
    TextureImageProbe probe;
    if (!texture_image_probe(data, size, max_rgba_bytes, probe, error, max_pixels)) return false;
    const size_t stride = size_t{probe.width} * 4;
    const size_t bytes = stride * probe.height;
    try {
        // Filled locally and moved into image only on success, so no early return exposes partial
        // pixels.
        std::vector<uint8_t> pixels;
        if (probe.format == kTextureImageWebp) {
            pixels.assign(bytes, 0);
            if (!WebPDecodeRGBAInto(data, size, pixels.data(), bytes, static_cast<int>(stride)))
                return fail(error, "malformed WebP texture image payload");
        } else if (probe.format == kTextureImageJpeg) {
            pixels.assign(bytes, 0);
            if (!jpeg_decode_rgba(data, size, probe.width, probe.height, pixels.data()))
                return fail(error, "malformed PNG/JPEG texture image payload");
        } else {
            if (probe.format == kTextureImagePng && !png_data_within_header(data, size, probe.width, probe.height))
                return fail(error, "malformed PNG/JPEG texture image payload");
            int w = 0, h = 0, channels = 0;
            // The final 4 requests RGBA whatever the file holds. The owner frees stb_image's
            // buffer even if the copy below throws.
            std::unique_ptr<stbi_uc, StbFree> decoded(
                stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4));
            if (!decoded) return fail(error, "malformed PNG/JPEG texture image payload");
            // The copy reads a byte count derived from the probe, so a different decoded size must
            // be refused first.
            if (static_cast<int64_t>(w) != probe.width || static_cast<int64_t>(h) != probe.height)
                return fail(error, "texture dimensions changed during decode");
            pixels.assign(decoded.get(), decoded.get() + bytes);
        }
        image.width = probe.width;
        image.height = probe.height;
        image.pixels = std::move(pixels);
        return true;
    } catch (const std::bad_alloc&) {
        return fail(error, "texture image allocation failed");
    }
}
