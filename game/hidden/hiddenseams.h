// What the scene view asks of its neighbours that come in later: the scene
// controller (time left, the hinted object, the "nongame" flag, play-time
// counting and room ambience) and the object list (which names it shows and
// whether every entry is done). The view holds each through a pointer that
// may be null and works without them: with no list, every listed object
// counts as shown while the list tab is open, and the list counts as done.
#pragma once

#include "base/tstring.h"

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
};
