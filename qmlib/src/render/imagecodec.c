// PNG (libpng 1.6 through its classic reading interface) and JPEG
// (libjpeg-turbo) decoding. Both libraries end a failed read with a longjmp
// back into the functions below, which release everything and report false.
#include "render/imagecodec.h"

#include <png.h>
#include <setjmp.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jerror.h>
#include <jpeglib.h>

// Callers may pass no buffer at all. A text longer than the buffer is cut and still terminated.
static void SetError(char* error, size_t errorSize, const char* text)
{
    if (error && errorSize > 0)
    {
        snprintf(error, errorSize, "%s", text);
    }
}

// Gives the smallest power of two that covers both dimensions, or 0 when either is zero or above
// the maximum. A 300 x 200 picture gets 512, a 256 x 256 one exactly 256, and 1 x 1 gets 1.
int QmImageSide(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || width > QM_MAX_IMAGE_SIDE || height > QM_MAX_IMAGE_SIDE)
    {
        return 0;
    }
    uint32_t larger = width > height ? width : height;
    int side = 1;
    while ((uint32_t)side < larger)
    {
        side <<= 1;
    }
    return side;
}

// A target can only lower the limit: no target, a maxSide of zero or below, or one at or above the
// maximum all give QM_MAX_IMAGE_SIDE.
int QmSideLimit(const QmPixelTarget* target)
{
    if (target && target->maxSide > 0 && target->maxSide < QM_MAX_IMAGE_SIDE)
    {
        return target->maxSide;
    }
    return QM_MAX_IMAGE_SIDE;
}

// Decoded buffers are released right after their upload, so the last one is
// kept for the next decode: a level's pictures then reuse one block instead of
// faulting fresh pages in for each. Each block starts with a header that holds
// its byte size; the pixels follow, 64-byte aligned.
#define PIXEL_HEADER 64u
// 16 MiB is just what a 2048 x 2048 buffer takes (2048 * 2048 * 4 bytes), so that size is still
// kept, while a 4096 x 4096 one goes back to the heap.
#define MAX_KEPT_BYTES (16u * 1024u * 1024u)

// Holds one block at most, pointing at its header and not at its pixels. Blocks move in and out by
// atomic exchange, so two threads cannot both take the same one.
static _Atomic(unsigned char*) gKeptBlock = NULL;

static size_t BlockSize(const unsigned char* block)
{
    size_t size;
    memcpy(&size, block, sizeof size);
    return size;
}

// Returns side * side pixels, or NULL when memory runs out. The content is not cleared: a reused
// block still holds an earlier picture, which is why the readers fill the padding themselves.
// Release the result with QmFreePixels.
uint32_t* QmAllocatePixels(int side)
{
    size_t bytes = (size_t)side * (size_t)side * 4u;
    unsigned char* block = atomic_exchange(&gKeptBlock, NULL);
    // A kept block serves if it is large enough but at most four times the need. For a side of 512
    // (1 MiB) a kept 1024 block (4 MiB) is taken, while a 2048 one (16 MiB) is freed rather than
    // tied up by a small picture.
    if (block && (BlockSize(block) < bytes || BlockSize(block) > 4u * bytes))
    {
        free(block);
        block = NULL;
    }
    if (!block)
    {
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: a
        // side of 1 needs 4 bytes, rounded to 64, and 128 with the header.
        block = (unsigned char*)aligned_alloc(
            PIXEL_HEADER, PIXEL_HEADER + ((bytes + PIXEL_HEADER - 1) & ~(size_t)(PIXEL_HEADER - 1)));
        if (!block)
        {
            return NULL;
        }
        // Written only for a new block. A reused one keeps its recorded size, which is its real
        // capacity and may exceed the present request.
        memcpy(block, &bytes, sizeof bytes);
    }
    return (uint32_t*)(block + PIXEL_HEADER);
}

// Takes only pointers from QmAllocatePixels, since the size is read from the header in front of
// the pixels. Rows that belong to a target have no such header and must not come here.
void QmFreePixels(uint32_t* pixels)
{
    if (!pixels)
    {
        return;
    }
    unsigned char* block = (unsigned char*)pixels - PIXEL_HEADER;
    if (BlockSize(block) <= MAX_KEPT_BYTES)
    {
        // The exchange hands back the block kept until now, or NULL, and that one is freed below.
        // The block released last thus takes the slot.
        block = atomic_exchange(&gKeptBlock, block);
    }
    free(block);
}

static uint32_t* AllocatePixels(int side)
{
    return QmAllocatePixels(side);
}

// Zeroes the part of a padWidth x padHeight area (rows pitch pixels apart)
// outside the picture.
static void ZeroPadding(uint32_t* pixels, size_t pitch, size_t width, size_t height, size_t padWidth,
                        size_t padHeight)
{
    // The pad sizes must not be smaller than the picture's, or the unsigned differences would
    // wrap. TakeTarget checks this for a target's rows, and the square side covers both
    // dimensions. A width of 300 in an area of 512 clears 212 pixels per row.
    for (size_t r = 0; r < height; ++r)
    {
        memset(pixels + r * pitch + width, 0, (padWidth - width) * 4u);
    }
    // When the area spans the whole pitch, the rows below the picture lie back to back and one
    // memset covers them. Otherwise the pixels between padWidth and pitch are outside the area and
    // must stay as they are.
    if (pitch == padWidth)
    {
        memset(pixels + height * pitch, 0, (padHeight - height) * pitch * 4u);
        return;
    }
    for (size_t r = height; r < padHeight; ++r)
    {
        memset(pixels + r * pitch, 0, padWidth * 4u);
    }
}

// Continues every picture row of the area with its last pixel and fills the
// rows below the picture with copies of its last row.
static void RepeatEdges(uint32_t* pixels, size_t pitch, size_t width, size_t height, size_t padWidth,
                        size_t padHeight)
{
    for (size_t r = 0; r < height; ++r)
    {
        uint32_t* row = pixels + r * pitch;
        // Needs a width and height of at least 1, which holds for decoded pictures because
        // QmImageSide gives 0 for an empty one and the decoders stop there.
        uint32_t last = row[width - 1];
        for (size_t c = width; c < padWidth; ++c)
        {
            row[c] = last;
        }
    }
    // This row was already extended to padWidth by the loop above, so copying it also fills the
    // corner right of and below the picture. The two steps cannot be swapped.
    const uint32_t* lastRow = pixels + (height - 1) * pitch;
    for (size_t r = height; r < padHeight; ++r)
    {
        memcpy(pixels + r * pitch, lastRow, padWidth * 4u);
    }
}

// Treats the pixels as a square buffer whose pitch is the side. A picture decoded into a target's
// rows has null pixels in its result and cannot be passed here.
void QmRepeatImageEdges(QmDecodedImage* image)
{
    size_t side = (size_t)image->side;
    RepeatEdges(image->pixels, side, (size_t)image->width, (size_t)image->height, side, side);
}

// The rows a decoder writes: the target's when it takes the picture, else a
// square buffer of its own (allocated by the caller).
typedef struct PixelRows
{
    uint32_t* external;
    // Counted in pixels, not bytes, like the pad sizes.
    size_t pitch;
    int padWidth;
    int padHeight;
} PixelRows;

// Asks the target for the picture's rows; 0 when the answer is unusable.
static int TakeTarget(const QmPixelTarget* target, int width, int height, int side, int alpha,
                      PixelRows* rows)
{
    // The defaults describe an own square buffer. They stay in force without a target and also
    // when the target declines by returning NULL; external then remains NULL and tells the decoder
    // to allocate.
    rows->external = NULL;
    rows->pitch = (size_t)side;
    rows->padWidth = side;
    rows->padHeight = side;
    if (!target || !target->rows)
    {
        return 1;
    }
    int pitch = 0;
    int padWidth = 0;
    int padHeight = 0;
    uint32_t* first =
        target->rows(target->context, width, height, side, alpha, &pitch, &padWidth, &padHeight);
    if (!first)
    {
        return 1;
    }
    // Padding smaller than the picture would wrap the sizes in the fill functions, and a pitch
    // below padWidth would make rows overlap. The three values start at 0, so a target that
    // returns rows without setting them is refused too.
    if (padWidth < width || padHeight < height || pitch < padWidth)
    {
        return 0;
    }
    rows->external = first;
    rows->pitch = (size_t)pitch;
    rows->padWidth = padWidth;
    rows->padHeight = padHeight;
    return 1;
}

// ---------------------------------------------------------------- PNG

typedef struct PngRead
{
    QmImageInput* in;
    char message[200];
    png_structp png;
    png_infop info;
    // Set only while the buffer still belongs to this read. On success it passes to the result and
    // this becomes NULL, so the cleanup in QmReadPng frees it after a failure only.
    uint32_t* pixels;
    png_bytep* rows;
    const QmPixelTarget* target;
    PixelRows out;
} PngRead;

// libpng requires that its error handler does not return. The message is copied first because
// QmReadPng reports it after the libpng structures are destroyed.
static void PngError(png_structp png, png_const_charp message)
{
    PngRead* read = (PngRead*)png_get_error_ptr(png);
    snprintf(read->message, sizeof read->message, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

// A warning is something the reader stepped over (a chunk it could not keep,
// memory it went without): the picture is still read, and where it cannot be,
// the error says why. Left to the library, each would go to the terminal.
static void PngWarning(png_structp png, png_const_charp message)
{
    (void)png;
    (void)message;
}

static void PngReadData(png_structp png, png_bytep data, png_size_t length)
{
    PngRead* read = (PngRead*)png_get_io_ptr(png);
    size_t done = 0;
    while (done < length)
    {
        // The input's read takes an int, so a length above its range is asked for in pieces of at
        // most 1 GiB. A short read is no error: the loop asks again for the rest.
        size_t chunk = length - done;
        if (chunk > 0x40000000u)
        {
            chunk = 0x40000000u;
        }
        int n = read->in->read(read->in->handle, data + done, (int)chunk);
        // End of input and a failed read look alike here; both end in the same libpng error if
        // bytes are still missing.
        if (n <= 0)
        {
            break;
        }
        done += (size_t)n;
    }
    if (done < length)
    {
        png_error(png, "Read Error");
    }
}

// The part of the PNG read that runs under the library's jump buffer. Only
// PngRead (in the caller's frame) is written after setjmp.
static int PngDecode(PngRead* read, QmDecodedImage* out)
{
    // A libpng error from any call below lands here and returns 0. What was allocated by then is
    // reachable through read, so nothing is released at this point.
    if (setjmp(png_jmpbuf(read->png)))
    {
        return 0;
    }
    png_structp png = read->png;
    png_infop info = read->info;
    // Makes libpng itself refuse larger dimensions while it reads the header; a target's lower
    // limit is checked further down.
    png_set_user_limits(png, QM_MAX_IMAGE_SIDE, QM_MAX_IMAGE_SIDE);
    png_set_read_fn(png, read, PngReadData);
    // QmReadPng has already consumed the 8 signature bytes, and the input is not rewound, so
    // libpng must start at the first chunk.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, NULL, NULL, NULL);
    int limit = QmSideLimit(read->target);
    if (width > (png_uint_32)limit || height > (png_uint_32)limit)
    {
        char text[64];
        snprintf(text, sizeof text, "image larger than %d pixels", limit);
        png_error(png, text);
    }
    int side = QmImageSide(width, height);
    if (side == 0)
    {
        png_error(png, "image size out of range");
    }

    // From here to png_read_update_info every kind of file is brought to four bytes per pixel:
    // blue, green, red, alpha. A 1-bit grey file, for instance, is widened to 8 bits, tripled to
    // RGB, given a filler of 255 and put in BGR order.
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
    {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
    {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS))
    {
        png_set_tRNS_to_alpha(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    {
        png_set_gray_to_rgb(png);
    }
    // Adds the fourth byte only where the pixel has no alpha of its own; existing alpha values are
    // left alone.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    double fileGamma = 0.0;
    // Applied only when the file states its gamma. A usual value of 0.45455 times the display's
    // 2.2 is about 1, so such a file is practically unchanged.
    if (png_get_gAMA(png, info, &fileGamma))
    {
        png_set_gamma(png, 2.2, fileGamma);
    }
    png_set_interlace_handling(png);
    // All conversions must be requested before this call; the colour type and row size asked for
    // below are those after conversion.
    png_read_update_info(png, info);

    int alpha = (colorType & PNG_COLOR_MASK_ALPHA) ? 1 : 0;
    // A palette type has no alpha bit itself; its transparency comes from a tRNS chunk. The type
    // after conversion shows whether there was one.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
    {
        alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) ? 1 : 0;
    }
    // The row pointers below allow for width * 4 bytes of picture per row, so any other size would
    // write past a row or leave part of it unset.
    if (png_get_rowbytes(png, info) != (size_t)width * 4u)
    {
        png_error(png, "unexpected row size");
    }

    if (!TakeTarget(read->target, (int)width, (int)height, side, alpha, &read->out))
    {
        png_error(png, "unusable pixel target");
    }
    uint32_t* first = read->out.external;
    if (!first)
    {
        read->pixels = AllocatePixels(side);
        if (!read->pixels)
        {
            png_error(png, "Visual PNG: out of memory");
        }
        first = read->pixels;
    }
    // png_read_image wants one pointer per row and makes all passes of an interlaced file over
    // them. QmReadPng frees this array on success and failure alike.
    read->rows = (png_bytep*)calloc(height, sizeof(png_bytep));
    if (!read->rows)
    {
        png_error(png, "Visual PNG: out of memory");
    }
    for (png_uint_32 r = 0; r < height; ++r)
    {
        read->rows[r] = (png_bytep)(first + (size_t)r * read->out.pitch);
    }
    png_read_image(png, read->rows);
    // Reads the chunks after the picture. An error there still fails the whole read, though the
    // rows are already filled.
    png_read_end(png, NULL);

    // NULL when the picture went into the target's rows, which stay the target's property.
    out->pixels = read->pixels;
    out->width = (int)width;
    out->height = (int)height;
    out->side = side;
    out->alpha = alpha;
    // Gives up the buffer now owned by the result; otherwise QmReadPng would release it right
    // after this returns.
    read->pixels = NULL;
    return 1;
}

// On success the caller owns out->pixels, if set, and on failure out is all zero. A target's rows
// may then hold part of the picture, since decoding writes straight into them.
int QmReadPng(QmImageInput* in, const QmPixelTarget* target, QmDecodedImage* out, char* error,
              size_t errorSize)
{
    memset(out, 0, sizeof *out);
    png_byte signature[8];
    int got = in->read(in->handle, signature, 8);
    if (got != 8 || png_sig_cmp(signature, 0, 8) != 0)
    {
        SetError(error, errorSize, "not a PNG file");
        return 0;
    }
    // Lives in this frame, outside the function that calls setjmp, so its fields keep their values
    // across a longjmp and the cleanup below can rely on them.
    PngRead read;
    memset(&read, 0, sizeof read);
    read.in = in;
    read.target = target;
    // Both structures fail only for the memory they need.
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, PngError, PngWarning);
    if (!read.png)
    {
        SetError(error, errorSize, "out of memory");
        return 0;
    }
    read.info = png_create_info_struct(read.png);
    if (!read.info)
    {
        png_destroy_read_struct(&read.png, NULL, NULL);
        SetError(error, errorSize, "out of memory");
        return 0;
    }
    int ok = PngDecode(&read, out);
    png_destroy_read_struct(&read.png, &read.info, NULL);
    free(read.rows);
    QmFreePixels(read.pixels);
    if (ok)
    {
        // Transparent black beside and below the picture, in place of whatever the reused block or
        // the target's rows held before.
        ZeroPadding(read.out.external ? read.out.external : out->pixels, read.out.pitch, (size_t)out->width,
                    (size_t)out->height, (size_t)read.out.padWidth, (size_t)read.out.padHeight);
    }
    else
    {
        SetError(error, errorSize, read.message);
    }
    return ok;
}

// Writing, for pictures of what the game shows.
int QmWritePngFile(const char* path, const uint32_t* pixels, int width, int height, int pitch, char* error,
                   size_t errorSize)
{
    // pitch counts pixels, as in the decoders, and may exceed the width.
    if (!path || !pixels || width <= 0 || height <= 0 || width > QM_MAX_IMAGE_SIDE || height > QM_MAX_IMAGE_SIDE ||
        pitch < width)
    {
        SetError(error, errorSize, "no picture to write");
        return 0;
    }
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    // The same byte order the decoders deliver. The row stride is given in 8-bit components, hence
    // pitch * 4 below.
    image.format = PNG_FORMAT_BGRA;
    // The simplified interface keeps libpng's jumps inside itself.
    if (!png_image_write_to_file(&image, path, 0, pixels, pitch * 4, NULL))
    {
        SetError(error, errorSize, image.message[0] ? image.message : "the file could not be written");
        png_image_free(&image);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- JPEG

#define JPEG_INPUT_BUFFER 4096
// Progressive files may hold any number of scans; a damaged one with
// thousands of tiny scans would take minutes to decode.
#define JPEG_MAX_SCANS 1000

// base must stay the first member: the library only knows a jpeg_error_mgr pointer, and
// JpegErrorExit casts it back to reach the jump buffer and the message.
typedef struct JpegError
{
    struct jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
} JpegError;

// The same layout rule as in JpegError: the callbacks cast info->src back to this type, so base
// comes first.
typedef struct JpegSource
{
    struct jpeg_source_mgr base;
    QmImageInput* in;
    JOCTET* buffer;
    boolean startOfFile;
} JpegSource;

// Allocated on the heap by QmReadJpeg, so what JpegDecode writes after setjmp is still intact when
// an error jumps back.
typedef struct JpegRead
{
    struct jpeg_decompress_struct info;
    JpegError error;
    struct jpeg_progress_mgr progress;
    uint32_t* pixels;
    const QmPixelTarget* target;
    PixelRows out;
} JpegRead;

// The library requires that this does not return. The text is formatted while info is still valid
// and read later by QmReadJpeg.
static void JpegErrorExit(j_common_ptr info)
{
    JpegError* error = (JpegError*)info->err;
    (*info->err->format_message)(info, error->message);
    longjmp(error->jump, 1);
}

static void JpegProgress(j_common_ptr info)
{
    // The library calls this repeatedly while it decodes. Scan 1000 still passes and scan 1001
    // ends the read through the error exit. The first test keeps the cast to a decompressor valid.
    if (info->is_decompressor && ((j_decompress_ptr)info)->input_scan_number > JPEG_MAX_SCANS)
    {
        ERREXIT(info, JERR_NOTIMPL);
    }
}

static void JpegInitSource(j_decompress_ptr info)
{
    ((JpegSource*)info->src)->startOfFile = TRUE;
}

static boolean JpegFillInput(j_decompress_ptr info)
{
    JpegSource* src = (JpegSource*)info->src;
    int n = src->in->read(src->in->handle, src->buffer, JPEG_INPUT_BUFFER);
    if (n <= 0)
    {
        // With nothing read at all there is no header to finish from, so an empty input is an
        // error. Later on, running dry is only a warning, and the read can still succeed.
        if (src->startOfFile)
        {
            ERREXIT(info, JERR_INPUT_EMPTY);
        }
        WARNMS(info, JWRN_JPEG_EOF);
        // A fake end-of-image marker lets a truncated file finish decoding.
        src->buffer[0] = (JOCTET)0xFF;
        src->buffer[1] = (JOCTET)JPEG_EOI;
        n = 2;
    }
    src->base.next_input_byte = src->buffer;
    src->base.bytes_in_buffer = (size_t)n;
    src->startOfFile = FALSE;
    // TRUE tells the library that data is available. This source has no suspended state: it
    // delivers bytes, the substitute marker, or an error exit.
    return TRUE;
}

static void JpegSkipInput(j_decompress_ptr info, long count)
{
    JpegSource* src = (JpegSource*)info->src;
    if (count <= 0)
    {
        return;
    }
    // With 1000 bytes buffered and a count of 5000, the first round leaves 4000, the refill brings
    // up to 4096, and a full one leaves 96 after the skip. Past the end of the input each refill
    // still supplies 2 bytes, so the count keeps falling and the loop ends.
    while (count > (long)src->base.bytes_in_buffer)
    {
        count -= (long)src->base.bytes_in_buffer;
        JpegFillInput(info);
    }
    src->base.next_input_byte += count;
    src->base.bytes_in_buffer -= (size_t)count;
}

// Nothing to do: the source and its buffer live in the library's pool, and the input belongs to
// the caller.
static void JpegTermSource(j_decompress_ptr info)
{
    (void)info;
}

static void SetJpegFileSource(j_decompress_ptr info, QmImageInput* in)
{
    // Permanent pool memory lasts until jpeg_destroy_decompress releases it. A failed allocation
    // goes through the error exit instead of returning NULL, so this may run only after setjmp.
    JpegSource* src =
        (JpegSource*)(*info->mem->alloc_small)((j_common_ptr)info, JPOOL_PERMANENT, sizeof(JpegSource));
    src->buffer = (JOCTET*)(*info->mem->alloc_small)((j_common_ptr)info, JPOOL_PERMANENT, JPEG_INPUT_BUFFER);
    src->in = in;
    src->startOfFile = TRUE;
    src->base.init_source = JpegInitSource;
    src->base.fill_input_buffer = JpegFillInput;
    src->base.skip_input_data = JpegSkipInput;
    src->base.resync_to_restart = jpeg_resync_to_restart;
    src->base.term_source = JpegTermSource;
    // An empty buffer makes the library call JpegFillInput for its first byte.
    src->base.bytes_in_buffer = 0;
    src->base.next_input_byte = NULL;
    info->src = &src->base;
}

static int JpegDecode(JpegRead* read, QmImageInput* in, QmDecodedImage* out)
{
    // Set before the decompressor is created, because creation itself can already end in the error
    // exit.
    if (setjmp(read->error.jump))
    {
        return 0;
    }
    j_decompress_ptr info = &read->info;
    jpeg_create_decompress(info);
    // The memory manager exists only after jpeg_create_decompress, which also clears info apart
    // from its error manager. The limit, the progress hook and the source must therefore be set
    // after it.
    info->mem->max_memory_to_use = 16777216L;
    read->progress.progress_monitor = JpegProgress;
    info->progress = &read->progress;
    SetJpegFileSource(info, in);
    jpeg_read_header(info, TRUE);

    // The library's message names the limit given here.
    int limit = QmSideLimit(read->target);
    if (info->image_width > (JDIMENSION)limit || info->image_height > (JDIMENSION)limit)
    {
        ERREXIT1(info, JERR_IMAGE_TOO_BIG, limit);
    }
    int side = QmImageSide(info->image_width, info->image_height);
    if (side == 0)
    {
        ERREXIT1(info, JERR_IMAGE_TOO_BIG, QM_MAX_IMAGE_SIDE);
    }
    // libjpeg-turbo's extended space delivers blue, green, red, 255 for colour
    // and grey files alike.
    info->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(info);
    // The rows are laid out for four bytes per pixel at the picture's full size, so any other
    // output shape is refused before a row is written.
    if (info->output_components != 4 || info->output_width != info->image_width ||
        info->output_height != info->image_height)
    {
        ERREXIT(info, JERR_NOTIMPL);
    }
    // Alpha is passed as 0, because the fourth byte is 255 throughout.
    if (!TakeTarget(read->target, (int)info->image_width, (int)info->image_height, side, 0, &read->out))
    {
        ERREXIT(info, JERR_NOTIMPL);
    }
    uint32_t* first = read->out.external;
    if (!first)
    {
        read->pixels = AllocatePixels(side);
        if (!read->pixels)
        {
            ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
        }
        first = read->pixels;
    }
    // The library advances output_scanline with each row it delivers, so the row address follows
    // from it without a counter here.
    while (info->output_scanline < info->output_height)
    {
        JSAMPROW row = (JSAMPROW)(first + (size_t)info->output_scanline * read->out.pitch);
        if (jpeg_read_scanlines(info, &row, 1) != 1)
        {
            ERREXIT(info, JERR_INPUT_EOF);
        }
    }
    // Runs the library's closing checks and reads on to the end marker; an error here still fails
    // the read.
    jpeg_finish_decompress(info);

    out->pixels = read->pixels;
    out->width = (int)info->image_width;
    out->height = (int)info->image_height;
    out->side = side;
    out->alpha = 0;
    // Ownership passes to the result here, as in PngDecode.
    read->pixels = NULL;
    return 1;
}

int QmReadJpeg(QmImageInput* in, const QmPixelTarget* target, QmDecodedImage* out, char* error,
               size_t errorSize)
{
    memset(out, 0, sizeof *out);
    JpegRead* read = (JpegRead*)calloc(1, sizeof(JpegRead));
    if (!read)
    {
        SetError(error, errorSize, "out of memory");
        return 0;
    }
    // The error manager must be in place before JpegDecode creates the decompressor.
    // jpeg_std_error fills in every handler, so the own exit handler is put in after it.
    read->info.err = jpeg_std_error(&read->error.base);
    read->error.base.error_exit = JpegErrorExit;
    read->target = target;
    int ok = JpegDecode(read, in, out);
    // Needed after success and failure. If creation failed early, the zeroed info has no memory
    // manager, and the library then has nothing to release.
    jpeg_destroy_decompress(&read->info);
    if (ok)
    {
        // Linear filtering at the picture's last row and column blends with
        // the padding, so it repeats the edges rather than holding garbage.
        RepeatEdges(read->out.external ? read->out.external : out->pixels, read->out.pitch,
                    (size_t)out->width, (size_t)out->height, (size_t)read->out.padWidth,
                    (size_t)read->out.padHeight);
    }
    else
    {
        // The message lies inside read, so it is copied out before read is freed below.
        SetError(error, errorSize, read->error.message);
        QmFreePixels(read->pixels);
    }
    free(read);
    return ok;
}
