// The sample chapter's study as the scene controller builds it: the HUD
// fixture's platform over the sample game's own pictures, fonts, scripts and
// labels, the level table of "hog_ginjointalley01" read from the chapter's flow file,
// one object per record of each room (layer = its place in the room, index =
// its place in the scene, room = the room's place), and a view built on them.
// The mouse and the clock reach the view as its window would pass them.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/tgamestate.h"
#include "data/stringtable.h"
#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "game/hidden/hiddenobject.h"
#include "game/hidden/hiddenseams.h"
#include "game/hidden/hiddenview.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "tests/game/hudfixture.h"
#include "ui/tluaobject.h"

class StudySceneTest : public HudTest
{
protected:
    class Controller : public HiddenViewController
    {
    public:
        int GetTimeLeft() const override { return 300000; }
        int GetHintedObject() const override { return -1; }
        bool IsNongame() const override { return false; }
        void PausePlayTime(bool) override {}
        void SetPlayTime(int) override {}
        void RestartAmbient(int room) override { ambient = room; }
        int ambient = -1;
    };

    class ScriptOnly : public ScreenChanger
    {
    public:
        bool IsBusy() override { return false; }
        void Begin(const TString&, int, int, int) override {}
    };

    void SetUp() override
    {
        HudTest::SetUp();
        UseSampleFiles({"scripts", "strings.xml", "rooms", "audio"});
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        // The current level names the scene's thought; the launch only
        // records the screen script it would open.
        SetScreenChanger(&mChanger);
        LevelManager::Create()->Launch("hog_ginjointalley01");
        // The draws of the list, as the scene draws them, come from a fixed seed.
        mSettings->GetRandom(false).Seed(7);
        L = lua_open();
        mLevel = ReadLevel("hog_ginjointalley01");
        ASSERT_TRUE(mLevel) << "no level table for hog_ginjointalley01 in the flow";
        MarkLog();
        BuildObjects(*mLevel);
        mView = std::make_unique<HiddenView>();
        mView->SetController(&mController);
        mView->SetObjects(mObjects, static_cast<int>(mObjects.size()));
        mView->Build(*mLevel);
    }

    void TearDown() override
    {
        HudTest::TearDown();
        SetScreenChanger(nullptr);
    }

    void ReleaseSprites() override
    {
        mView.reset();
        mObjects.clear();
        mLevel.reset();
        if (L)
            lua_close(L);
        L = nullptr;
    }

    // The table of the named level in the chapter's flow file.
    std::unique_ptr<TLuaTable> ReadLevel(const char* name)
    {
        std::ifstream in(std::filesystem::path(QM_SOURCE_DIR) / "assets/scripts/flow01.lua",
                         std::ios::binary);
        const std::string flow((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (luaL_loadbuffer(L, flow.data(), flow.size(), "flow01.lua") != 0 || lua_pcall(L, 0, 1, 0) != 0)
            return nullptr;
        TLuaTable levels(L);
        for (int i = 1; i <= levels.GetCount(); ++i)
        {
            std::unique_ptr<TLuaTable> entry(levels.GetTableAt(i));
            if (entry && entry->GetString("name") == name)
                return std::unique_ptr<TLuaTable>(entry->GetTable("table"));
        }
        return nullptr;
    }

    // Every room's records in order, as the controller makes them.
    void BuildObjects(const TLuaTable& level)
    {
        std::unique_ptr<TLuaTable> rooms(level.GetTable("assets"));
        ASSERT_TRUE(rooms) << "the level has no rooms";
        for (int r = 1; r <= rooms->GetCount(); ++r)
        {
            std::unique_ptr<TLuaTable> room(rooms->GetTableAt(r));
            ASSERT_TRUE(room);
            const TString folder = room->GetString("folder");
            std::unique_ptr<TLuaTable> records(room->GetTable("objects"));
            for (int j = 1; records && j <= records->GetCount(); ++j)
            {
                std::unique_ptr<TLuaTable> record(records->GetTableAt(j));
                ASSERT_TRUE(record);
                std::shared_ptr<HiddenObject> object = HiddenObject::Create();
                object->Load(*record, folder);
                object->SetLayer(j - 1);
                object->SetIndex(static_cast<int>(mObjects.size()));
                object->SetRoom(r - 1);
                mObjects.push_back(object);
                Record placed;
                placed.name = record->GetString("name");
                placed.room = r - 1;
                placed.image = folder + record->GetString("image");
                placed.x = static_cast<int>(record->GetNumber("imageX"));
                placed.y = static_cast<int>(record->GetNumber("imageY"));
                if (record->GetString("shadow").Length() > 0)
                {
                    placed.shadow = folder + record->GetString("shadow");
                    placed.shadowX = static_cast<int>(record->GetNumber("shadowX"));
                    placed.shadowY = static_cast<int>(record->GetNumber("shadowY"));
                }
                mRecords.push_back(placed);
            }
        }
    }

    // Where each object's record puts its scene picture and shadow.
    struct Record
    {
        TString name;
        int room = 0;
        TString image;
        int x = 0;
        int y = 0;
        TString shadow;
        int shadowX = 0;
        int shadowY = 0;
    };

    // The index of the first object of that name.
    int Index(const char* name) const
    {
        for (size_t i = 0; i < mObjects.size(); ++i)
            if (mObjects[i]->GetName() == name)
                return static_cast<int>(i);
        ADD_FAILURE() << "no object " << name;
        return 0;
    }
    static TWindowPoint At(int x, int y)
    {
        TWindowPoint p;
        p.x = x;
        p.y = y;
        return p;
    }
    void Move(int x, int y) { mView->OnMouseMove(At(x, y)); }
    void Click(int x, int y)
    {
        Move(x, y);
        mView->OnMouseDown(At(x, y));
        mView->OnMouseUp(At(x, y));
    }
    static std::string Key(const char* key) { return TGameState::Get()->GetState(key).CStr(); }
    // A frame of game time, then the view's tick.
    void Tick(uint32_t ms)
    {
        Frame(ms);
        mView->Update();
    }

    lua_State* L = nullptr;
    std::unique_ptr<TLuaTable> mLevel;
    std::vector<Record> mRecords;
    std::vector<std::shared_ptr<HiddenObject>> mObjects;
    std::unique_ptr<HiddenView> mView;
    Controller mController;
    ScriptOnly mChanger;
};
