// The mouse cursor of TDXContext: a hardware cursor made from a 32 x 32 image,
// or a software cursor composed here. The software cursor keeps its image as
// runs of premultiplied display-format pixels, saves the background under it in
// one of two surfaces, blends the runs over a copy of that background in a third
// surface and copies the result onto the target; the saved background goes back
// when the cursor moves. The main thread draws it into the back buffer just
// before each present.
#include "win32/dxcontext.h"

#include <algorithm>
#include <cmath>

#include "app/tplatform.h"
#include "base/log.h"
#include "base/ttask.h"
#include "render/ttexture.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxplatform.h"

// A macro rather than a function, so that __LINE__ gives the line of the failing call.
#define DIRECTX_ERROR(r) LogDxError((r), "dxcursor", __LINE__)

// Rebuilds the cursor images after the display has been restored.
class MouseTextureListener : public TTask
{
public:
    // The link between listener and context runs both ways. Each side clears the other's pointer
    // when it goes, so either may be destroyed first.
    explicit MouseTextureListener(TDXContext* context) : mContext(context) {}
    // Clearing the context's pointer also lets SetMouseImage register a new listener later, since
    // it makes one only while mMouseListener is null.
    ~MouseTextureListener() override
    {
        if (mContext)
            mContext->mMouseListener = nullptr;
    }

    bool Run() override
    {
        if (!mContext)
            return false;
        mContext->RebuildMouseImages();
        return true;
    }

    // Not owned; null once ReleaseMouseListener has detached the context, and Run then does
    // nothing.
    TDXContext* mContext;
};

namespace
{

// One colour channel of a display format: where it sits and how wide it is.
struct Channel
{
    DWORD mask;
    int shift;
    int bits;
};

// Finds the lowest set bit, then counts the set bits above it. The 16-bit green mask 0x07E0 gives
// shift 5 and bits 6. The mask has to be one unbroken group of bits, as counting stops at the
// first gap.
Channel ChannelOf(DWORD mask)
{
    Channel c = {mask, 0, 0};
    // A zero mask has no set bit for the search below to stop at. The channel stays 0 bits wide
    // and contributes nothing to a pixel.
    if (!mask)
        return c;
    while (!((mask >> c.shift) & 1))
        ++c.shift;
    while ((mask >> (c.shift + c.bits)) & 1)
        ++c.bits;
    return c;
}

struct DisplayFormat
{
    Channel r, g, b;
    int bytes; // 2, 3 or 4 per pixel
};

DisplayFormat FormatOf(const DDPIXELFORMAT& pf)
{
    DisplayFormat f;
    // Rounds the bit count up to whole bytes: 15 bits give 22 / 8 = 2, 24 give 3. Anything of 8
    // bits or less is raised to 2, because ReadPixel and WritePixel touch at least two bytes.
    f.bytes = std::max<int>(2, static_cast<int>(pf.dwRGBBitCount + 7) / 8);
    // A display mode may report no masks. The usual 8-8-8 layout is then assumed for three or four
    // bytes, and 5-6-5 for two.
    if (f.bytes > 2 && !pf.dwRBitMask)
    {
        f.r = ChannelOf(0xFF0000);
        f.g = ChannelOf(0xFF00);
        f.b = ChannelOf(0xFF);
        return f;
    }
    if (f.bytes == 2 && !pf.dwRBitMask)
    {
        f.r = ChannelOf(0xF800);
        f.g = ChannelOf(0x07E0);
        f.b = ChannelOf(0x001F);
        return f;
    }
    f.r = ChannelOf(pf.dwRBitMask);
    f.g = ChannelOf(pf.dwGBitMask);
    f.b = ChannelOf(pf.dwBBitMask);
    return f;
}

// An 8-bit channel value in the channel's width, and back.
uint32_t Narrow(uint32_t value8, const Channel& c)
{
    if (c.bits >= 8)
        return value8 << (c.bits - 8);
    // Keeps the top bits, so 255 in a 5-bit channel becomes 31. A channel of 0 bits shifts by 8
    // and gives 0.
    return value8 >> (8 - c.bits);
}

// Red 255, green 128, blue 0 in a 5-6-5 format become 31 << 11 | 32 << 5 | 0 = 0xFC00. Bits
// outside the three channels stay 0; BlendRuns relies on that when it keeps the destination's own
// spare bits.
uint32_t PackColour(uint32_t r, uint32_t g, uint32_t b, const DisplayFormat& f)
{
    return (Narrow(r, f.r) << f.r.shift) | (Narrow(g, f.g) << f.g.shift) | (Narrow(b, f.b) << f.b.shift);
}

// Reads byte by byte, lowest first, so a pixel needs no alignment and a 3-byte pixel at the end of
// a row does not read past itself.
uint32_t ReadPixel(const uint8_t* at, int bytes)
{
    switch (bytes)
    {
    case 2: return uint32_t(at[0]) | uint32_t(at[1]) << 8;
    case 3: return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
    default: return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    }
}

// The mirror of ReadPixel. It writes only the pixel's own bytes, so a 3-byte pixel leaves its
// right-hand neighbour alone.
void WritePixel(uint8_t* at, int bytes, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    if (bytes > 2)
        at[2] = uint8_t(value >> 16);
    if (bytes > 3)
        at[3] = uint8_t(value >> 24);
}

// destination channel = premultiplied source + destination x (255 - alpha) / 256
uint32_t BlendChannel(uint32_t source, uint32_t dest, uint32_t inverseAlpha, const Channel& c)
{
    // Both values are brought down to the channel's own range before the sum, so the channels
    // cannot disturb one another.
    const uint32_t s = (source & c.mask) >> c.shift;
    const uint32_t d = (dest & c.mask) >> c.shift;
    const uint32_t top = (1u << c.bits) - 1;
    // In a 5-bit channel with source 15, destination 31 and inverse alpha 127, this gives 15 + 31
    // * 127 / 256 = 15 + 15 = 30. The cap at the channel's maximum keeps an overflowing sum from
    // carrying into the next channel.
    return std::min(top, s + d * inverseAlpha / 256) << c.shift;
}

// The surface's width and height.
void SurfaceSize(IDirectDrawSurface7* surface, int* width, int* height)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    *width = *height = 0;
    // A null surface or a failed query leaves 0 x 0. DrawMouseImage then finds no drawing area and
    // draws nothing.
    if (surface && SUCCEEDED(surface->GetSurfaceDesc(&desc)))
    {
        *width = static_cast<int>(desc.dwWidth);
        *height = static_cast<int>(desc.dwHeight);
    }
}

// Rectangles that merely touch count as not overlapping. Each field is read just before the same
// field is written, so `out` may be one of the inputs, as DrawMouseImage does with its area.
bool Intersect(const RECT& a, const RECT& b, RECT* out)
{
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    return out->left < out->right && out->top < out->bottom;
}

// Copies `from` (in `source` coordinates) to (x, y) of `dest`.
HRESULT Copy(IDirectDrawSurface7* dest, LONG x, LONG y, IDirectDrawSurface7* source, const RECT& from)
{
    // The target rectangle takes the source's size, so Blt never stretches. Clipping is the
    // caller's job.
    RECT to = {x, y, x + (from.right - from.left), y + (from.bottom - from.top)};
    RECT src = from;
    return dest->Blt(&to, source, &src, DDBLT_WAIT, nullptr);
}
} // namespace

void TDXContext::ReleaseCursorSurfaces()
{
    for (IDirectDrawSurface7*& surface : mCursorSurfaces)
    {
        if (surface)
            surface->Release();
        surface = nullptr;
    }
    // The saved pixels went with the surfaces. A flag left set would have the next draw try to put
    // back a background that no longer exists.
    mBackgroundSaved = false;
}

// Detaches the listener without deleting it. A later Run finds its context null and returns false
// instead of reaching a context that has gone.
void TDXContext::ReleaseMouseListener()
{
    if (mMouseListener)
    {
        mMouseListener->mContext = nullptr;
        mMouseListener = nullptr;
    }
}

// Turns the desktop position into game pixels and stores it in mCursorPosition as well as
// returning it. With the pointer at 500, the client area at 100 and a scale of 2, the result is
// 200. DrawMouseImage does the reverse when it places the image.
POINT TDXContext::ReadMousePosition()
{
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    POINT origin = {0, 0};
    mDisplay.GetClientOrigin(&origin);
    float scale = DxViewportScale();
    // A scale of 0 would divide by zero; it counts as 1, here and in DrawMouseImage.
    if (scale == 0.0f)
        scale = 1.0f;
    POINT position = {static_cast<LONG>(static_cast<float>(cursor.x - origin.x) / scale),
                      static_cast<LONG>(static_cast<float>(cursor.y - origin.y) / scale)};
    mCursorPosition[0] = position.x;
    mCursorPosition[1] = position.y;
    return position;
}

// Cuts the image into horizontal runs of pixels that are not fully transparent. A row with alphas
// 0, 255, 255, 0, 128 gives a run of two at x = 1 and a run of one at x = 4. No texture gives no
// runs and counts as success.
bool TDXContext::BuildRuns(const std::shared_ptr<TTexture>& texture, std::vector<CursorRun>* runs)
{
    runs->clear();
    if (!texture)
        return true;
    int width = 0, height = 0;
    texture->GetSurfaceSize(&width, &height);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!texture->Lock(pixels, pitch))
    {
        // An image that cannot be locked is treated as a lost surface. DrawMouseImage draws
        // nothing while this flag is set, and RebuildMouseImages clears it before trying again.
        mSurfacesLost = true;
        mSurfacesToRebuild = true;
        return false;
    }
    // The runs hold pixels already packed for the current display mode, so they have to be built
    // again when that mode changes.
    const DisplayFormat format = FormatOf(mDisplayMode.ddpfPixelFormat);
    for (int y = 0; y < height; ++y)
    {
        // The pitch is counted in pixels here, since it steps a uint32_t pointer. The pitch in
        // BlendRuns is in bytes.
        const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width;)
        {
            if ((row[x] >> 24) == 0)
            {
                ++x;
                continue;
            }
            CursorRun run;
            run.x = static_cast<uint16_t>(x);
            run.y = static_cast<uint16_t>(y);
            for (; x < width && (row[x] >> 24) != 0; ++x)
            {
                const uint32_t argb = row[x];
                const uint32_t a = argb >> 24;
                // Multiplying by alpha now leaves only the destination's share for BlendRuns. Red
                // 200 at alpha 128 becomes 100, stored with inverse alpha 127.
                const uint32_t r = ((argb >> 16) & 0xFF) * a / 255;
                const uint32_t g = ((argb >> 8) & 0xFF) * a / 255;
                const uint32_t b = (argb & 0xFF) * a / 255;
                run.pixels.push_back({PackColour(r, g, b, format), static_cast<uint8_t>(255 - a)});
            }
            runs->push_back(std::move(run));
        }
    }
    texture->Unlock();
    return true;
}

// Makes the two background surfaces and the composing surface, each of the cursor's size. It
// returns true when video memory runs out as well, with the cursor marked disabled; false means
// another failure, which asks for a rebuild.
bool TDXContext::CreateCursorSurfaces(int width, int height)
{
    ReleaseCursorSurfaces();
    IDirectDraw7* directDraw = mDisplay.GetDirectDraw();
    if (!directDraw)
        return false;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    // Sharing the display's format lets Blt copy to and from the target without conversion, and
    // lets BlendRuns use the display's channel masks.
    desc.ddpfPixelFormat = mDisplayMode.ddpfPixelFormat;
    for (IDirectDrawSurface7*& surface : mCursorSurfaces)
    {
        HRESULT r = directDraw->CreateSurface(&desc, &surface, nullptr);
        if (r == DDERR_OUTOFVIDEOMEMORY)
        {
            // Managed textures can be loaded again, so they give up their video memory for one
            // more try.
            if (mDirect3D)
                mDirect3D->EvictManagedTextures();
            r = directDraw->CreateSurface(&desc, &surface, nullptr);
            if (r == DDERR_OUTOFVIDEOMEMORY)
            {
                surface = nullptr;
                ReleaseCursorSurfaces();
                // No software cursor can be drawn without its surfaces. DrawMouseImage leaves when
                // it finds them null, and MayDrawCursor marks the screen dirty instead of allowing
                // a draw.
                mCursorDisabled = true;
                return true;
            }
        }
        if (FAILED(r))
        {
            // ReleaseCursorSurfaces releases whatever is not null, so a failed creation must not
            // leave a stray value behind.
            surface = nullptr;
            DIRECTX_ERROR(r);
            ReleaseCursorSurfaces();
            mSurfacesToRebuild = true;
            return false;
        }
    }
    mCursorDisabled = false;
    return true;
}

// There are two image slots, software and hardware. While the "activex" setting is empty, a
// hardware image becomes a real Windows cursor; otherwise it is kept in the hardware slot and
// drawn in software, ahead of the software image.
bool TDXContext::SetMouseImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware)
{
    if (!mDevice)
        return false;
    LockMouse();
    // Read before RestoreMouseImage, which may reset the last drawn position to -1 and so lose the
    // answer.
    const bool wasShowing = mLastDrawnPosition[0] != -1 && mCursorWidth > 0;
    // The old image has to leave the screen while its surfaces and rectangles still describe it.
    // The lock is taken again inside, so it must allow nesting on one thread.
    RestoreMouseImage();

    if (hardware && TPlatform::GetSetting("activex").Length() == 0)
    {
        const bool result = CreateHardwareCursor(texture, hotX, hotY);
        UnlockMouse();
        return result;
    }

    if (hardware)
    {
        mHardwareSlotImage = texture;
        mHardwareSlotHotSpot[0] = hotX;
        mHardwareSlotHotSpot[1] = hotY;
        BuildRuns(texture, &mHardwareSlotRuns);
    }
    else
    {
        mSoftwareImage = texture;
        // Offsets are stored negated: a hot spot of 5 puts the image's left edge 5 pixels left of
        // the pointer. RebuildMouseImages negates them back.
        mSoftwareOffset[0] = -hotX;
        mSoftwareOffset[1] = -hotY;
        BuildRuns(texture, &mSoftwareRuns);
    }

    // One listener serves all later images, since it rebuilds from whatever the slots hold when it
    // runs.
    if (mSoftwareImage && !mMouseListener)
    {
        if (TPlatform* platform = TPlatform::Get())
        {
            mMouseListener = new MouseTextureListener(this);
            platform->AddRestoreTask(mMouseListener);
        }
    }

    // The hardware-slot image, while one is set, is the one drawn.
    const bool slotIsDrawn = hardware ? (mHardwareSlotImage != nullptr) : (mHardwareSlotImage == nullptr);
    bool result = true;
    const std::shared_ptr<TTexture>& drawn = mHardwareSlotImage ? mHardwareSlotImage : mSoftwareImage;
    // Surfaces are remade only when the drawn image changes. A software image set behind an
    // occupied hardware slot just waits. Emptying the hardware slot uncovers the software image,
    // whose size may differ, so that case counts too.
    if (slotIsDrawn || (hardware && !texture))
    {
        if (drawn)
        {
            const int* hot = mHardwareSlotImage ? mHardwareSlotHotSpot : nullptr;
            mDrawnOffset[0] = hot ? -hot[0] : mSoftwareOffset[0];
            mDrawnOffset[1] = hot ? -hot[1] : mSoftwareOffset[1];
            int width = 0, height = 0;
            drawn->GetSurfaceSize(&width, &height);
            mCursorWidth = width;
            mCursorHeight = height;
            result = CreateCursorSurfaces(width, height);
            // Surfaces alone are not enough: if BuildRuns could not read the image, mSurfacesLost
            // is set and the request to rebuild has to stand.
            if (result && !mSurfacesLost)
                mSurfacesToRebuild = false;
        }
        else
        {
            mCursorWidth = mCursorHeight = 0;
            ReleaseCursorSurfaces();
        }
        mDisplay.UpdateBounds();
        if (wasShowing)
        {
            ResetCursor();
            // The -1 asks for the real mouse position, and `true` draws into the back buffer.
            DrawMouseImage(-1, -1, true);
        }
    }
    UnlockMouse();
    return result;
}

bool TDXContext::CreateHardwareCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY)
{
    // Cursors with an alpha channel need Windows XP.
    if (!IsWindowsXPOrLater())
        return false;
    if (!texture)
    {
        // An empty hardware slot leaves the software image to be drawn.
        if (mHardwareCursor)
            DestroyCursor(mHardwareCursor);
        mHardwareCursor = nullptr;
        SetCursor(nullptr);
        return true;
    }

    constexpr int kSide = 32;
    BITMAPV5HEADER header = {};
    // The V5 header is used because it can declare an alpha mask, which the cursor needs for soft
    // edges.
    header.bV5Size = sizeof(header);
    header.bV5Width = kSide;
    header.bV5Height = -kSide; // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    if (!colour || !bits)
    {
        if (colour)
            DeleteObject(colour);
        return false;
    }

    uint32_t* out = static_cast<uint32_t*>(bits);
    int width = 0, height = 0;
    texture->GetSurfaceSize(&width, &height);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (texture->Lock(pixels, pitch))
    {
        // A larger image is cropped to its top left 32 x 32 pixels; a smaller one fills only that
        // corner.
        const int w = std::min(width, kSide), h = std::min(height, kSide);
        for (int y = 0; y < h; ++y)
            std::copy(pixels + static_cast<ptrdiff_t>(y) * pitch, pixels + static_cast<ptrdiff_t>(y) * pitch + w,
                      out + y * kSide);
        texture->Unlock();
    }

    // CreateIconIndirect requires a mask bitmap even when the colour bitmap carries alpha. One bit
    // per pixel makes 32 * 32 / 8 = 128 bytes.
    const uint8_t maskBits[kSide * kSide / 8] = {};
    HBITMAP mask = CreateBitmap(kSide, kSide, 1, 1, maskBits);
    ICONINFO info = {};
    // FALSE makes this a cursor rather than an icon, so the hot spot is honoured.
    info.fIcon = FALSE;
    info.xHotspot = static_cast<DWORD>(hotX);
    info.yHotspot = static_cast<DWORD>(hotY);
    info.hbmMask = mask;
    info.hbmColor = colour;
    HCURSOR cursor = CreateIconIndirect(&info);
    if (cursor)
    {
        // The old cursor is destroyed only once the new one exists, so a failed creation leaves
        // the old one in use.
        if (mHardwareCursor)
            DestroyCursor(mHardwareCursor);
        mHardwareCursor = cursor;
        mHardwareHotSpot[0] = hotX;
        mHardwareHotSpot[1] = hotY;
        SetCursor(cursor);
    }
    // CreateIconIndirect copies both bitmaps, so these still belong to this method.
    DeleteObject(colour);
    if (mask)
        DeleteObject(mask);
    return true;
}

// Hides the Windows cursor whenever the image is drawn in software, so that two pointers do not
// show at once. A full-screen display always gets the null cursor here.
void TDXContext::ApplyCursor(bool show)
{
    if (show && mHardwareCursor && mDisplay.IsWindowed())
        SetCursor(mHardwareCursor);
    else
        SetCursor(nullptr);
}

// Passing x = -1 means "wherever the mouse is"; other values are an explicit position in game
// pixels. The main thread draws into the back buffer, other callers into the front buffer, where
// the old image must be erased first.
POINT TDXContext::DrawMouseImage(int x, int y, bool fromMainThread)
{
    const POINT stored = {mCursorPosition[0], mCursorPosition[1]};
    TPlatformWin32* platform = DxPlatformWin32();
    // A full-screen game that is not the active application must not draw over whatever has
    // replaced it.
    const bool focusLost = platform && !mDisplay.IsWindowed() && !platform->IsAppActive();
    if (mSurfacesLost || focusLost)
        return stored;
    // Windows draws this cursor itself, so only the stored position needs refreshing.
    if (mHardwareCursor && mDisplay.IsWindowed())
    {
        LockMouse();
        const POINT position = ReadMousePosition();
        UnlockMouse();
        return position;
    }
    if (!mCursorShown)
        return stored;

    if (!fromMainThread)
    {
        RECT rect = {mCursorPosition[0] + mDrawnOffset[0], mCursorPosition[1] + mDrawnOffset[1],
                     mCursorPosition[0] + mDrawnOffset[0] + mCursorWidth,
                     mCursorPosition[1] + mDrawnOffset[1] + mCursorHeight};
        if (!MayDrawCursor(rect, x != -1))
            return stored;
    }
    if (mCursorWidth == 0 || mCursorHeight == 0)
        return POINT{x, y};

    // A polling call from another thread gives up after a short wait, as SetDisplay holds this
    // lock for the whole of a display change. The main thread and explicit positions wait as long
    // as it takes.
    if (!LockMouse(fromMainThread || x != -1 ? INFINITE : 5))
        return stored;

    POINT position = {x, y};
    if (x == -1)
        position = ReadMousePosition();
    else
    {
        mCursorPosition[0] = x;
        mCursorPosition[1] = y;
    }

    IDirectDrawSurface7* target = nullptr;
    if (fromMainThread)
    {
        target = mDisplay.GetBackBuffer();
        // The frame in the back buffer has been drawn anew, so a background saved earlier would
        // put old pixels into it.
        mBackgroundSaved = false;
        mDrawingToBack = true;
    }
    else
    {
        // A full-screen display whose position is already known gets no front-buffer target, and
        // the check below leaves.
        const bool drawable = mDisplay.IsWindowed() || !mPositionKnown;
        target = drawable ? mDisplay.GetFrontBuffer() : nullptr;
        mDrawingToBack = false;
    }
    if (!target || !mCursorSurfaces[0] || !mCursorSurfaces[1] || !mCursorSurfaces[2])
    {
        UnlockMouse();
        return stored;
    }

    // Nothing to do if the pointer has not moved. The main thread skips this test because its new
    // frame holds no cursor yet.
    if (!fromMainThread && mBackgroundSaved && mPositionKnown && position.x == mLastDrawnPosition[0] &&
        position.y == mLastDrawnPosition[1])
    {
        UnlockMouse();
        return position;
    }

    // Game pixels to target pixels.
    float scale = DxViewportScale();
    if (scale == 0.0f)
        scale = 1.0f;
    // Rounds to the nearest pixel: 7 at scale 1.25 is 8.75 and becomes 9. floor keeps the rounding
    // even for negative positions, where a plain cast would round towards zero.
    const LONG sx = static_cast<LONG>(std::floor(static_cast<float>(position.x) * scale + 0.5f));
    const LONG sy = static_cast<LONG>(std::floor(static_cast<float>(position.y) * scale + 0.5f));

    int targetWidth = 0, targetHeight = 0;
    SurfaceSize(target, &targetWidth, &targetHeight);
    // The front buffer of a windowed display is the whole desktop.
    POINT origin = {0, 0};
    if (!fromMainThread && mDisplay.IsWindowed())
        mDisplay.GetClientOrigin(&origin);
    const RECT client = {origin.x, origin.y, origin.x + (mDisplay.GetWindowRect().right - mDisplay.GetWindowRect().left),
                         origin.y + (mDisplay.GetWindowRect().bottom - mDisplay.GetWindowRect().top)};
    const LONG px = sx + origin.x, py = sy + origin.y;
    if (mDisplay.IsWindowed() && (px < client.left || py < client.top || px >= client.right || py >= client.bottom))
    {
        // The pointer has left the client area, so the image is taken away. RestoreMouseImage may
        // reset the stored position to -1, hence the fresh reading after it.
        RestoreMouseImage();
        ReadMousePosition();
        UnlockMouse();
        return stored;
    }

    // The drawing area: the target's pixels, within the client area of a windowed display.
    RECT area = {0, 0, targetWidth, targetHeight};
    if (!fromMainThread && mDisplay.IsWindowed())
        Intersect(area, client, &area);

    // `full` is the whole image and may hang over an edge; `shown` is the part inside the area.
    // With px = 2 and an offset of -5, full.left is -3, shown.left is 0 and inCursor.left is 3.
    const RECT full = {px + mDrawnOffset[0], py + mDrawnOffset[1], px + mDrawnOffset[0] + mCursorWidth,
                       py + mDrawnOffset[1] + mCursorHeight};
    RECT shown;
    if (!Intersect(full, area, &shown))
    {
        UnlockMouse();
        return position;
    }
    // The shown part in the cursor surfaces' coordinates.
    const RECT inCursor = {shown.left - full.left, shown.top - full.top, shown.right - full.left,
                           shown.bottom - full.top};

    // Two background surfaces are needed because the old background is still in use, for the
    // overlap and for erasing, while the new one is being saved.
    const int oldIndex = mBackgroundIndex;
    const int newIndex = 1 - mBackgroundIndex;
    IDirectDrawSurface7* oldSaved = mCursorSurfaces[oldIndex];
    IDirectDrawSurface7* newSaved = mCursorSurfaces[newIndex];
    IDirectDrawSurface7* compose = mCursorSurfaces[2];

    HRESULT r = Copy(newSaved, inCursor.left, inCursor.top, target, shown);
    if (r == DDERR_SURFACELOST)
    {
        mSurfacesLost = true;
        UnlockMouse();
        return stored;
    }

    // Where the old cursor covers the new place, the new saved background takes
    // the old saved background instead of the old cursor.
    RECT overlap;
    if (mBackgroundSaved && Intersect(mLastDrawnRect, shown, &overlap))
    {
        // Each saved background is addressed from its own image's corner. If a 32-wide image moves
        // from 100 to 110, the overlap 110 to 132 is read from 10 to 32 of the old surface and
        // lands at 0 to 22 of the new one.
        const RECT fromOld = {overlap.left - mLastDrawnFull.left, overlap.top - mLastDrawnFull.top,
                              overlap.right - mLastDrawnFull.left, overlap.bottom - mLastDrawnFull.top};
        Copy(newSaved, overlap.left - full.left, overlap.top - full.top, oldSaved, fromOld);
    }

    // Blending is done on a copy, so newSaved keeps the bare background for the next move.
    Copy(compose, inCursor.left, inCursor.top, newSaved, inCursor);
    BlendRuns(compose, mHardwareSlotImage ? mHardwareSlotRuns : mSoftwareRuns, inCursor);

    // The old image must be erased before the new one is copied. The other way round, the old
    // background would wipe out the new cursor where the two overlap.
    if (mBackgroundSaved)
    {
        const RECT fromOld = {mLastDrawnRect.left - mLastDrawnFull.left, mLastDrawnRect.top - mLastDrawnFull.top,
                              mLastDrawnRect.right - mLastDrawnFull.left, mLastDrawnRect.bottom - mLastDrawnFull.top};
        if (FAILED(Copy(target, mLastDrawnRect.left, mLastDrawnRect.top, oldSaved, fromOld)))
        {
            DxSetDirty();
            UnlockMouse();
            return stored;
        }
    }
    Copy(target, shown.left, shown.top, compose, inCursor);

    // Swapping the index makes the background saved just now the "old" one of the next call. Both
    // rectangles are kept: the clipped one says what to put back, the full one where it lies in
    // the surface.
    mBackgroundIndex = newIndex;
    mLastDrawnPosition[0] = position.x;
    mLastDrawnPosition[1] = position.y;
    mLastDrawnRect = shown;
    mLastDrawnFull = full;
    mBackgroundSaved = !mCursorDisabled;
    mLastDrawTime = DxTime();
    UnlockMouse();
    return position;
}

// Blends only pixels inside `within`, the part of the surface that holds a saved background. If
// the surface cannot be locked, it is left as a plain copy of that background.
void TDXContext::BlendRuns(IDirectDrawSurface7* surface, const std::vector<CursorRun>& runs, const RECT& within)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return;
    const DisplayFormat format = FormatOf(mDisplayMode.ddpfPixelFormat);
    auto* base = static_cast<uint8_t*>(desc.lpSurface);
    for (const CursorRun& run : runs)
    {
        if (run.y < within.top || run.y >= within.bottom)
            continue;
        // lPitch is in bytes and can be larger than the row's pixels, so rows are found through it
        // and not through the width.
        uint8_t* row = base + static_cast<ptrdiff_t>(run.y) * desc.lPitch;
        for (size_t i = 0; i < run.pixels.size(); ++i)
        {
            const LONG x = run.x + static_cast<LONG>(i);
            if (x < within.left || x >= within.right)
                continue;
            uint8_t* at = row + static_cast<ptrdiff_t>(x) * format.bytes;
            const uint32_t dest = ReadPixel(at, format.bytes);
            const RunPixel& p = run.pixels[i];
            // Bits that belong to no colour channel, such as the top byte of a 32-bit pixel, are
            // carried over unchanged.
            const uint32_t keep = dest & ~(format.r.mask | format.g.mask | format.b.mask);
            WritePixel(at, format.bytes,
                       keep | BlendChannel(p.colour, dest, p.inverseAlpha, format.r) |
                           BlendChannel(p.colour, dest, p.inverseAlpha, format.g) |
                           BlendChannel(p.colour, dest, p.inverseAlpha, format.b));
        }
    }
    surface->Unlock(nullptr);
}

// Decides whether a caller outside the main thread may draw straight to the front buffer. Until a
// position is known, only an explicit one gets through, and it marks the position as known.
bool TDXContext::MayDrawCursor(const RECT& rect, bool explicitPosition)
{
    if (mHardwareCursor && mDisplay.IsWindowed())
    {
        ReadMousePosition();
        return false;
    }
    if (!mPositionKnown)
    {
        if (!explicitPosition)
            return false;
        ReadMousePosition();
        mPositionKnown = true;
    }
    // Limits polling calls to one draw per 16 ticks of DxTime; explicit positions are exempt.
    if (!explicitPosition && DxTime() - mLastDrawTime < 16)
        return false;

    const RECT desktop = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const bool inside = rect.left >= desktop.left && rect.top >= desktop.top && rect.right <= desktop.right &&
                        rect.bottom <= desktop.bottom;
    if (inside && !mCursorDisabled)
    {
        if (!IsWindowsVistaOrLater())
            return true;
        // From Windows Vista on, polling calls may still draw here, but an explicit position may
        // do so only in full screen outside hosted mode.
        if (!explicitPosition)
            return true;
        if (!mDisplay.IsWindowed() && !IsHostedMode())
            return true;
        return false;
    }
    DxSetDirty();
    return false;
}

void TDXContext::RestoreMouseImage()
{
    LockMouse();
    // mDrawingToBack remembers which buffer the last draw went to, as the saved pixels fit only
    // that one. The flag is cleared afterwards because PutBackground does nothing without it.
    PutBackground(mDrawingToBack ? mDisplay.GetBackBuffer() : mDisplay.GetFrontBuffer());
    mBackgroundSaved = false;
    if (mPositionKnown)
    {
        ResetCursor();
        DxSetDirty();
    }
    UnlockMouse();
}

void TDXContext::PutBackground(IDirectDrawSurface7* target)
{
    if (!mBackgroundSaved || !target || !mCursorSurfaces[mBackgroundIndex])
        return;
    const RECT from = {mLastDrawnRect.left - mLastDrawnFull.left, mLastDrawnRect.top - mLastDrawnFull.top,
                       mLastDrawnRect.right - mLastDrawnFull.left, mLastDrawnRect.bottom - mLastDrawnFull.top};
    // Puts back just the clipped part, since the rest of the surface was never filled from the
    // target.
    Copy(target, mLastDrawnRect.left, mLastDrawnRect.top, mCursorSurfaces[mBackgroundIndex], from);
}

// Forgets the drawn cursor without erasing it, so a caller that wants it off the screen has to put
// the background back first. A last position of -1 means nothing has been drawn.
void TDXContext::ResetCursor()
{
    LockMouse();
    mCursorPosition[0] = mCursorPosition[1] = -1;
    mLastDrawnPosition[0] = mLastDrawnPosition[1] = -1;
    mPositionKnown = false;
    mBackgroundSaved = false;
    mBackgroundIndex = 0;
    mDisplay.UpdateBounds();
    UnlockMouse();
}

// Also refreshes the stored position, which is why it takes the lock.
POINT TDXContext::GetMousePosition()
{
    LockMouse();
    const POINT position = ReadMousePosition();
    UnlockMouse();
    return position;
}

POINT TDXContext::GetClientOrigin()
{
    POINT origin = {0, 0};
    mDisplay.GetClientOrigin(&origin);
    return origin;
}

// Sets both images again from the slots, with runs and surfaces in the current display format. A
// call that arrives while one is still running is logged and dropped.
void TDXContext::RebuildMouseImages()
{
    if (mRebuildingMouseImages)
    {
        WriteLog("Second concurrent call to RestoreMouseImage");
        return;
    }
    mRebuildingMouseImages = true;
    const bool hardwareServes = mHardwareCursor && mDisplay.IsWindowed();
    if (hardwareServes)
        mSurfacesLost = false;
    else
    {
        // Cleared first, because SetMouseImage draws nothing and keeps the rebuild request while
        // it is set. A failed lock in BuildRuns sets it again.
        mSurfacesLost = false;
        if (mSoftwareImage)
            SetMouseImage(mSoftwareImage, -mSoftwareOffset[0], -mSoftwareOffset[1], false);
        // Comes second: with this slot occupied, the call above refreshes only the software runs,
        // and this one makes the surfaces for the drawn image.
        if (mHardwareSlotImage)
            SetMouseImage(mHardwareSlotImage, mHardwareSlotHotSpot[0], mHardwareSlotHotSpot[1], true);
    }
    mRebuildingMouseImages = false;
}
