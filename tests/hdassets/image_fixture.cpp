/*
 * Builds encoded PNG, JPEG and WebP images in memory from RGBA pixels, so a test can compare a
 * decoder's output with input it already knows. The stb_image_write encoders stream their output
 * through a shared callback into a vector, while the libwebp ones return a library-owned buffer
 * that is copied and then released. An encoder that reports failure becomes a std::runtime_error.
 * A separate path assembles a PNG chunk by chunk with zlib, leaving the header free to disagree
 * with the row data.
 */
#include "image_fixture.h"

#include "support/temp_dir.h"

#include <stb/stb_image_write.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace vdz_test {

namespace {

// stb may deliver one image in several pieces, so each call adds to the end; context must point to
// the caller's output vector.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// stb_image_write's compression level is one global; big fixtures lower it for their call.
class FastPngLevel {
  public:
    FastPngLevel() : saved_(stbi_write_png_compression_level) { stbi_write_png_compression_level = 1; }
    // Runs on a throw as well, so a failed encode still puts the previous level back.
    ~FastPngLevel() { stbi_write_png_compression_level = saved_; }

  private:
    int saved_;
};

} // namespace

std::vector<uint8_t> pattern_rgba(int w, int h, uint32_t seed) {
    // The cast comes first so that the whole product is computed in size_t rather than int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // Sums wrap modulo 256: x = 37 with seed 0 gives 259, stored as 3.
            p[0] = static_cast<uint8_t>(x * 7 + seed);
            p[1] = static_cast<uint8_t>(y * 13 + seed * 3);
            p[2] = static_cast<uint8_t>((x ^ y) + seed * 5);
            // The remainder is 0 to 254, so alpha is 1 to 255: a sum of 254 gives 255, and 255
            // wraps to 1.
            p[3] = static_cast<uint8_t>(1 + (x + y + seed) % 255);
        }
    return px;
}

std::vector<uint8_t> encode_png(int w, int h, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    if (!stbi_write_png_to_func(append, &out, w, h, 4, rgba.data(), w * 4)) throw std::runtime_error("png encode");
    return out;
}

std::vector<uint8_t> encode_flat_png(int w, int h, uint32_t colour) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    // The colour is read from its top byte down, so 0x11223344 becomes R 0x11, G 0x22, B 0x33, A
    // 0x44.
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (int c = 0; c < 4; ++c) rgba[i + c] = static_cast<uint8_t>(colour >> (24 - 8 * c));
    // Must stay in scope until encode_png returns, since the level is read during that call.
    FastPngLevel fast;
    return encode_png(w, h, rgba);
}

std::vector<uint8_t> encode_jpeg(int w, int h, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    if (!stbi_write_jpg_to_func(append, &out, w, h, 4, rgba.data(), 90)) throw std::runtime_error("jpeg encode");
    return out;
}

std::vector<uint8_t> encode_webp_lossless(int w, int h, const std::vector<uint8_t>& rgba) {
    uint8_t* data = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &data);
    if (!size) throw std::runtime_error("webp encode");
    std::vector<uint8_t> out(data, data + size);
    WebPFree(data);
    return out;
}

std::vector<uint8_t> encode_animated_webp(int w, int h, const std::vector<std::vector<uint8_t>>& frames) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) throw std::runtime_error("webp anim options");
    WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &options);
    if (!enc) throw std::runtime_error("webp anim encoder");
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    bool ok = true;
    for (const auto& frame : frames) {
        WebPPicture pic;
        WebPPictureInit(&pic);
        // Makes the import fill the ARGB plane that lossless encoding works from, instead of YUV.
        pic.use_argb = 1;
        pic.width = w;
        pic.height = h;
        // After a first failure the && chain skips encoding, yet each later picture is still
        // initialised and freed.
        ok = ok && WebPPictureImportRGBA(&pic, frame.data(), w * 4) && WebPAnimEncoderAdd(enc, &pic, timestamp, &config);
        WebPPictureFree(&pic);
        timestamp += 100;
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    // The null frame ends the animation and gives the last frame its duration: two frames start at
    // 0 and 100 ms and end at 200.
    ok = ok && WebPAnimEncoderAdd(enc, nullptr, timestamp, nullptr) && WebPAnimEncoderAssemble(enc, &assembled);
    // Deleted before ok is tested, so the throw below doesn't leak the encoder.
    WebPAnimEncoderDelete(enc);
    if (!ok) throw std::runtime_error("webp anim assemble");
    std::vector<uint8_t> out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return out;
}

void write_png_image(const std::filesystem::path& path, int w, int h, uint32_t seed) {
    write_bytes(path, encode_png(w, h, pattern_rgba(w, h, seed)));
}

} // namespace vdz_test

namespace vdz_test {

namespace {
void put_chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
    auto be32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) png.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    };
    be32(static_cast<uint32_t>(body.size()));
    // Marked after the length field because the CRC covers type and body but not the length.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    be32(static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}
} // namespace

std::vector<uint8_t> png_with_raw_rows(uint32_t w, uint32_t h, const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {w, h})
        for (int i = 0; i < 4; ++i) ihdr.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, not interlaced
    put_chunk(png, "IHDR", ihdr);
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    // packed_size goes in as the buffer's capacity and comes back as the bytes written, hence the
    // resize that follows.
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("deflate");
    packed.resize(packed_size);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

} // namespace vdz_test
