#include <gtest/gtest.h>

#include "game/framework/levelmanager.h"
#include "game/framework/samplescreens.h"
#include "game/framework/settings.h"
#include "game/framework/transitionmanager.h"
#include "game/framework/windowtypes.h"
#include "sound/tsound.h"
#include "tests/game/screenfixture.h"

namespace
{

// The sample chapter's stand-in level is a level controller: launched
// through a transition, it takes its layer's focus, applies its level's audio
// and counts its play time frame by frame.
TEST_F(GameScreenTest, SampleLevelIsALevelController)
{
    TPlatform::SetSetting("encryptionkey", "TestKey-only");
    Settings::Create();
    LevelManager* levels = LevelManager::Create();
    TransitionManager* transitions = TransitionManager::Create();
    RegisterWindowTypes();
    Put("assets/scripts/hiddengame.lua",
        "MakeDialog{ SampleLevel{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, flow = {\n"
        "  { name = 'hog_ginjointalley01', table = { ambient = 'audio/c.ogg' } } } } }\n");
    ClearAssetIndex();
    BuildAssetIndex();

    levels->Launch("hog_ginjointalley01");
    while (transitions->IsBusy())
    {
        StepManualTime(16);
        mPlatform->GetTaskList().Update(0);
    }
    TModalWindow* layer = mManager->GetTopModal();
    TWindow* found = layer->FindChild("basewindow", -1);
    ASSERT_TRUE(found && found->IsKindOf(BaseWindow::ClassId));
    auto* level = static_cast<BaseWindow*>(found);
    EXPECT_EQ(layer->GetFocusWindow(), level);
    EXPECT_STREQ(level->GetAmbientName().CStr(), "audio/c.ogg");
    std::shared_ptr<TSound> rain = TSound::Get("audio/c.ogg", 0, 1);
    ASSERT_TRUE(rain && rain->GetData());
    EXPECT_EQ(rain->GetData()->mInstances.size(), 1u);

    for (int i = 0; i < 10; ++i)
    {
        StepManualTime(16);
        layer->UpdateTasks(0);
    }
    EXPECT_GT(level->GetPlayTime(), 0);
}

} // namespace
