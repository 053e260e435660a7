// A stand-in for the game's level controllers, so that the sample chapter
// plays from the menu to its end before the real screens exist. Each real
// controller replaces its level kind's screen script; when none is left, this
// class and its window type (registered with the framework's window types)
// go.
//
// "SampleLevel" is a level controller (a BaseWindow, so it has the layer's
// focus, Escape pauses and the transition tells it when it exits) and does at
// its start what one does (saves the checkpoint, reads its entry of the flow
// table and the leaving transition, applies the level's audio, runs its
// per-frame update), shows the level's title in its child "title" and leaves
// through the level flow when its child button "continue" is pressed.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "game/framework/basewindow.h"
#include "ui/twindow.h"

class TLuaTable;

class SampleLevel : public BaseWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    SampleLevel();
    ~SampleLevel() override;
    const char* GetClassName() const override { return "SampleLevel"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || BaseWindow::IsKindOf(id); }
    // The style's "flow" is the chapter's flow table.
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool OnMessage(TMessage* message) override;

    // The string-table label of the level's "title" in its flow entry.
    const TString& GetTitleLabel() const { return mTitle; }

private:
    TString mTitle;
    // The level's table, from Init until its audio is applied in PostInit.
    std::unique_ptr<TLuaTable> mLevel;
};
