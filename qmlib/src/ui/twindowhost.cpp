#include "ui/twindowhost.h"

#include "app/tplatform.h"
#include "base/tclock.h"
#include "render/trenderer.h"
#include "ui/twindowmanager.h"

uint32_t TWindowHost::GetTime()
{
    // The engine's clock, which the platform drives: the scripts' waits and
    // the tasks that resume them then keep one time, also where a test steps
    // it by hand.
    return GetEngineTime();
}

bool TWindowHost::IsForeground()
{
    TPlatform* platform = TPlatform::Get();
    return platform && platform->IsForeground();
}

bool TWindowHost::IsHosted()
{
    TPlatform* platform = TPlatform::Get();
    return TPlatform::IsHostedMode() || (platform && platform->IsActiveX());
}

bool TWindowHost::IsFrameReady()
{
    TPlatform* platform = TPlatform::Get();
    return platform && platform->IsFrameReady();
}

bool TWindowHost::IsDisplayReady()
{
    TPlatform* platform = TPlatform::Get();
    return platform && platform->IsDisplayReady();
}

int TWindowHost::GetMouseMode()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetMouseMode() : 0;
}

void TWindowHost::Quit(int exitCode)
{
    if (TPlatform* platform = TPlatform::Get())
        platform->Quit(exitCode);
}

TStringTable* TWindowHost::GetStringTable()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetStringTable() : nullptr;
}

TString TWindowHost::GetClipboardText()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetClipboardText() : TString();
}

void TWindowHost::OpenURL(const char* address)
{
    if (TPlatform* platform = TPlatform::Get())
        platform->OpenURL(address);
}

void TWindowHost::AddPlatformTask(TTask* task)
{
    if (TPlatform* platform = TPlatform::Get())
        platform->AddTask(task);
}

void TWindowHost::RemovePlatformTask(TTask* task)
{
    if (TPlatform* platform = TPlatform::Get())
        platform->RemoveTask(task);
}

void TWindowHost::UpdatePlatformTasks(int pass)
{
    if (TPlatform* platform = TPlatform::Get())
        platform->GetTaskList().Update(pass);
}

bool TWindowHost::BeginDraw()
{
    return TRenderer::Get()->BeginDraw(false);
}

void TWindowHost::EndDraw()
{
    TRenderer::Get()->EndDraw(true);
}

bool TWindowHost::IsFrameUnchanged()
{
    TRenderer* renderer = TRenderer::Peek();
    return renderer && renderer->IsFrameUnchanged();
}

bool TWindowHost::WasFramePartial()
{
    TRenderer* renderer = TRenderer::Peek();
    return renderer && renderer->WasFramePartial();
}

bool TWindowHost::BeginProbe()
{
    return TRenderer::Get()->BeginProbe();
}

uint64_t TWindowHost::EndProbe()
{
    return TRenderer::Get()->EndProbe();
}

uint64_t TWindowHost::GetShownSignature()
{
    TRenderer* renderer = TRenderer::Peek();
    return renderer ? renderer->GetShownSignature() : 0;
}

TRect TWindowHost::GetViewport()
{
    return TRenderer::Get()->GetViewport();
}

void TWindowHost::PushViewport(const TRect& rect)
{
    TRenderer::Get()->PushViewport(rect);
}

void TWindowHost::PopViewport()
{
    TRenderer::Get()->PopViewport();
}

void TWindowHost::PushClipRect(const TRect& rect)
{
    TRenderer::Get()->PushClipRect(rect);
}

void TWindowHost::PopClipRect()
{
    TRenderer::Get()->PopClipRect();
}

void TWindowHost::FillRect(const TRect& rect, const TVec4& colour)
{
    TRenderer::Get()->FillRect(rect, colour);
}

TWindowHost& GetWindowHost()
{
    static TWindowHost platformHost;
    TWindowManager* manager = TWindowManager::Get();
    return manager ? manager->GetHost() : platformHost;
}
