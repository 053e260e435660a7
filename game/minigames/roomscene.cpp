/*
 * Builds a decorative room from a level table and draws it as one sprite tree. Each loader reads
 * its own key, returns early when there is nothing under it, and otherwise works on the shared
 * root or on the objects already in it. The objects have to come first, because the lighting takes
 * its layer from their number and the found names are matched against them. Animations run on the
 * clock of the host's modal layer, and their records own the looping sounds.
 */
#include "game/minigames/roomscene.h"

#include "base/tstring.h"
#include "game/framework/contentvalues.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/hidden/hiddenobject.h"
#include "game/minigames/minigameplay.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "sound/tsound.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/twindow.h"

// The host is a plain pointer that is not owned. It is used only to find the clock when the
// animations load, and may be null.
RoomScene::RoomScene(TWindow* host) : mHost(host), mRoot(TSprite::Create(0)) {}

RoomScene::~RoomScene()
{
    // The looped sounds stop with their last owner, the records.
    mAnimations.clear();
}

void RoomScene::LoadRoomObjects(const TLuaTable* level)
{
    std::unique_ptr<TLuaTable> groups(level ? level->GetTable("assets") : nullptr);
    if (!groups)
        return;
    const int groupCount = MiniGameListCount(groups.get(), kContentListLimit, "assets");
    // First the count of every group, so the list is sized once; the room
    // as a whole holds no more objects than one list may.
    std::vector<int> counts(groupCount, 0);
    int total = 0;
    for (int g = 0; g < groupCount; ++g)
    {
        std::unique_ptr<TLuaTable> group(groups->GetTableAt(g + 1));
        std::unique_ptr<TLuaTable> objects(group ? group->GetTable("objects") : nullptr);
        // The allowance shrinks with each group: if the limit were 100 and the first group took
        // 70, the second could add at most 30.
        counts[g] = MiniGameListCount(objects.get(), kContentListLimit - total, "objects");
        total += counts[g];
    }
    mObjects.assign(total, nullptr);

    // k runs on through all groups while j starts again in each. With groups of 3 and 2 objects,
    // the first object of the second group gets layer 0, index 3 and room 1.
    int k = 0;
    for (int g = 0; g < groupCount; ++g)
    {
        std::unique_ptr<TLuaTable> group(groups->GetTableAt(g + 1));
        const TString folder = group ? group->GetString("folder") : TString();
        std::unique_ptr<TLuaTable> objects(group ? group->GetTable("objects") : nullptr);
        for (int j = 0; j < counts[g]; ++j)
        {
            std::shared_ptr<HiddenObject> object = HiddenObject::Create();
            mObjects[k] = object;
            std::unique_ptr<TLuaTable> record(objects->GetTableAt(j + 1));
            // An object without a record stays in the list unloaded, so the indices of those after
            // it do not shift.
            if (record)
                object->Load(*record, folder);
            // Objects of different groups share layers; the root keeps equal
            // layers in the order they came, group by group.
            object->SetLayer(j);
            object->SetIndex(k);
            object->SetRoom(g);
            mRoot->AddChild(object);
            ++k;
        }
    }
}

void RoomScene::LoadRoomLighting(const TLuaTable* level)
{
    // The object count serves as the lighting's layer. With 5 objects in the room no object's
    // layer can exceed 4, so layer 5 is above them all; run before the objects are loaded, it
    // would get layer 0.
    const TString name = level ? level->GetString("lighting") : TString();
    if (name.Length() == 0)
        return;
    // Above every object of the room.
    mLighting = TSprite::Create(GetObjectCount(), TTexture::Get(name));
    mLighting->SetPosition(kLightingX, kLightingY);
    mRoot->AddChild(mLighting);
}

void RoomScene::LoadRoomAnimations(const TLuaTable* level)
{
    std::unique_ptr<TLuaTable> anims(level ? level->GetTable("anims") : nullptr);
    if (!anims)
        return;
    const int count = MiniGameListCount(anims.get(), kContentListLimit, "anims");
    if (count <= 0)
        return;
    // Both lists get the same size, so one index serves a sprite and its record alike.
    mAnimationSprites.assign(count, nullptr);
    mAnimations.assign(count, RoomAnimation());
    // Outside a modal layer the clock is null, and the sprites are given that null.
    TModalWindow* layer = mHost ? mHost->GetModalParent() : nullptr;
    TClock* clock = layer ? &layer->GetClock() : nullptr;
    Settings* settings = Settings::Get();

    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<TLuaTable> entry(anims->GetTableAt(i + 1));
        const TString path = entry ? entry->GetString("path") : TString();
        const int spriteLayer = entry ? ContentInt(*entry, "layer") : 0;
        std::shared_ptr<TAnimatedSprite> sprite = TAnimatedSprite::Create(spriteLayer);
        sprite->SetTexture(TAnimatedTexture::Get(path));
        sprite->SetPosition(entry ? ContentCoord(*entry, "x") : 0.0f,
                            entry ? ContentCoord(*entry, "y") : 0.0f);
        mRoot->AddChild(sprite);
        // The layer's clock: the animations pause with the screen.
        sprite->SetClock(clock);
        mAnimationSprites[i] = sprite;

        RoomAnimation& record = mAnimations[i];
        record.delayMin = entry ? ContentInt(*entry, "delaymin") : 0;
        record.delayMax = entry ? ContentInt(*entry, "delaymax") : 0;
        if (settings)
            record.startDelay = settings->GetRandom(true).NextRange(record.delayMin, record.delayMax);
        // Only the upper bound decides: an entry with "delaymin" 500 and no "delaymax" still
        // starts at once.
        if (record.delayMax == 0)
            sprite->Play("DoAnim");

        const TString sound = entry ? entry->GetString("sound") : TString();
        if (sound.Length() > 0)
        {
            // The record keeps the reference for as long as the room lives; clearing the records
            // in the destructor gives it up.
            record.sound = TSound::Get(sound, 1, 1);
            if (record.sound)
                record.sound->Play(true);
        }
    }
}

void RoomScene::HideFoundObjects(const TLuaTable* level)
{
    std::unique_ptr<TLuaTable> found(level ? level->GetTable("found") : nullptr);
    if (!found)
        return;
    const int count = MiniGameListCount(found.get(), kContentListLimit, "found");
    for (int i = 1; i <= count; ++i)
    {
        const TString name = found->GetStringAt(i);
        // There is no break after a match, since several objects may share a name and all of them
        // must go. They stay in the list with a new state, so counts and indices do not change.
        for (const std::shared_ptr<HiddenObject>& object : mObjects)
            if (object && object->GetName() == name)
                object->SetState(HiddenObject::kStateDone);
    }
}

void RoomScene::Draw()
{
    DrawSpriteTree(*mRoot);
}
