// What the scene view asks of its neighbours that come in later: the scene
// controller (time left, the hinted object, the "nongame" flag, play-time
// counting and room ambience), the object list (which names it shows and
// whether every entry is done) and the patrol (its state, the room it
// listens to and whether that room is dark). The view holds each through a pointer that
// may be null and works without them: with no list, every listed object
// counts as shown while the list tab is open, and the list counts as done.
#pragma once

#include "base/tstring.h"

class HiddenGame;

class HiddenViewController
{
public:
    virtual ~HiddenViewController() = default;
    virtual int GetTimeLeft() const = 0;
    // Object index, -1 for none.
    virtual int GetHintedObject() const = 0;
    virtual bool IsNongame() const = 0;
    virtual void PausePlayTime(bool pause) = 0;
    virtual void SetPlayTime(int ms) = 0;
    virtual void RestartAmbient(int room) = 0;
    // The play time a saved scene keeps.
    virtual int GetPlayTime() const { return 0; }
    // The scene controller itself, for the tutorial overlay; null for any
    // other controller.
    virtual HiddenGame* AsGame() { return nullptr; }
};

class HiddenViewList
{
public:
    virtual ~HiddenViewList() = default;
    virtual bool IsActiveItemName(const TString& name) = 0;
    virtual bool AllItemsDone() = 0;
    // -1 clears the hint.
    virtual void Select(int index) = 0;
    virtual void SetItemsVisible(bool visible) = 0;
    // Chooses the object a hint points at and stores it in the controller;
    // a list that cannot choose leaves the controller without one.
    virtual void SelectFirstAvailable() {}
    // The mouse moved over the scene to that screen point. The list hears
    // of moves over its own window only, so a move from an entry straight
    // up into the room would leave the entry's hover shadow drawn.
    virtual void MouseMovedTo(int /*screenX*/, int /*screenY*/) {}
};

// The patrol as the view drives it: updated every search tick, told the
// room and the light, and asked whether it stands at the door.
class HiddenViewPatrol
{
public:
    static constexpr int kStateAtDoor = 4;

    virtual ~HiddenViewPatrol() = default;
    virtual void Update() = 0;
    virtual int GetState() const = 0;
    virtual void SetRoom(int room) = 0;
    virtual void SetDark(bool dark) = 0;
};
