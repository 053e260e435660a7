// TTextEdit: the one-line text entry field (player names, high-score names).
// It shows the edited text as typed (mark-up characters escaped) with a
// blinking cursor tag at the caret, or one star per byte in password mode,
// on one line: in smaller type than its style's when the text is too wide.
// The fields of one modal layer share a tab order, in the order they joined
// it, through which Tab moves the focus. Typed characters and deletions post
// kTextEditChanged named after the field. Subclasses decide what may be typed
// through AllowEdit and AllowCharacter.
#pragma once

#include "base/tclock.h"
#include "ui/ttext.h"
#include "ui/twindowspider.h"

#include <memory>
#include <vector>

class TTextEdit : public TText
{
public:
    static const TClassId ClassId;
    // The creator of the "TextEdit" window type.
    static TWindow* Create();

    // What an edit asks permission for.
    enum EditKind
    {
        kEditInsert = 0,
        kEditDelete = 1, // deleting, or moving the caret
        kEditEnter = 2,
        kEditTab = 3,
        kEditPaste = 4,
        kEditRefused = 5 // notice that an edit was refused; never allowed
    };

    using TabOrder = std::vector<TTextEdit*>;

    TTextEdit();
    const char* GetClassName() const override { return "TTextEdit"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TText::IsKindOf(id); }
    ~TTextEdit() override;

    bool OnAttached() override;
    void Init(TWindowStyle& style) override;
    void Draw() override;
    bool Update() override;
    bool OnChar(char ch) override;
    bool OnUnicodeChar(const TString& text) override;
    bool OnKeyDown(char key, int modifiers) override;
    // The edited text; the caret goes to its end.
    void SetText(const TString& text) override;
    TString GetText() const override;

    // Whether an edit may happen. The character is the one typed (a blank
    // stands for characters beyond ASCII) or the key pressed.
    virtual bool AllowEdit(int kind, int character);
    // Whether a character may be typed: kind 0 also checks the length in
    // UTF-8 mode and that a font can show it; then AllowEdit decides.
    virtual bool AllowCharacter(int kind, uint32_t codePoint);

    void SetPassword(bool on);
    void SetUtf8(bool on) { mUtf8 = on; }
    // Characters swallowed when typed and taken out of pasted text.
    void SetIgnore(const TString& characters) { mIgnore = characters; }
    // Enters the tab order of the field's modal layer (once).
    void JoinLayer();
    // Shows the text with the cursor as the blink phase wants it.
    void UpdateDisplay();

    int GetMaxLength() const { return mMaxLength; }
    unsigned GetCaret() const { return mCaret; }
    const std::shared_ptr<TabOrder>& GetTabOrder() const { return mTabOrder; }

protected:
    bool mEditable; // input is taken and the cursor shown only while set

private:
    friend class TextSpider;

    // Posts kTextEditChanged; the event counts as handled.
    bool ReportChange();
    bool FocusNextField();
    bool Paste();
    bool IsAcceptableClipboardText(const TString& text) const;
    void FitOneLine(const TString& widest);

    int mMaxLength;
    std::shared_ptr<TabOrder> mTabOrder;
    TString mText;
    unsigned mCaret; // byte offset into the text
    bool mUtf8;
    bool mPassword;
    bool mBlinkOn;
    TString mIgnore;
    TClock mCaretClock;
    int mStyleSize = 0;  // the font size the style gives; longer texts show smaller
    TString mFittedText; // the display the font size was last fitted to
};

// Finds the tab order of the layer a field joins: the first other field
// found shares its order with the joining one.
class TextSpider : public TWindowSpider
{
public:
    explicit TextSpider(TTextEdit* joining) : mJoining(joining) {}
    bool Visit(TWindow* window) override;
    bool mFound = false;

private:
    TTextEdit* mJoining;
};
