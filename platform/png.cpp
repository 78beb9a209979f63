/*
 * Turns rows of pixels into PNG bytes and back, wholly in memory; only the wrappers that take a
 * path touch files. The public writers all end in encode and the readers in decode, told apart by
 * a colour type or by the indexed flag. libpng moves its data through the callbacks here, and its
 * errors jump back into encode or decode, which free the libpng structs and return the message as
 * text. The caller's result is replaced only after the last libpng call has succeeded.
 */
#include "platform/png.h"

#include "platform/files.h"

#include <cstdio>
#include <cstring>
#include <png.h>

// libpng reports errors by longjmp back to the setjmp in the calling
// function; only plain pointers that are set before the setjmp are used
// after it.

namespace {

// Lives in the frame of encode or decode, so the text outlasts the jump. It starts zeroed, which
// leaves an empty message when png_create_info_struct merely returns null.
struct PngStatus {
    char message[256];
};

// libpng requires that an error handler never returns, hence the jump. A message over 255
// characters is cut.
void on_error(png_structp png, png_const_charp msg) {
    auto *s = static_cast<PngStatus *>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", msg);
    png_longjmp(png, 1);
}

// Warnings are dropped, so a file libpng only complains about still decodes.
void on_warning(png_structp, png_const_charp) {}

void set_error(std::string *error, const std::string &text) {
    if (error) *error = text;
}

void append_bytes(png_structp png, png_bytep data, size_t size) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// An empty function, not null: given null, libpng falls back to its stdio flush, which would take
// the vector for a FILE.
void no_flush(png_structp) {}

// palette: 256 red, green, blue triples for a palette image, else null.
bool encode(std::vector<uint8_t> &out, int width, int height, const uint8_t *pixels, size_t stride,
            int color_type, std::string *error, PngCompression how = PngCompression::standard,
            const uint8_t *palette = nullptr) {
    const size_t channels = color_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    if (width <= 0 || height <= 0) {
        set_error(error, "PNG size must be positive");
        return false;
    }
    // An RGB row of 100 pixels needs a stride of at least 300; a shorter one would make rows
    // overlap and the last one run past the buffer.
    if (stride < size_t(width) * channels) {
        set_error(error, "row stride shorter than a row");
        return false;
    }
    PngStatus status{};
    // Filled in place of out, so a failure halfway leaves the caller's bytes untouched.
    std::vector<uint8_t> encoded;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &status, on_error, on_warning);
    if (!png) {
        set_error(error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Every later libpng error in this function lands here too. The destroy call accepts a null
    // info, so both cases share one cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        set_error(error, std::string("PNG write failed: ") + status.message);
        return false;
    }
    png_set_write_fn(png, &encoded, append_bytes, no_flush);
    if (how == PngCompression::fast) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
    }
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, color_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256];
    if (palette) {
        // Entry 2 comes from bytes 6, 7 and 8. The palette must be set before png_write_info,
        // because its chunk precedes the image data.
        for (int i = 0; i < 256; ++i)
            entries[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
        png_set_PLTE(png, info, entries, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    out = std::move(encoded);
    return true;
}

// A read cursor over the caller's bytes, which must stay alive while it is used; pos never passes
// size.
struct Source {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

void read_bytes(png_structp png, png_bytep out, size_t size) {
    auto *s = static_cast<Source *>(png_get_io_ptr(png));
    // Compares with what is left, which cannot wrap: at pos 8 of 10 bytes, a request for 4 finds 2
    // and fails. png_error does not return, so the copy is never reached.
    if (s->size - s->pos < size) png_error(png, "the file ends early");
    std::memcpy(out, s->data + s->pos, size);
    s->pos += size;
}

bool decode(const std::vector<uint8_t> &bytes, bool indexed, PngImage &image, std::string *error) {
    // The length is tested first because the signature check reads 8 bytes. They are not consumed:
    // the source starts at 0 and libpng reads them again.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        set_error(error, "not a PNG file");
        return false;
    }
    PngStatus status{};
    Source src{bytes.data(), bytes.size(), 0};
    PngImage result;
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &status, on_error, on_warning);
    if (!png) {
        set_error(error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        set_error(error, std::string("PNG read failed: ") + status.message);
        return false;
    }
    png_set_read_fn(png, &src, read_bytes);
    // Must come before png_read_info, which then rejects a larger side. The product below is thus
    // at most 2^30 and cannot overflow.
    png_set_user_limits(png, 32768, 32768);
    png_read_info(png, info);
    {
        // The declared size is checked before anything is allocated for it:
        // no larger than a picture may be, and no more rows than the file's
        // bytes can hold (deflate packs at most 1032 bytes into one).
        const size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
        // 32768 x 2048 is exactly the limit and passes; 32768 x 2049 is refused.
        if (w * h > kMaxPicturePixels) {
            set_error(error, std::to_string(w) + " x " + std::to_string(h) +
                                 " pixels, more than the " + std::to_string(kMaxPicturePixels) +
                                 " a picture may have here");
            png_destroy_read_struct(&png, &info, nullptr);
            return false;
        }
        // The extra byte is each row's filter type. An 8-bit RGB picture of 1000 x 1000 needs 3001
        // x 1000 raw bytes, so a file under 2907 bytes is refused.
        const size_t raw = (png_get_rowbytes(png, info) + 1) * h;
        if (raw / 1032 > bytes.size()) {
            set_error(error, "declares " + std::to_string(w) + " x " + std::to_string(h) +
                                 " pixels, more than its " + std::to_string(bytes.size()) +
                                 " bytes can hold");
            png_destroy_read_struct(&png, &info, nullptr);
            return false;
        }
    }
    const int color_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (depth == 16) png_set_strip_16(png);
    if (indexed) {
        result.palette.assign(768, 0);
        if (color_type == PNG_COLOR_TYPE_PALETTE) {
            // Spreads smaller indices to one per byte without scaling them: a 4-bit pair 0x3A
            // becomes 3 and 10, still valid palette positions.
            png_set_packing(png);
            png_colorp entries = nullptr;
            int count = 0;
            if (png_get_PLTE(png, info, &entries, &count)) {
                for (int i = 0; i < count && i < 256; ++i) {
                    result.palette[3 * i] = entries[i].red;
                    result.palette[3 * i + 1] = entries[i].green;
                    result.palette[3 * i + 2] = entries[i].blue;
                }
            }
        } else if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            // Unlike packing, this scales the value: a 2-bit grey of 2 becomes 170, which matches
            // the ramp below.
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            if (color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(png);
            for (int i = 0; i < 256; ++i)
                result.palette[3 * i] = result.palette[3 * i + 1] = result.palette[3 * i + 2] =
                    uint8_t(i);
        } else {
            png_error(png, "a colour image without a palette has no indices");
        }
        result.channels = 1;
    } else {
        // Expanding also turns transparency entries into an alpha channel, so the strip is needed
        // even for files without one, or rows would have four channels.
        png_set_expand(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        result.channels = 3;
    }
    // Lets png_read_image run all the passes of an interlaced file; it has to be set before the
    // update below.
    png_set_interlace_handling(png);
    // Applies the transformations chosen above to info, so the sizes read from here on describe
    // the output rows, not the file's.
    png_read_update_info(png, info);
    result.width = int(png_get_image_width(png, info));
    result.height = int(png_get_image_height(png, info));
    const size_t row_bytes = size_t(result.width) * size_t(result.channels);
    // libpng writes full rows through the pointers below, so a longer row than planned would run
    // into the next and past the end of the buffer.
    if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "unexpected row layout");
    result.pixels.resize(row_bytes * size_t(result.height));
    rows.resize(size_t(result.height));
    // These point into result.pixels, which must not be resized until the image is read.
    for (int y = 0; y < result.height; ++y) rows[size_t(y)] = &result.pixels[size_t(y) * row_bytes];
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixels still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image = std::move(result);
    return true;
}

// Encodes everything before the path is touched, so a picture that cannot be encoded never opens
// the output.
bool write_with(const std::string &path, int width, int height, const uint8_t *pixels,
                size_t stride, int color_type, std::string *error,
                PngCompression how = PngCompression::standard) {
    std::vector<uint8_t> bytes;
    if (!encode(bytes, width, height, pixels, stride, color_type, error, how)) return false;
    return write_file_bytes(path, bytes, error);
}

bool read_with(const std::string &path, bool indexed, PngImage &image, std::string *error) {
    std::vector<uint8_t> bytes;
    if (!read_file_bytes(path, bytes, kPictureLimit, error) ||
        !decode(bytes, indexed, image, error)) {
        // Puts the path before either step's reason, as in "a.png: not a PNG file".
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

} // namespace

bool encode_png_rgb(std::vector<uint8_t> &out, int width, int height, const uint8_t *pixels,
                    size_t stride, std::string *error, PngCompression how) {
    return encode(out, width, height, pixels, stride, PNG_COLOR_TYPE_RGB, error, how);
}

bool encode_png_grey(std::vector<uint8_t> &out, int width, int height, const uint8_t *pixels,
                     size_t stride, std::string *error) {
    return encode(out, width, height, pixels, stride, PNG_COLOR_TYPE_GRAY, error);
}

// The array parameter is really a pointer, so its length is not checked: the caller must supply
// all 768 bytes, even if fewer colours are used.
bool encode_png_indexed(std::vector<uint8_t> &out, int width, int height, const uint8_t *pixels,
                        size_t stride, const uint8_t palette[768], std::string *error) {
    return encode(out, width, height, pixels, stride, PNG_COLOR_TYPE_PALETTE, error,
                  PngCompression::standard, palette);
}

bool write_png_rgb(const std::string &path, int width, int height, const uint8_t *pixels,
                   size_t stride, std::string *error, PngCompression how) {
    return write_with(path, width, height, pixels, stride, PNG_COLOR_TYPE_RGB, error, how);
}

bool write_png_grey(const std::string &path, int width, int height, const uint8_t *pixels,
                    size_t stride, std::string *error) {
    return write_with(path, width, height, pixels, stride, PNG_COLOR_TYPE_GRAY, error);
}

// Leaves image.palette empty, even when the file has a palette; its colours are already in the
// pixels.
bool decode_png_rgb(const std::vector<uint8_t> &bytes, PngImage &image, std::string *error) {
    return decode(bytes, false, image, error);
}

bool read_png_rgb(const std::string &path, PngImage &image, std::string *error) {
    return read_with(path, false, image, error);
}

bool decode_png_indexed(const std::vector<uint8_t> &bytes, PngImage &image, std::string *error) {
    return decode(bytes, true, image, error);
}

bool read_png_indexed(const std::string &path, PngImage &image, std::string *error) {
    return read_with(path, true, image, error);
}
