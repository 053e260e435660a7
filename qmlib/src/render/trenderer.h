// TRenderer: the portable drawing facade. Every engine and game drawing call
// passes through it; it keeps the drawing-state protocol (frame, 2-D, 3-D,
// render target), the clip stack, the current texture, the frame rate and the
// debug overlay, and hands everything else to the display handler unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/trect.h"
#include "base/tstring.h"
#include "base/tvalues.h"

class TTexture;
class TTextLayout;
class TDxDisplayHandler;

// One 32-byte vertex; the meaning of the fields depends on the kind of the set
// that holds it:
//   kind 0     x, y, z, nx, ny, nz, u, v                          (lit by the device)
//   kind 1, 2  x, y, z, reserved, diffuse, specular, u, v         (pre-lit)
//   kind 3     sx, sy, sz, rhw, diffuse, specular, u, v           (pre-transformed, pixels)
// Colours are TColor words (alpha in the top byte).
struct TVertex
{
    float x, y, z;
    union
    {
        float nx;
        float reserved;
        float rhw;
    };
    union
    {
        float ny;
        uint32_t diffuse;
    };
    union
    {
        float nz;
        uint32_t specular;
    };
    float u, v;
};
static_assert(sizeof(TVertex) == 32, "a vertex is 32 bytes");

// A non-owning list of vertices handed to TRenderer::DrawVertices: the vertex
// array belongs to the caller and must outlive the draw call.
class TVertexSet
{
public:
    enum
    {
        kNormalVertices = 0,
        kLVertices = 2,
        kTLVertices = 3
    };

    TVertexSet() = default;
    TVertexSet(int kind, TVertex* vertices, int count) : mKind(kind), mVertices(vertices), mCount(count) {}

    // Kind 2: sprites, fills, sliders and particles.
    void SetLVertices(TVertex* vertices, int count) { *this = TVertexSet(kLVertices, vertices, count); }
    // Kind 3: the vector-font drawer.
    void SetTLVertices(TVertex* vertices, int count) { *this = TVertexSet(kTLVertices, vertices, count); }
    void SetCount(int count) { mCount = count; }

    int GetKind() const { return mKind; }
    TVertex* GetVertices() const { return mVertices; }
    int GetCount() const { return mCount; }

private:
    int mKind = kNormalVertices;
    TVertex* mVertices = nullptr;
    int mCount = 0;
};

// Fills four kind-2 vertices (a triangle fan: top-left, top-right,
// bottom-right, bottom-left) for one textured rectangle. The corners are
// transformed by m and written back; uv[0] is the top-left and uv[1] the
// bottom-right texture coordinate.
void BuildQuadVertices(const TVec2& origin, TVertex out[4], TVec2 corners[4], const TVec2 uv[2],
                       const TMat3& m, float alpha, float red, float green, float blue);

// What a text drawn to the screen keeps for its next drawing: the record it
// was last drawn from and where its spans fell (see TRenderer::BeginText).
struct TTextMemo
{
    uint64_t record = 0;
    TRect bounds;
    bool known = false;
};

class TRenderer
{
public:
    // Blend modes as every caller numbers them.
    enum
    {
        kBlendNormal = 0,
        kBlendOpaque = 1,
        kBlendAdditive = 2,
        kBlendSubtractive = 3,
        kBlendMultiplicative = 4
    };
    // Direct3D primitive types the engine draws.
    enum
    {
        kLineList = 2,
        kTriangleList = 4,
        kTriangleFan = 6
    };

    // The singleton, created with its display handler on the first call.
    static TRenderer* Get();
    // The singleton or null; never creates it.
    static TRenderer* Peek();
    static void Shutdown();

    // State protocol.
    bool BeginDraw(bool copyFront);
    int EndDraw(bool present);
    // Whether the last frame ended with a present came out the same as the
    // picture already on screen (nothing new was shown).
    bool IsFrameUnchanged() const;
    // A probe: the drawing calls between BeginProbe and EndProbe change no
    // pixel and show nothing; they only add to a signature of the frame they
    // would draw, which EndProbe returns. When it equals GetShownSignature the
    // picture on screen is that frame already, and drawing it again is
    // wasted. Viewports and clip rectangles still take effect, so that
    // windows read them as in a real frame. BeginProbe fails inside a frame.
    // A frame begun right after a probe that found the picture changed draws
    // only the part of the screen where the probe's drawing calls differ from
    // those of the picture on screen (when that is known and small enough):
    // its calls are the same, but no pixel outside that part changes.
    bool BeginProbe();
    uint64_t EndProbe();
    // The part of the screen the frame being drawn redraws; false when it
    // redraws the whole.
    bool GetFrameRegion(TRect* region) const;
    // Whether the last frame ended redrew only a part.
    bool WasFramePartial() const { return mLastFramePartial; }
    bool IsProbing() const { return mProbing; }
    // The signature of the picture on screen, as the last frame presented
    // left it; 0 when unknown (nothing presented yet, a present that failed,
    // the debug overlay on).
    uint64_t GetShownSignature() const { return mShownSignature; }
    bool Begin2d();
    void End2d();
    bool Begin3d();
    void End3d();
    bool BeginRenderTarget(const std::shared_ptr<TTexture>& target, int mode);
    void EndRenderTarget();
    bool Is2d() const { return mIn2d; }
    bool Is3d() const { return mIn3d; }
    bool IsDrawing() const { return mInDraw || mInRenderTarget; }

    // Text drawn to the screen is signed by its record (a hash of everything
    // its spans are made from) instead of by its spans. BeginText signs the
    // record and answers whether the spans must be made: not in a probe, nor
    // away from the part a frame redraws, when the memo knows where spans of
    // the same record fall. When they are made, EndText follows them and
    // keeps their place in the memo. Either way the texture is none after.
    bool BeginText(uint64_t record, const TTextMemo& memo);
    void EndText(TTextMemo& memo);

    // Drawing.
    void DrawVertices(int primitiveType, const TVertexSet& vertices);
    // The same, for vertices whose every varying field is in `summary` (the
    // others alike in every vertex of every call): the summary is signed in
    // place of the vertices, a fraction of the bytes for long lists.
    void DrawVertices(int primitiveType, const TVertexSet& vertices, const void* summary, size_t bytes);
    void DrawIndexedVertices(int primitiveType, const TVertexSet& vertices, const uint16_t* indices,
                             int indexCount);
    void FillRect(const TRect& rect, const TVec4& colour, const std::shared_ptr<TTexture>& target = nullptr);
    void SetTexture(const std::shared_ptr<TTexture>& texture);
    std::shared_ptr<TTexture> GetTexture() const { return mTexture; }
    void SetBlendMode(int mode);
    void SetCullMode(int mode);
    void SetTextureFilter(int mode);
    bool NeedsSquareTextures() const;

    // Viewport and clipping.
    TRect GetViewport() const;
    void PushViewport(const TRect& rect);
    void PopViewport();
    void PushClipRect(const TRect& rect);
    void PopClipRect();
    TRect GetClipRect() const;

    // Options.
    void SetRenderOption(const TString& name, const TString& value);
    TString GetRenderOption(const TString& name) const;

    // Debug overlay (Alt+F1).
    void ToggleDebugOverlay() { mOverlayOn = !mOverlayOn; }
    bool IsDebugOverlayOn() const { return mOverlayOn; }
    float GetFramesPerSecond() const { return mFramesPerSecond; }

    TDxDisplayHandler* GetDisplayHandler() const { return mDisplayHandler; }

private:
    TRenderer();
    ~TRenderer();
    TRenderer(const TRenderer&) = delete;
    TRenderer& operator=(const TRenderer&) = delete;

    void DrawDebugOverlay();
    // Adds to the signature of the frame being drawn or probed.
    void Sign(const void* data, size_t bytes);
    void Sign(uint64_t value);
    void SignTexture(const std::shared_ptr<TTexture>& texture);
    void SignRect(const TRect& rect);
    uint64_t VertexHash(uint64_t tag, const TVertexSet& vertices) const;
    // Signs a drawing call (its hash) and makes it an item; false when the
    // device need not draw it (outside the part the frame redraws).
    bool DrawCall(uint64_t call, const TVertexSet& vertices);
    // Calls sign, and set the state items are drawn under, except those the
    // display makes back into the renderer and the spans of a text.
    bool Signing() const { return mSignQuiet == 0 && !mInText; }
    // A new signature and list of items, from no state.
    void StartSigning();
    // The signature so far, with what may change the screen's picture
    // outside the drawing calls (a new display, a window event); never 0.
    uint64_t FinishSignature() const;

    // Each drawing call of a frame or probe on the screen is an item: a hash
    // of the call with the state it draws under, and the screen pixels it
    // may touch. Two frames whose items differ only at some places differ
    // only inside those items' places, before and after.
    struct TDrawItem
    {
        uint64_t hash;
        TRect bounds;
    };
    bool RecordsItems() const { return mScreenFrame && !mInRenderTarget && mSignQuiet == 0; }
    void AddItem(uint64_t call, const TRect& bounds);
    // Where the vertices may draw: their box, padded for filtering and
    // wide lines, within the viewport and clip (all of those in 3-D).
    TRect VertexBounds(const TVertexSet& vertices) const;
    TRect DrawableArea(const TRect& viewport) const;
    // Whether a real draw of that place can be left out of the frame.
    bool OutsideRegion(const TRect& bounds) const;
    // The part the probe's items differ from those on screen, or false.
    bool FindChangedRegion(TRect* region) const;

    static constexpr int kFrameRing = 15;

    uint64_t mSignature = 0;
    uint64_t mShownSignature = 0;

    std::vector<TDrawItem> mItems;
    std::vector<TDrawItem> mProbeItems;
    std::vector<TDrawItem> mShownItems;
    uint64_t mShownEpoch = 0;
    bool mShownItemsValid = false;
    bool mProbeFresh = false;
    bool mScreenFrame = false;
    bool mPartial = false;
    bool mLastFramePartial = false;
    // The frame began over the picture on screen (its calls are not all it shows).
    bool mFrameOverOld = false;
    TRect mRegion;
    // The state items are drawn under, as the signed calls set it.
    uint64_t mStateTexture = 0, mStateBlend = 0, mStateCull = 0, mStateFilter = 0, mStateOptions = 0;
    // A text whose spans are being made.
    bool mInText = false;
    uint64_t mTextRecord = 0;
    TRect mTextBounds;
    bool mTextAny = false;
    bool mProbing = false;
    int mSignQuiet = 0;
    // The texture being drawn into between BeginRenderTarget and EndRenderTarget.
    std::weak_ptr<TTexture> mRenderTarget;

    uint32_t mRingIndex = 0;
    float mFramesPerSecond = 0.0f;
    uint32_t mFrameTimes[kFrameRing] = {};
    bool mOverlayOn = false;
    TTextLayout* mOverlayText = nullptr;
    std::shared_ptr<TTexture> mTexture;
    std::vector<TRect> mClipStack;
    bool mIn2d = false;
    bool mIn3d = false;
    bool mInDraw = false;
    bool mInRenderTarget = false;
    TDxDisplayHandler* mDisplayHandler = nullptr;
};
