// TXSellWindow: fills a cross-promotion screen (the maker's other games, a
// link to its site and its logos) from "xsell/xsell.xml". The screen's script
// builds the texts "descrip<n>", the buttons "xsellbutton<n>" and the logos
// inside a window of this type, then calls SetupXSell(); the buttons call
// LaunchGameLink(n) to open a game's page (0 opens the maker's site).
//
// The file: a root "xsell" with "gameinfo" children (attributes
// "description", "linktext", "link"; the first seven are games 1 to 7), an
// optional "sitelink" ("link") and an optional "centertext" ("text1",
// "text2").
#pragma once

#include "ui/twindow.h"

class TXSellWindow : public TWindow
{
public:
    static const TClassId ClassId;
    // The creator of the "XSellWindow" window type.
    static TWindow* Create();

    static constexpr int kGameCount = 7;
    // Entries the screens have windows for.
    static constexpr int kEntryCount = 8;

    // Binds the script globals SetupXSell and LaunchGameLink to this window;
    // they do nothing once it is gone.
    TXSellWindow();
    const char* GetClassName() const override { return "TXSellWindow"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    ~TXSellWindow() override;

    // Reads "config" and "autoexpand"; the window's own placement is left alone.
    void Init(TWindowStyle& style) override;

    void SetupXSell();
    // 0 opens the site link, 1 to 7 a game's link; only web addresses open.
    void LaunchGameLink(int index);

    // The link LaunchGameLink(index) opens; empty outside 0 to 7.
    TString GetLink(int index) const;

private:
    void Hide(const TString& name);
    // Moves the window so that its top-left point becomes its centre.
    void CentreOnCorner(const TString& name);

    TString mGameLinks[kGameCount];
    TString mSiteLink;
    TString mConfig;
    bool mAutoExpand;
};
