/*
 * Hosts a Feedback overlay in a window. PostInit creates and starts it and hands it the level's
 * thought; from then on each Update ticks it and asks for a repaint, and Draw renders it. Both do
 * nothing while there is no overlay.
 */
#include "game/framework/sampletutorialview.h"

#include "game/framework/feedback.h"
#include "game/framework/widgetsupport.h"
#include "render/trenderer.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

const TClassId SampleTutorialView::ClassId = reinterpret_cast<TClassId>(&SampleTutorialView::Create);

TWindow* SampleTutorialView::Create()
{
    return new SampleTutorialView;
}

SampleTutorialView::SampleTutorialView() = default;

SampleTutorialView::~SampleTutorialView() = default;

void SampleTutorialView::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    TModalWindow* layer = GetModalParent();
    mOverlay = Feedback::Create(0);
    // The clock is set before Start, so the overlay starts on the layer's time; outside a modal
    // layer it is given null.
    mOverlay->SetClock(layer ? &layer->GetClock() : nullptr);
    mOverlay->Start(0, false);
    // An empty label means no bubble is shown.
    const TString label = Feedback::LevelThoughtLabel();
    if (label.Length() > 0)
        mOverlay->ShowThought(TVec2(static_cast<float>(style.GetInt("thoughtx", 400)),
                                    static_cast<float>(style.GetInt("thoughty", 150))),
                              GameText(label), TString());
    StartAnimation(16, true, true, false);
}

void SampleTutorialView::Draw()
{
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || !mOverlay)
        return;
    // Only a 2D pass opened here is closed again below.
    const bool entered = !renderer->Is2d() && renderer->Begin2d();
    mOverlay->Draw(TDrawSpec(), -1);
    if (entered)
        renderer->End2d();
}

bool SampleTutorialView::Update()
{
    if (!mOverlay)
        return false;
    mOverlay->Update();
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    return true;
}
