// The hidden-object scene on the tutorial fixture's platform and services:
// small object pictures written into the asset tree, objects built from Lua
// records as the controller builds them, a view built from a level table
// given as script text, and stand-ins for the controller and the object list
// that tests steer. Frames step the manual clock and tick the view.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/framework/gamehud.h"
#include "game/framework/particlemanager.h"
#include "game/hidden/darkness.h"
#include "game/hidden/hiddenobject.h"
#include "game/hidden/hiddenseams.h"
#include "game/hidden/hiddenview.h"
#include "game/hidden/lightning.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "tests/game/tutorialfixture.h"
#include "ui/tluaobject.h"

class FakeController : public HiddenViewController
{
public:
    int GetTimeLeft() const override { return timeLeft; }
    int GetHintedObject() const override { return hinted; }
    bool IsNongame() const override { return false; }
    void PausePlayTime(bool pause) override { playTimePaused = pause; }
    void SetPlayTime(int ms) override { playTime = ms; }
    void RestartAmbient(int room) override { ambient = room; }

    int timeLeft = 300000;
    int hinted = -1;
    bool playTimePaused = false;
    int playTime = -1;
    int ambient = -1;
};

class FakeList : public HiddenViewList
{
public:
    bool IsActiveItemName(const TString& name) override { return hidden.count(name.CStr()) == 0; }
    bool AllItemsDone() override { return done; }
    void Select(int index) override { selected = index; }
    void SetItemsVisible(bool visible) override { itemsVisible = visible; }

    std::set<std::string> hidden;
    bool done = true;
    int selected = 99;
    bool itemsVisible = true;
};

class HiddenTest : public TutorialTest
{
protected:
    // Object pictures are 20 x 20; "part" is solid only in its right half,
    // "faint" has alpha 30 everywhere.
    static constexpr int kSize = 20;

    void SetUp() override
    {
        TutorialTest::SetUp();
        for (const char* name : {"room/a", "room/b", "room/c", "room/whole", "room/switch"})
            PutPicture(name, kSize, kSize, 0xFFFF0000u);
        PutPicture("room/faint", kSize, kSize, 0x1E00FF00u);
        Picture part;
        part.width = part.height = kSize;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                part.argb.push_back(x < kSize / 2 ? 0u : 0xFF0000FFu);
        WritePng((mRoot / "assets/room/part.png").string(), part);
        for (const char* tab : {"tabup", "tabdown", "tabrollover", "tabdisabled"})
            PutPicture(std::string("ui/common/buttons/") + tab, 80, 30, 0xFF808080u);
        PutPicture("minigames/hidden/common/mask_dark", 40, 30, 0xFF000000u);
        PutPicture("minigames/hidden/common/mask_light", 40, 30, 0x00000000u);
        PutPicture("minigames/hidden/common/eye", 8, 8, 0xFFFFFFFFu);
        Put("assets/hiddenstrings.xml",
            "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
            "<Row><Cell><Data>combo_desc_2</Data></Cell><Cell><Data>Double</Data></Cell></Row>\n"
            "<Row><Cell><Data>combo_desc_10</Data></Cell><Cell><Data>Incredible</Data></Cell></Row>\n"
            "<Row><Cell><Data>cup</Data></Cell><Cell><Data>Tea cup</Data></Cell></Row>\n"
            "</Table></Worksheet></Workbook>\n");
        ClearAssetIndex();
        BuildAssetIndex();
        mPlatform->GetStringTable()->Load("hiddenstrings.xml");
        L = lua_open();
        mSettings->GetRandom(false).Seed(7);
        MarkLog();
    }

    void ReleaseSprites() override
    {
        delete mView;
        mView = nullptr;
        mObjects.clear();
        if (L)
            lua_close(L);
        L = nullptr;
    }

    // A Lua value given as script text, as a table handle.
    std::unique_ptr<TLuaTable> Table(const std::string& text)
    {
        std::string chunk = "return " + text;
        EXPECT_EQ(lua_dostring(L, chunk.c_str()), 0) << text;
        return std::make_unique<TLuaTable>(L);
    }

    std::shared_ptr<HiddenObject> Load(const std::string& record, const char* folder = "room/")
    {
        std::shared_ptr<HiddenObject> object = HiddenObject::Create();
        object->Load(*Table(record), folder);
        return object;
    }

    // One object per name, in a row at y 100, 60 pixels apart from x 40.
    void MakeRoom(const std::vector<std::string>& names)
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            const int x = 40 + 60 * static_cast<int>(i);
            auto object = Load("{ name = '" + names[i] + "', image = 'a', imageX = " + std::to_string(x) +
                               ", imageY = 100 }");
            object->SetIndex(static_cast<int>(i));
            object->SetLayer(static_cast<int>(i));
            mObjects.push_back(object);
        }
    }

    // A view over the room, built from the level table.
    void Build(const std::string& level, bool withList = true)
    {
        mView = new HiddenView;
        mView->SetController(&mController);
        if (withList)
            mView->SetList(&mList);
        mView->SetObjects(mObjects, static_cast<int>(mObjects.size()));
        mView->Build(*Table(level));
        MarkLog();
    }

    static TWindowPoint At(int x, int y)
    {
        TWindowPoint p;
        p.x = x;
        p.y = y;
        return p;
    }
    // The centre of object i of MakeRoom.
    static TWindowPoint On(int i) { return At(40 + 60 * i, 100); }
    bool Down(const TWindowPoint& p) { return mView->OnMouseDown(p); }
    bool Up(const TWindowPoint& p) { return mView->OnMouseUp(p); }
    void Move(const TWindowPoint& p) { mView->OnMouseMove(p); }
    void Click(const TWindowPoint& p)
    {
        Down(p);
        Up(p);
    }
    // A frame of game time, then the view's tick.
    void Tick(uint32_t ms)
    {
        Frame(ms);
        mView->Update();
    }
    int State(int i) const { return mObjects[i]->GetState(); }
    static std::string Key(const char* key) { return TGameState::Get()->GetState(key).CStr(); }
    static int IntKey(const char* key) { return TGameState::Get()->GetState(key).ToInt(); }

    lua_State* L = nullptr;
    std::vector<std::shared_ptr<HiddenObject>> mObjects;
    HiddenView* mView = nullptr;
    FakeController mController;
    FakeList mList;
};
