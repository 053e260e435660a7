// CustomTextEdit: the game's text field, created for every "TextEdit" a
// script makes. Two style keys join the engine field's: "clearinitial" makes
// the preset text disappear at the first click or key, and "enablewindow"
// names a window of the same layer (an OK button beside a name field, say)
// that is shown only while the field holds text.
#pragma once

#include "ui/ttextedit.h"

class CustomTextEdit : public TTextEdit
{
public:
    static const TClassId ClassId;
    // The creator registered under "TextEdit".
    static TWindow* Create();

    CustomTextEdit();
    const char* GetClassName() const override { return "CustomTextEdit"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TTextEdit::IsKindOf(id); }

    void Init(TWindowStyle& style) override;
    // The first click only empties the preset text.
    bool OnMouseUp(const TWindowPoint& p) override;
    // Empties the preset text at the first attempt of any kind, and keeps
    // the enable window in step with inserted and backspaced characters.
    bool AllowEdit(int kind, int character) override;
    // Shows the enable window when the text, changed by a pending number of
    // characters, will not be empty; hides it otherwise.
    void UpdateEnableWindow(int pendingChange);

    bool IsInitialTextCleared() const { return mInitialCleared; }
    const TString& GetEnableWindowName() const { return mEnableWindow; }

private:
    void ClearInitialText();

    bool mInitialCleared = true;
    TString mEnableWindow;
};
