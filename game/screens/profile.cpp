/*
 * Turns the number of chapters the user has finished into a set of character dossiers to browse.
 * Profile::PostInit finds the view and calls Load, which reads that number and runs Build; Build
 * fills the dossier array from the case file tables and hangs the tabs on the sprite tree. After
 * that, tab presses and the two page handlers change just the selection or a dossier's page, and
 * ShowDossier copies the result into one portrait and ten text sprites shared by the dossiers.
 * mSelected indexes the first mCount dossiers, so the page handlers test mCount before using it.
 */
#include "game/screens/profile.h"

#include "app/tgamestate.h"
#include "game/framework/conversions.h"
#include "game/framework/curprofile.h"
#include "game/framework/hudbutton.h"
#include "game/framework/widgetsupport.h"
#include "game/screens/casefiletables.h"
#include "game/screens/hubsupport.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"

namespace
{

const uint32_t kFrameMs = 16;
const char* const kPictureFolder = "ui/recapscreen/profile/";
const char* const kFont = "fonts/gilsans.mvec";
const float kTabScale = 0.7f;

} // namespace

// ---------------------------------------------------------------------------
// ProfileView

const TClassId ProfileView::ClassId = reinterpret_cast<TClassId>(&ProfileView::Create);

TWindow* ProfileView::Create()
{
    return new ProfileView;
}

// The ten line sprites are made once and start empty, 45 apart, from y 82 down to 82 + 45 * 9 =
// 487. ShowDossier changes only their text.
ProfileView::ProfileView() : mRoot(TSprite::Create(0))
{
    mGlobals.Bind("ProfileViewOnBtnLeftClick", this, &ProfileView::OnLeftClick);
    mGlobals.Bind("ProfileViewOnBtnRightClick", this, &ProfileView::OnRightClick);
    mPortrait = TSprite::Create(0);
    mPortrait->SetPosition(640, 130);
    mRoot->AddChild(mPortrait);
    for (int k = 0; k < kLinesPerPage; ++k)
    {
        mLines[k] = TTextSprite::Create(280, 45, 0, kFont, 10, TVec4(0, 0, 0, 1), 0);
        mLines[k]->SetFontSize(12);
        mLines[k]->SetPosition(410, static_cast<float>(82 + 45 * k));
        mLines[k]->SetText(TString());
        mRoot->AddChild(mLines[k]);
    }
}

ProfileView::~ProfileView() = default;

// Without a current user no chapter counts as finished, which still leaves the dossiers whose
// threshold is 0. Meant to run once per view: Build adds tabs to the tree and takes none away.
void ProfileView::Load()
{
    CurProfile* profile = CurProfile::Get();
    mChaptersDone = profile ? profile->GetChaptersDone() : 0;
    Build();
}

void ProfileView::Build()
{
    mCount = 0;
    const std::span<const casefile::DossierSpec> dossiers = casefile::Dossiers();
    // Unlocked dossiers are packed without gaps in table order: with thresholds 0, 4 and 2 and
    // three chapters finished, the first and third become tabs 0 and 1.
    for (int spec = 0; spec < static_cast<int>(dossiers.size()) && mCount < kMaxDossiers; ++spec)
        if (dossiers[spec].threshold <= mChaptersDone)
        {
            AddDossier(mCount, spec);
            ++mCount;
        }
    for (int i = 0; i < mCount; ++i)
    {
        mDossiers[i].page = 0;
        // Three tabs to a row: tab 4 lands at 120 + 100 * 1 = 220 across and 130 + 100 * 1 = 230
        // down.
        mDossiers[i].tab->SetPositionInt(120 + 100 * (i % 3), 130 + 100 * (i / 3));
        mRoot->AddChild(mDossiers[i].tab);
    }
    if (mCount == 0)
    {
        ShowButton("buttonleft", false);
        ShowButton("buttonright", false);
        return;
    }
    mSelected = FindRequestedDossier();
    mDossiers[mSelected].tab->SetState(HudButton::kPressed);
    ShowDossier(mSelected);
}

void ProfileView::AddDossier(int index, int spec)
{
    const casefile::DossierSpec& source = casefile::Dossiers()[spec];
    Dossier& dossier = mDossiers[index];
    dossier.tab = HudButton::Create(0, 1);
    const std::shared_ptr<TTexture> frame = TTexture::Get(TString(kPictureFolder) + "frame_up", 0);
    dossier.tab->SetImages(frame, frame, TTexture::Get(TString(kPictureFolder) + "frame_over", 0), frame);
    const TString picture = TString(kPictureFolder) + casefile::DossierPicture(source, mChaptersDone);
    dossier.portrait = TTexture::Get(picture, 0);
    dossier.tab->AddChild(TSprite::Create(0, dossier.portrait));
    dossier.tab->GetSpec().mMatrix.ScaleUniform(kTabScale);
    dossier.id = source.id;

    const TString key = TString("profile_") + source.key + "_";
    dossier.lines[0] = GameText(key + "name");
    dossier.lines[1] = GameText(key + "age");
    dossier.lines[2] = GameText(key + "job");
    int count = 3;
    for (const casefile::FactGroup& group : source.facts)
    {
        if (group.chapter > mChaptersDone)
            continue;
        // Three lines are already taken, so at most 17 facts fit and later ones are dropped. Fact
        // 2 of chapter 4 has the label ending "_4_2".
        for (int n = 1; n <= group.count && count < kMaxLines; ++n)
            dossier.lines[count++] = GameText(key + IntToString(group.chapter) + "_" + IntToString(n));
    }
    dossier.lineCount = count;
    // Rounds up: 10 lines make one page, 11 make two. The three fixed lines guarantee at least one
    // page, which the last-page test in ShowDossier relies on.
    dossier.pageCount = count / kLinesPerPage + (count % kLinesPerPage ? 1 : 0);
}

// A character that is unknown or still locked falls back to the first tab, so the result is a
// valid index only when mCount is above 0.
int ProfileView::FindRequestedDossier() const
{
    TGameState* state = TGameState::Get();
    const TString wanted = state ? state->GetState("recapprofile_id") : TString();
    for (int i = 0; i < mCount; ++i)
        if (mDossiers[i].id == wanted)
            return i;
    return 0;
}

// Changes the shown bit alone and keeps the button's other flags.
void ProfileView::ShowButton(const char* name, bool shown)
{
    TWindow* button = FindChild(name, -1);
    if (!button)
        return;
    const uint32_t flags = button->GetFlags();
    button->SetFlags(shown ? flags | kWindowShown : flags & ~static_cast<uint32_t>(kWindowShown));
}

// The page is kept in the dossier, so a tab chosen again reopens on the page where it was left.
void ProfileView::ShowDossier(int index)
{
    if (index < 0 || index >= mCount)
        return;
    mSelected = index;
    const Dossier& dossier = mDossiers[index];
    const int first = dossier.page * kLinesPerPage;
    if (dossier.page == 0)
    {
        mPortrait->SetVisible(true);
        mPortrait->SetTexture(dossier.portrait);
    }
    else
        mPortrait->SetVisible(false);
    // Slots past lineCount hold empty strings, so a short page also wipes the text of the dossier
    // shown before it.
    for (int k = 0; k < kLinesPerPage; ++k)
        mLines[k]->SetText(first + k < kMaxLines ? dossier.lines[first + k] : TString());
    // A screen without its page buttons still shows the page.
    ShowButton("buttonleft", dossier.page != 0);
    ShowButton("buttonright", dossier.page != dossier.pageCount - 1);
}

void ProfileView::OnLeftClick()
{
    if (mCount == 0)
        return;
    Dossier& dossier = mDossiers[mSelected];
    if (dossier.page > 0)
    {
        --dossier.page;
        ShowDossier(mSelected);
    }
}

void ProfileView::OnRightClick()
{
    if (mCount == 0)
        return;
    Dossier& dossier = mDossiers[mSelected];
    if (dossier.page < dossier.pageCount - 1)
    {
        ++dossier.page;
        ShowDossier(mSelected);
    }
}

void ProfileView::Draw()
{
    DrawSpriteTree(*mRoot);
}

// Each tab is offered the press, and the first to answer becomes the selection. The others are
// then set to normal so that one tab looks pressed; a press beside the tabs changes nothing.
bool ProfileView::OnMouseDown(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    int taken = -1;
    for (int i = 0; i < mCount; ++i)
    {
        // A tab takes a press only while hovered; it then plays its click
        // and shows pressed.
        if (mDossiers[i].tab->OnMouseDown(point) && taken < 0)
        {
            taken = i;
            ShowDossier(i);
        }
    }
    if (taken < 0)
        return false;
    for (int i = 0; i < mCount; ++i)
        if (i != taken)
            mDossiers[i].tab->SetState(HudButton::kNormal);
    return true;
}

// The call stands before "|| any" so that short-circuiting can't skip a tab: the one the mouse has
// just left must also see the move.
bool ProfileView::OnMouseMove(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    bool any = false;
    for (int i = 0; i < mCount; ++i)
        any = mDossiers[i].tab->OnMouseMove(point) || any;
    return any;
}

bool ProfileView::OnMouseUp(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    bool any = false;
    for (int i = 0; i < mCount; ++i)
        any = mDossiers[i].tab->OnMouseUp(point) || any;
    return any;
}

// ---------------------------------------------------------------------------
// Profile

const TClassId Profile::ClassId = reinterpret_cast<TClassId>(&Profile::Create);

TWindow* Profile::Create()
{
    return new Profile;
}

Profile::Profile()
{
    mGlobals.Bind("ProfileOnBtnQuitClick", this, &Profile::OnQuitClick);
}

void Profile::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    StartAnimation(kFrameMs, true, true, false);
}

// The kind is checked before the cast. A missing "view", or one of another kind, leaves mView null
// and nothing is loaded.
void Profile::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    TWindow* view = FindChild("view", -1);
    mView = view && view->IsKindOf(ProfileView::ClassId) ? static_cast<ProfileView*>(view) : nullptr;
    if (mView)
        mView->Load();
}

// Asks for a redraw on every tick, which is why the mouse and page handlers don't ask for one
// themselves.
bool Profile::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    return true;
}
