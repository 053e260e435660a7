// TDrawSpec: the draw state handed down the sprite tree and to a texture's
// Draw: transform, registration point, tint, opacity, source rectangle, flags
// and blend mode.
#pragma once

#include "base/tmatrix.h"
#include "base/trect.h"
#include "base/tvec.h"

struct TDrawSpec
{
    // Bits of mFlags.
    enum
    {
        kFlipX = 0x01,
        kFlipY = 0x02,
        kSourceRect = 0x04, // draw only mSourceRect of the image
        kRegPoint = 0x08    // place mRegPoint at the local origin instead of centring the image
    };

    TMat3 mMatrix;            // local-to-parent transform; its third row is the position
    TVec2 mRegPoint;          // image pixel placed at the local origin with kRegPoint
    TVec4 mColor{1, 1, 1, 1}; // tint; textures use red, green and blue
    float mAlpha = 1.0f;      // opacity 0..1
    TRect mSourceRect;        // image pixels drawn with kSourceRect
    int mFlags = 0;
    int mBlendMode = -1; // -1 keeps the current blend mode

    TDrawSpec() = default;
    // Identity, scaled when scale is not exactly 1, then moved to the position
    // (the position itself is not scaled).
    TDrawSpec(const TVec2& position, float alpha, float scale, int flags) : mAlpha(alpha), mFlags(flags)
    {
        if (scale != 1.0f)
        {
            mMatrix.ScaleUniform(scale);
        }
        mMatrix[2] = TVec3(position.x, position.y, 1.0f);
    }

    // The state a child draws with: the own transform followed by the
    // parent's, opacity multiplied, flips toggled down the tree (the source
    // rectangle and registration bits stay the own ones) and the parent's
    // blend mode where the own one is -1. Tint, registration point and source
    // rectangle are the own spec's: the parent's tint does not reach children.
    static TDrawSpec Combine(const TDrawSpec& own, const TDrawSpec& parent)
    {
        TDrawSpec out = own;
        out.mMatrix = Multiply(own.mMatrix, parent.mMatrix);
        out.mAlpha = own.mAlpha * parent.mAlpha;
        out.mFlags = own.mFlags ^ (parent.mFlags & (kFlipX | kFlipY));
        if (own.mBlendMode == -1)
        {
            out.mBlendMode = parent.mBlendMode;
        }
        return out;
    }
};
