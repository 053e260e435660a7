/*
 * Turns one XML file into texts, links and hidden or moved child windows on a screen whose
 * children already exist. The constructor registers two script globals that reach the window
 * through a single file-level pointer, so the newest instance receives their calls. Init has to
 * run before SetupXSell for a styled config path or expansion flag to count. SetupXSell in turn
 * comes before LaunchGameLink, because the links are read from the file there.
 */
#include "ui/txsellwindow.h"

#include "data/xml.h"
#include "ui/tluabinding.h"
#include "ui/ttext.h"
#include "ui/twindowhost.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "ui/twindowstyle.h"

#include <cctype>

namespace
{

const char kDefaultConfig[] = "xsell/xsell.xml";

// The window the script globals act on: the newest one, while it lives.
TXSellWindow* gBoundWindow = nullptr;

void SetupXSellGlobal()
{
    if (gBoundWindow)
        gBoundWindow->SetupXSell();
}

void LaunchGameLinkGlobal(int index)
{
    if (gBoundWindow)
        gBoundWindow->LaunchGameLink(index);
}

bool StartsWithNoCase(const TString& text, const char* prefix)
{
    int i = 0;
    for (; prefix[i]; ++i)
    {
        if (i >= text.Length() || std::tolower(static_cast<unsigned char>(text.At(i))) != prefix[i])
            return false;
    }
    return i < text.Length();
}

// Links come from a data file: only web addresses are handed to the browser.
bool IsWebAddress(const TString& address)
{
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://"))
        return false;
    for (int i = 0; i < address.Length(); ++i)
    {
        auto c = static_cast<unsigned char>(address.At(i));
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// Null and windows of another type both give null, so a caller needs one test before SetText.
TText* AsText(TWindow* window)
{
    return window && window->IsKindOf(TText::ClassId) ? static_cast<TText*>(window) : nullptr;
}

} // namespace

const TClassId TXSellWindow::ClassId = reinterpret_cast<TClassId>(&TXSellWindow::Create);

TWindow* TXSellWindow::Create()
{
    return new TXSellWindow;
}

TXSellWindow::TXSellWindow() : mConfig(kDefaultConfig), mAutoExpand(false)
{
    gBoundWindow = this;
    TWindowManager* manager = TWindowManager::Get();
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    if (!script)
        return;
    lua_State* L = script->GetState();
    RegisterLuaFunction(L, "SetupXSell", &SetupXSellGlobal);
    RegisterLuaFunction(L, "LaunchGameLink", &LaunchGameLinkGlobal);
}

TXSellWindow::~TXSellWindow()
{
    // An older window destroyed after a newer one was made must leave the newer one bound.
    if (gBoundWindow == this)
        gBoundWindow = nullptr;
}

void TXSellWindow::Init(TWindowStyle& style)
{
    mConfig = style.GetString("config", mConfig);
    mAutoExpand = style.GetBool("autoexpand", false);
}

TString TXSellWindow::GetLink(int index) const
{
    if (index == 0)
        return mSiteLink;
    if (index >= 1 && index <= kGameCount)
        return mGameLinks[index - 1];
    return TString();
}

void TXSellWindow::LaunchGameLink(int index)
{
    // An index outside 0 to 7 yields an empty link, which fails the prefix test, so nothing opens.
    TString link = GetLink(index);
    if (IsWebAddress(link))
        GetWindowHost().OpenURL(link.CStr());
}

void TXSellWindow::Hide(const TString& name)
{
    if (TWindow* window = FindChild(name, -1))
        window->SetFlags(window->GetFlags() & ~static_cast<uint32_t>(kWindowShown));
}

void TXSellWindow::CentreOnCorner(const TString& name)
{
    TWindow* window = FindChild(name, -1);
    if (!window)
        return;
    TRect rect = window->GetGlobalRect();
    // The corner becomes the centre: a 100 by 40 window with its corner at (300, 200) is moved to
    // (250, 180). With autoexpand on, the global corner is first converted to the parent's
    // coordinates.
    TWindowPoint corner{rect.left, rect.top};
    if (mAutoExpand && window->GetParent())
        corner = window->GetParent()->ScreenToLocal(corner);
    window->MoveTo(corner.x - window->GetWidth() / 2, corner.y - window->GetHeight() / 2);
}

void TXSellWindow::SetupXSell()
{
    TXmlNode document;
    document.ParseFile(mConfig);
    // Without this root the loop is skipped, games stays 0 and siteLink false, so "gamesite" and
    // all eight entries end up hidden.
    TXmlNode* root = document.FindChild("xsell");

    int games = 0;
    bool siteLink = false;
    if (root)
    {
        TString name;
        TXmlNode* child = nullptr;
        root->FirstChild();
        while (root->NextChild(name, child))
        {
            if (name == "gameinfo")
            {
                // Position in the file sets the number: the third "gameinfo" fills "descrip3" and
                // mGameLinks[2].
                ++games;
                TString text = child->GetAttribute("description");
                TString linkText = child->GetAttribute("linktext");
                // The link's id names the entry's button, so clicking the link
                // presses it.
                if (linkText.Length() > 0)
                    text += TString::Format(" <u><font color=\"003cff\"><a id='xsellbutton%d'>", games) +
                            linkText + "</a></font></u>";
                if (TText* description = AsText(FindChild(TString::Format("descrip%d", games), -1)))
                    description->SetText(text);
                // An eighth entry still gets its text above, but the array has room for seven
                // links.
                if (games <= kGameCount)
                    mGameLinks[games - 1] = child->GetAttribute("link");
            }
            else if (name == "sitelink")
            {
                siteLink = true;
                mSiteLink = child->GetAttribute("link");
            }
            else if (name == "centertext")
            {
                if (TText* text = AsText(FindChild("centertext1", -1)))
                    text->SetText(child->GetAttribute("text1"));
                if (TText* text = AsText(FindChild("centertext2", -1)))
                    text->SetText(child->GetAttribute("text2"));
            }
        }
    }
    if (!siteLink)
        Hide("gamesite");
    // Five entries in the file leave 6, 7 and 8 to hide; eight or more leave none.
    for (int k = games + 1; k <= kEntryCount; ++k)
    {
        Hide(TString::Format("descrip%d", k));
        Hide(TString::Format("xsellbutton%d", k));
    }
    for (int k = 1; k <= kGameCount; ++k)
        CentreOnCorner(TString::Format("xsellbutton%d", k));
    CentreOnCorner("sitelogo");
    CentreOnCorner("quillmoorlogo");
    CentreOnCorner("gamesite");
}
