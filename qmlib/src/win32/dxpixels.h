// Conversions between the engine's 32-bit ARGB words (TColor) and the pixels
// of DirectDraw surfaces of 15, 16, 24 and 32 bits, described by their bit
// count and channel masks.
#pragma once

#include <cstdint>

struct TPixelLayout
{
    int bitCount = 0; // 15, 16, 24 or 32; anything else converts nothing
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    uint32_t alpha = 0;

    int BytesPerPixel() const { return bitCount == 15 ? 2 : bitCount / 8; }
    bool Convertible() const { return bitCount == 15 || bitCount == 16 || bitCount == 24 || bitCount == 32; }
};

int PopCount(uint32_t mask);
// Number of the lowest set bit; 0 for 0.
int LowBit(uint32_t mask);

// An ARGB word as a surface pixel. 15 and 16 bits keep the top bits of each
// channel; 24 and 32 bits place the bytes at their masks' lowest bits. Alpha
// comes from the word when keepAlpha is set, otherwise every alpha bit is set.
uint32_t PackPixel(uint32_t argb, const TPixelLayout& layout, bool keepAlpha);

// A surface pixel as an ARGB word: each channel shifted so that its top bit
// lands on bit 7 of its byte; alpha from the mask when readAlpha is set,
// otherwise 255.
uint32_t UnpackPixel(uint32_t pixel, const TPixelLayout& layout, bool readAlpha);

// Reads one pixel of the layout's size from memory (little-endian).
uint32_t LoadPixel(const uint8_t* at, int bytesPerPixel);
void StorePixel(uint8_t* at, int bytesPerPixel, uint32_t pixel);

// width x height words from source (pitch in words) into the surface memory
// (pitch in bytes). False when the layout cannot be converted.
bool PackRows(const uint32_t* source, int sourcePitch, uint8_t* surface, int surfacePitch, int width,
              int height, const TPixelLayout& layout, bool keepAlpha);
// The reverse: surface memory into ARGB words.
bool UnpackRows(const uint8_t* surface, int surfacePitch, uint32_t* dest, int destPitch, int width,
                int height, const TPixelLayout& layout, bool readAlpha);

// The colour-fill word of a surface: for each channel, mask AND trunc(value x
// mask), with the value from 0 to 1, summed over red, green, blue and alpha.
uint32_t FillWord(const TPixelLayout& layout, float red, float green, float blue, float alpha);
