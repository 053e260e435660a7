// PNG and JPEG decoding into the engine's square 32-bit pixel buffers.
// Written in C because both libraries report fatal errors by a non-local
// jump, which must never cross a C++ frame.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

// Largest image side the decoders accept; a header asking for more is refused
// before any buffer is made.
#define QM_MAX_IMAGE_SIDE 8192

    // Byte source of one image: read returns the number of bytes delivered, 0 at
    // the end of the data. It must not throw.
    typedef struct QmImageInput
    {
        void* handle;
        int (*read)(void* handle, void* buffer, int count);
    } QmImageInput;

    // A decoded image: side x side pixels, each a little-endian word with alpha in
    // the top byte (bytes blue, green, red, alpha); the picture at the top-left.
    typedef struct QmDecodedImage
    {
        uint32_t* pixels;
        int width;
        int height;
        int side;
        int alpha;
    } QmDecodedImage;

    // Where a decoder writes the picture instead of a square buffer of its own.
    // rows is called once the size and the alpha answer are known, before any
    // pixel is decoded, and must neither throw nor jump. It returns the first row
    // of an area of *padWidth x *padHeight pixels (at least the picture), rows
    // *pitch pixels apart, which the decoder fills: the picture and, around it,
    // the padding its square buffer would hold there. Null: the decoder uses a
    // buffer of its own.
    // maxSide, when above 0, is the largest width and height the caller takes:
    // a larger header is refused before anything is decoded. rows may be null
    // when only the limit is given.
    typedef struct QmPixelTarget
    {
        void* context;
        uint32_t* (*rows)(void* context, int width, int height, int side, int alpha, int* pitch,
                          int* padWidth, int* padHeight);
        int maxSide;
    } QmPixelTarget;

    // The smallest power of two not below the larger of width and height, or 0
    // when a side is not positive or above QM_MAX_IMAGE_SIDE.
    int QmImageSide(uint32_t width, uint32_t height);

    // The largest side a decode for the target accepts (target may be null).
    int QmSideLimit(const QmPixelTarget* target);

    // Each returns 1 on success with out filled, or 0 with out->pixels null and a
    // reason in error (error may be null). With a target (may be null) that took
    // the picture, out->pixels is null on success too.
    int QmReadPng(QmImageInput* in, const QmPixelTarget* target, QmDecodedImage* out, char* error,
                  size_t errorSize);
    int QmReadJpeg(QmImageInput* in, const QmPixelTarget* target, QmDecodedImage* out, char* error,
                   size_t errorSize);

    // Writes width x height pixels (words as the decoders give them: bytes blue,
    // green, red, alpha; rows pitch pixels apart, the top row first) to a PNG
    // file. Returns 1 on success, 0 with a reason in error (may be null).
    int QmWritePngFile(const char* path, const uint32_t* pixels, int width, int height, int pitch, char* error,
                       size_t errorSize);

    // Pixel buffers of side x side words, not cleared; every decoded buffer is
    // released with QmFreePixels.
    uint32_t* QmAllocatePixels(int side);
    void QmFreePixels(uint32_t* pixels);

    // Copies the last pixel of every image row to the end of its buffer row and
    // the last image row into the rows below it.
    void QmRepeatImageEdges(QmDecodedImage* image);

#ifdef __cplusplus
}
#endif
