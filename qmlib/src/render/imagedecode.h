// The three image decoders of the texture loader. Each reads an image named by
// an asset name through the engine's files and delivers a square buffer of
// side x side 32-bit pixels (bytes blue, green, red, alpha; the picture at the
// top-left), side being the smallest power of two not below the larger of the
// image's width and height. A failed decode logs a line naming the file and
// the reason, once per log (a picture may be asked for again every frame),
// and leaves no buffer. No decoder throws: running out of memory in one is a
// failed decode like any other.
#pragma once

#include <cstdint>

// maxSide, when above 0, is the largest width and height the caller takes: a
// header asking for more is refused, with a log line, before anything is decoded.
bool DecodePng(const char* name, uint32_t** buffer, int* width, int* height, int* side, int* alpha);
bool DecodeJpeg(const char* name, uint32_t** buffer, int* width, int* height, int* side);
// The alpha flag is only written when the answer is known; callers set it to 0.
// The library runs in a copy of the program held to a CPU time and a memory
// bound that follow the side limit: a picture past them is refused, and asked
// for again in that run is refused at once until its bytes change; a crash of
// the library refuses only that picture. Any thread may call it.
bool DecodeJpeg2000(const char* name, uint32_t** buffer, int* width, int* height, int* side, int* alpha,
                    int maxSide = 0);

// Takes a picture's rows away from a decoder's own buffer: told the size, the
// square side and the alpha answer before any pixel is decoded, it returns the
// first of rows pitch pixels apart covering padWidth x padHeight pixels (at
// least the picture), which the decoder fills with the picture and the padding
// its square buffer would hold there; or null to leave the decoder its buffer.
class TPixelSink
{
public:
    virtual uint32_t* Rows(int width, int height, int side, int alpha, int* pitch, int* padWidth,
                           int* padHeight) = 0;

protected:
    ~TPixelSink() = default;
};

// DecodePng and DecodeJpeg with a sink (may be null). When the sink took the
// picture, success leaves *buffer null.
bool DecodePngInto(const char* name, TPixelSink* sink, uint32_t** buffer, int* width, int* height, int* side,
                   int* alpha, int maxSide = 0);
bool DecodeJpegInto(const char* name, TPixelSink* sink, uint32_t** buffer, int* width, int* height, int* side,
                    int maxSide = 0);

// Each buffer is released by the function of the decoder that made it.
void ReleasePngImage(uint32_t* buffer);
void ReleaseJpegImage(uint32_t* buffer);
void ReleaseJpeg2000Image(uint32_t* buffer);
