// RoomScene: the room drawn behind some mini-games and the dialogue scene,
// built from the same level data as a hidden-object room: the scene objects
// of every asset group, a lighting overlay above them, ambient animations with
// looped sounds, and the names of objects to leave out. It is decoration only:
// nothing in it is clicked, counted or saved, and it has no per-frame logic.
// The host makes it in its constructor, runs the four loaders in order from
// its set-up (after its view is built), draws it first in its own Draw and
// releases it with itself.
#pragma once

#include <memory>
#include <vector>

class HiddenObject;
class TAnimatedSprite;
class TLuaTable;
class TSound;
class TSprite;
class TWindow;

// One ambient animation of the room.
struct RoomAnimation
{
    int delayMin = 0; // ms
    int delayMax = 0; // ms
    // Drawn at load in [delayMin, delayMax]; the room scene never replays
    // an animation after it.
    int startDelay = 0; // ms
    std::shared_ptr<TSound> sound;
};

class RoomScene
{
public:
    // The lighting overlay's place.
    static constexpr float kLightingX = 400.0f;
    static constexpr float kLightingY = 300.0f;

    // The host's layer clock times the animations, so they pause with it.
    explicit RoomScene(TWindow* host);
    ~RoomScene();
    RoomScene(const RoomScene&) = delete;
    RoomScene& operator=(const RoomScene&) = delete;

    // The level's "assets": each group's "folder" and "objects". An object's
    // layer is its place within its group; it records its place in the whole
    // list (index) and its group's number (room), both from 0.
    void LoadRoomObjects(const TLuaTable* level);
    // The level's "lighting" picture at (400, 300), above every object.
    void LoadRoomLighting(const TLuaTable* level);
    // The level's "anims": sprites on the host's clock, those without a
    // delay started at once, and each sound looping from now on.
    void LoadRoomAnimations(const TLuaTable* level);
    // Every object named in the level's "found" is hidden (state 4).
    void HideFoundObjects(const TLuaTable* level);

    // The root with the default draw state, inside a 2-D pass of its own
    // unless one is open.
    void Draw();

    const std::shared_ptr<TSprite>& GetRoot() const { return mRoot; }
    int GetObjectCount() const { return static_cast<int>(mObjects.size()); }
    const std::shared_ptr<HiddenObject>& GetObject(int index) const { return mObjects[index]; }
    const std::shared_ptr<TSprite>& GetLighting() const { return mLighting; }
    int GetAnimationCount() const { return static_cast<int>(mAnimations.size()); }
    const std::shared_ptr<TAnimatedSprite>& GetAnimationSprite(int index) const
    {
        return mAnimationSprites[index];
    }
    const RoomAnimation& GetAnimation(int index) const { return mAnimations[index]; }

private:
    TWindow* mHost;
    std::shared_ptr<TSprite> mRoot;
    std::vector<std::shared_ptr<HiddenObject>> mObjects;
    std::shared_ptr<TSprite> mLighting;
    std::vector<std::shared_ptr<TAnimatedSprite>> mAnimationSprites;
    std::vector<RoomAnimation> mAnimations;
};
