// Device loss and restore: the broken mark, the restore rounds and the
// low-video-memory mode remembered in "common:display.xml".
#include "base/log.h"
#include "win32/dxcontext.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxlinks.h"
#include "win32/dxplatform.h"

// Marks the display as broken and brings it back. Failures set mBroken through SetBroken or its
// throttled form, and IsDeviceValid and IsReady answer from it. Restore then either restores the
// surfaces in place, clears the mark and reloads the assets, or rebuilds the whole display through
// SetDisplay. Running out of video memory joins the same path by setting mVideoMemoryLost, which
// makes Restore rebuild.
#define DISPLAY_ERROR(r) LogDxError((r), "dxdisplayhandler", __LINE__)

void TDxDisplayHandler::SetBroken()
{
    mData->mBrokenTime = DxTime();
    mData->mBroken = true;
    TPlatform::SetSetting("dxbroken", "1");
}

void TDxDisplayHandler::SetBrokenThrottled()
{
    // A burst of failures marks the display once per 250 ms.
    const uint32_t now = DxTime();
    // With the last mark at 1000, a failure at 1200 is dropped (1000 >= 950) and one at 1251 marks
    // again (1000 < 1001).
    if (mData->mBrokenTime >= now - 250u)
        return;
    SetBroken();
}

// More than a query: a missing DirectDraw, Direct3D or device object marks the display broken as
// well.
bool TDxDisplayHandler::IsDeviceValid()
{
    TPlatformData* d = mData;
    if (d->mBroken)
        return false;
    if (d->mDirectDraw && d->mDirect3D && d->mDevice)
        return true;
    SetBroken();
    return false;
}

bool TDxDisplayHandler::IsReady() const
{
    return mData && mData->mReady && !mData->mBroken;
}

void TDxDisplayHandler::RestoreAssets()
{
    if (!IsDeviceValid())
    {
        WriteLog("RestoreAssets: DX broken");
        return;
    }
    DxRestoreAllAssets();
    if (TPlatform* platform = TPlatform::Get())
        platform->GetRestoreTasks().Update(0);
    DxScreenChanged();
}

void TDxDisplayHandler::Restore()
{
    TPlatformData* d = mData;
    // A nested call must not start a second restore, so it only leaves the mark and waits a
    // little.
    if (d->mInRestore)
    {
        SetBroken();
        DxSleep(50);
        return;
    }
    d->mInRestore = true;
    // Clears the flag on every way out; a return that left it set would turn each later restore
    // into the nested case above.
    struct Leave
    {
        TPlatformData* data;
        ~Leave() { data->mInRestore = false; }
    } leave{d};

    TPlatformWin32* p = DxPlatformWin32();
    // While minimised nothing is touched and the mark stays, so a later call can try again.
    if (p && p->IsMinimized())
    {
        DxSleep(100);
        return;
    }

    // The assets go first, since their surfaces belong to the device that may be replaced below.
    DxReleaseAllAssets();

    const int width = d->mDisplayRect.right - d->mDisplayRect.left;
    const int height = d->mDisplayRect.bottom - d->mDisplayRect.top;
    const auto rebuild = [&](bool quiet) { SetDisplay(width, height, d->mFullscreen, true, quiet, false); };
    const auto active = [p]() { return !p || p->IsActive(); };

    if (!d->mDirectDraw || d->mVideoMemoryLost)
    {
        WriteLog("TPlatformData::Restore: mDirectDraw NULL. Calling SetDisplay()");
        rebuild(true);
        return;
    }

    HRESULT r = d->mDirectDraw->TestCooperativeLevel();
    if (FAILED(r))
    {
        // Gives up in the fifth round, after five sleeps of 100 ms, or as soon as the program is
        // no longer active.
        for (int round = 0;; ++round)
        {
            if (r == DDERR_WRONGMODE)
            {
                rebuild(false);
                return;
            }
            if (!active())
                return;
            DxSleep(100);
            if (r == DDERR_EXCLUSIVEMODEALREADYSET)
                return; // another program holds the display
            if (r == DDERR_NOEXCLUSIVEMODE)
                r = d->mDirectDraw->SetCooperativeLevel(p ? p->GetWindow() : nullptr,
                                                        DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
            if (round == 4)
                return;
            if (r >= 0)
            {
                if (r != 0)
                    DISPLAY_ERROR(r);
                WriteLog("Restore: Test Cooperative level failed. Calling SetDisplay");
                rebuild(false);
                return;
            }
        }
    }

    // A device that loses its surfaces again right after a restore is rebuilt.
    if (d->mWorkingCount < 3)
    {
        if (!active())
        {
            SetBroken();
            return;
        }
        WriteLog("TPlatformData::Restore: Working count too small (%d). Calling SetDisplay()",
                 static_cast<int>(d->mWorkingCount));
        rebuild(false);
        return;
    }

    // From zero, the count must reach 3 again before another loss is restored in place.
    d->mWorkingCount = 0;
    // The mark has to go before RestoreAssets, which does nothing while IsDeviceValid answers
    // false.
    d->mBroken = false;
    TPlatform::SetSetting("dxbroken", "0");

    // This gives the surfaces their memory back but not their contents, hence the reload of the
    // assets.
    r = d->mDirectDraw->RestoreAllSurfaces();
    if (SUCCEEDED(r))
    {
        RestoreAssets();
        if (p)
            p->RestoreCursors();
        DxScreenChanged();
        return;
    }
    if (r == DDERR_WRONGMODE)
    {
        WriteLog("Restore: RestoreAllSurfaces resulted in DDERR_WRONGMODE. Calling SetDisplay.");
    }
    else
    {
        WriteLog("RestoreAllSurfaces failed!\n");
        DISPLAY_ERROR(r);
    }
    rebuild(false);
}

// Acts once: mLowMemoryVideo is set at the first call and turns later ones away.
void TDxDisplayHandler::OnOutOfVideoMemory()
{
    TPlatformData* d = mData;
    if (d->mLowMemoryVideo || !d->mDirect3D)
        return;
    WriteLog("OutOfVideoMemory triggered!");
    d->mLowMemoryVideo = true;
    SetBroken();
    d->mVideoMemoryLost = true;
    DxWriteLowMemoryVideo();
}
