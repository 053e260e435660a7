#include "game/hidden/hiddenfeedback.h"

#include <map>

#include "app/tgamestate.h"
#include "base/trect.h"
#include "game/framework/levelmanager.h"
#include "game/framework/popup.h"
#include "game/framework/speechbubble.h"
#include "game/framework/widgetsupport.h"
#include "game/hidden/hiddengame.h"
#include "game/hidden/hiddenobject.h"
#include "game/hidden/hiddenview.h"
#include "render/ttexture.h"
#include "ui/ttextsprite.h"

namespace
{

// Sentinels and timers of the overlay's lessons.
enum
{
    kPatrolStarted = 0,
    kLightOff = 1,
    kReminders = 2,
    kStep0 = 5
};
enum
{
    kPatrolTimer = 0,
    kStepTimer = 1,
    kSparkleTimer = 2
};

// The three stages of the light-off lesson and the last patrol reminder.
const int kLessonShown = 1;
const int kPatrolSurvived = 2;
const int kNoMoreReminders = 3;

TString StateText(const char* key)
{
    TGameState* state = TGameState::Get();
    return state ? state->GetState(key) : TString();
}

int StateInt(const char* key)
{
    return StateText(key).ToInt();
}

// Where the heroine's thoughts and the lesson messages show, left of her
// portrait above the HUD.
const TRect kThoughtCorner(530, 440, 800, 600);
// The chain popup's place over the HUD's object list, clear of the thought
// corner.
const TVec2 kChainListSpot(282, 528);
// The clear rim of a popup frame's tiles, inside its bounds.
const int kFrameRim = 16;

// The welcome lesson speaks of the object list below: its arrow comes from
// the left, over the bare bar beside the list, with its tip on the list's
// left edge between the first column's names, and the sparkle lights the
// list's first entry. (The lamp has a lesson of its own.)
const TVec2 kListArrowTip(231, 568);
const float kListArrowAngle = 90.0f;
const TVec2 kListSparkle(278, 546);

TString CurrentLevel()
{
    LevelManager* levels = LevelManager::Get();
    return levels ? levels->GetCurrentLevel() : TString();
}

} // namespace

const TClassId HiddenFeedback::ClassId = reinterpret_cast<TClassId>(&HiddenFeedback::Create);

std::shared_ptr<HiddenFeedback> HiddenFeedback::Create(int layer)
{
    return std::make_shared<HiddenFeedback>(layer);
}

HiddenFeedback::HiddenFeedback(int layer) : Feedback(layer) {}

HiddenFeedback::~HiddenFeedback() = default;

HiddenView* HiddenFeedback::View() const
{
    return mGame ? mGame->GetView() : nullptr;
}

std::vector<TVec2> HiddenFeedback::ChainTargets() const
{
    std::vector<TVec2> points;
    HiddenView* view = View();
    if (!view)
        return points;
    const std::vector<std::shared_ptr<HiddenObject>>& objects = view->GetObjects();
    // A chain takes only unfound namesakes of one group, and only in the room
    // on screen: those are what the player can sweep.
    auto chainable = [view](const HiddenObject& object)
    {
        return object.GetState() == HiddenObject::kStateListed && object.GetDuplicateGroup() >= 0 &&
               object.GetRoom() == view->GetCurrentRoom();
    };
    std::map<int, int> members;
    for (const std::shared_ptr<HiddenObject>& object : objects)
        if (object && chainable(*object))
            ++members[object->GetDuplicateGroup()];
    // The group with the most of them left; a single one is no chain.
    int group = -1;
    int most = 1;
    for (const auto& [candidate, count] : members)
        if (count > most)
        {
            group = candidate;
            most = count;
        }
    for (const std::shared_ptr<HiddenObject>& object : objects)
    {
        if (static_cast<int>(points.size()) == kPointers)
            break;
        if (!object || !chainable(*object) || object->GetDuplicateGroup() != group)
            continue;
        int x = 0;
        int y = 0;
        object->GetPositionInt(&x, &y);
        points.emplace_back(static_cast<float>(x), static_cast<float>(y));
    }
    return points;
}

void HiddenFeedback::Sparkle(int duration, const TVec2& at)
{
    PlayEffect(kSparkle, duration, at, TVec2(1, 1));
}

void HiddenFeedback::ShowStandardPopup(const TString& label, int width, int height, const TVec2& at,
                                       const TString& picture, const TString& a1, const TString& a2)
{
    ShowPopup(MakeStandardPopup(label, width, height, at, picture, a1, a2));
}

std::shared_ptr<Popup> HiddenFeedback::MakeStandardPopup(const TString& label, int width, int height,
                                                         const TVec2& at, const TString& picture,
                                                         const TString& a1, const TString& a2)
{
    std::shared_ptr<Popup> popup = Popup::Create(width, height, 0);
    popup->SetPosition(at.x, at.y);
    int pictureWidth = 0;
    if (picture.Length() > 0)
    {
        std::shared_ptr<TTexture> texture = TTexture::Get(picture);
        pictureWidth = texture ? texture->GetWidth() : 0;
        std::shared_ptr<TSprite> sprite = TSprite::Create(0, texture);
        popup->AddSprite(sprite, TVec2(static_cast<float>(pictureWidth / 2 - width / 2 + 19), 0));
    }
    const int boxWidth = std::max(0, width - pictureWidth - 38);
    const int boxHeight = std::max(0, height - 38);
    std::shared_ptr<TTextSprite> text =
        TTextSprite::Create(static_cast<unsigned>(boxWidth), static_cast<unsigned>(boxHeight), 4, kPopupFont,
                            kPopupFontSize, TVec4(0, 0, 0, 1), 0);
    text->SetText(GameText(label, a1, a2));
    const float left = picture.Length() > 0 ? static_cast<float>(pictureWidth / 2 - boxWidth / 2)
                                            : -static_cast<float>(boxWidth) / 2.0f;
    text->SetPosition(left, 0);
    popup->AddText(text, TVec2(0, 0));
    return popup;
}

void HiddenFeedback::ShowChainLesson(const std::vector<TVec2>& points)
{
    // What the popup must leave in sight: every object the lesson points
    // at with the arrow above it, and the corner over the HUD where the
    // heroine's thoughts and the lesson messages appear.
    std::vector<TRect> keep;
    for (const TVec2& point : points)
        keep.push_back(TRect(static_cast<int>(point.x) - kChainMarkHalfWidth,
                             static_cast<int>(point.y) - kChainMarkAbove,
                             static_cast<int>(point.x) + kChainMarkHalfWidth,
                             static_cast<int>(point.y) + kChainMarkBelow));
    keep.push_back(kThoughtCorner);
    // A message up now may be taller and wider than the corner.
    if (const std::shared_ptr<SpeechBubble>& message = GetMessageBubble(); message && message->IsVisible())
    {
        TRect shown = TSprite::kEmptyBounds;
        message->GetBounds(shown, GetSpec(), -1);
        keep.push_back(shown);
    }
    auto clear = [&keep](Popup& popup)
    {
        // The frame is what covers the room (its tiles' clear rim aside);
        // the popup's hidden buttons take no room.
        TRect bounds = TSprite::kEmptyBounds;
        if (popup.GetBubble())
            popup.GetBubble()->GetBounds(bounds, popup.GetSpec(), -1);
        bounds = TRect(bounds.left + kFrameRim, bounds.top + kFrameRim, bounds.right - kFrameRim,
                       bounds.bottom - kFrameRim);
        if (bounds.left < 0 || bounds.top < 0 || bounds.right > 800 || bounds.bottom > 600)
            return false;
        for (const TRect& r : keep)
            if (bounds.left < r.right && r.left < bounds.right && bounds.top < r.bottom && r.top < bounds.bottom)
                return false;
        return true;
    };
    const char* const label = "tut_hog_ginjointalley01_chain";
    // Over the room first, where the lesson's popup belongs; a room whose
    // objects leave no such place gets a lower popup over the object list,
    // which the lesson stops anyway.
    const TVec2 roomSpots[] = {{554, 185}, {246, 185}, {554, 300}, {246, 300}, {400, 140}, {400, 300}};
    std::shared_ptr<Popup> popup = MakeStandardPopup(label, 450, 190, roomSpots[0]);
    for (const TVec2& spot : roomSpots)
    {
        popup->SetPosition(spot.x, spot.y);
        if (clear(*popup))
        {
            ShowPopup(popup);
            return;
        }
    }
    std::shared_ptr<Popup> low = MakeStandardPopup(label, 450, 120, kChainListSpot);
    ShowPopup(clear(*low) ? low : MakeStandardPopup(label, 450, 190, roomSpots[0]));
}

void HiddenFeedback::Update()
{
    Feedback::Update();
    const TString level = CurrentLevel();
    if (level == kFirstScene)
    {
        UpdateFirstScene();
    }
    else if (level == "hog_tavelinlivingroomclean00")
    {
        // Only a sparkle, on real time, once a second after the first ten.
        mTimers[kStepTimer] += static_cast<int>(RealFrameTime());
        if (mTimers[kStepTimer] > 10000)
        {
            Sparkle(1000, TVec2(174, 185));
            mTimers[kStepTimer] = 9000;
        }
    }
    else if (level == "hog_tavelinlivingroomclean01")
    {
        if (IsPopupShown())
            return;
        mTimers[kStepTimer] += static_cast<int>(GameFrameTime());
        if (mSentinels[kStep0] == 0)
        {
            mSentinels[kStep0] = 1;
            mTimers[kStepTimer] = 0;
            ShowStandardPopup("tut_bell", 400, 140, TVec2(436, 260), TString(), "5", "100");
        }
    }
    else if (level == "hog_subwaycar01")
    {
        if (IsPopupShown())
            return;
        if (mSentinels[kStep0] == 0)
        {
            mSentinels[kStep0] = 1;
            mTimers[kStepTimer] = 0;
            ShowStandardPopup("tut_hog_subwaycar01_00", 400, 160, TVec2(400, 270));
        }
    }
    else if (level == "hog_terrysoffice03a")
    {
        TryStep("thought_hog_terrysoffice03a_01", 6, 10000, TString(), 1, true);
    }
}

void HiddenFeedback::UpdateFirstScene()
{
    if (HiddenView* view = View())
        view->SetMinimumChain(kFirstSceneChain);
    if (IsPopupShown())
        return;
    int& timer = mTimers[kStepTimer];
    timer += static_cast<int>(GameFrameTime());
    // A rule that applies but whose wait is not over stops the frame.
    auto ready = [&timer](int wait) { return timer >= wait; };
    auto acted = [this, &timer](int sentinel)
    {
        timer = 0;
        if (sentinel >= 0)
            mSentinels[sentinel] = 1;
    };

    if (mSentinels[5] == 0)
    {
        ShowStandardPopup("tut_hog_ginjointalley01_welcome1", 400, 100, TVec2(276, 330));
        Sparkle(2000, kListSparkle);
        ShowPointer(kListArrowTip, kListArrowAngle, true, 0);
        acted(5);
        return;
    }
    if (mSentinels[6] == 0)
    {
        if (!ready(10))
            return;
        ShowStandardPopup("tut_hog_ginjointalley01_welcome2", 420, 130, TVec2(371, 359),
                          "ui/common/buttons/battery_up");
        acted(6);
        return;
    }
    if (mSentinels[7] == 0 && StateInt("num_found") >= 1)
    {
        if (!ready(3000))
            return;
        ShowStandardPopup("tut_hog_ginjointalley01_welcome3", 360, 100, TVec2(291, 441));
        Sparkle(2000, TVec2(152, 549));
        acted(7);
        return;
    }
    if (StateInt("inventory_found") == 1)
    {
        TryStep("tut_hog_ginjointalley01_inventory1", 8, 0, TString(), 1, true);
        if (mSentinels[9] == 0)
        {
            ShowStandardPopup("tut_hog_ginjointalley01_inventory2", 400, 120, TVec2(450, 320),
                              "ui/hiddenobject/cursor_question");
            acted(9);
            return;
        }
    }
    if (mSentinels[10] == 0 && (StateInt("red_item_clicked") == 1 || StateInt("puzzle_item_clicked") == 1 ||
                                StateInt("only_puzzle_left") == 1))
    {
        if (!ready(1500))
            return;
        ShowStandardPopup("tut_hog_ginjointalley01_puzzle", 360, 120, TVec2(371, 359));
        acted(10);
        return;
    }
    if (StateInt("combo_remind") == 1)
    {
        if (!ready(1500))
            return;
        if (TGameState* state = TGameState::Get())
            state->SetState("combo_remind", 0);
        const std::vector<TVec2> points = ChainTargets();
        ShowChainLesson(points);
        for (size_t i = 0; i < points.size(); ++i)
            ShowPointer(TVec2(points[i].x, points[i].y - 20), 180, true, static_cast<int>(i));
        for (const TVec2& point : points)
            Sparkle(5000, point);
        // No sentinel: every chain that falls short asks again.
        acted(-1);
        return;
    }
    if (mSentinels[11] == 0 && StateInt("combo_strung") >= 1)
    {
        if (!ready(5000))
            return;
        ShowStandardPopup("tut_hog_ginjointalley01_hint", 350, 150, TVec2(554, 300));
        acted(11);
    }
}

void HiddenFeedback::CheckTriggers()
{
    const TString light = StateText("light_on");
    const TString patrol = StateText("patrol_started");
    const bool lightOn = light == "1";
    const bool lightOff = light == "0";
    const bool patrolOn = patrol == "1";
    const bool patrolOff = patrol == "0";

    if (lightOn && patrolOn && mSentinels[kPatrolStarted] == 0)
    {
        mTimers[kPatrolTimer] = 0;
        mSentinels[kPatrolStarted] = 1;
        ShowMessage("sneaking_00", true, false);
    }
    if (lightOff && patrolOn && mSentinels[kPatrolStarted] == 1 && mSentinels[kLightOff] == 0)
    {
        mSentinels[kLightOff] = kLessonShown;
        mSentinels[kReminders] = kNoMoreReminders;
        ShowMessage("sneaking_01", true, false);
    }
    if (lightOn && patrolOn && mSentinels[kPatrolStarted] == 1)
    {
        int& timer = mTimers[kPatrolTimer];
        int& reminders = mSentinels[kReminders];
        timer += static_cast<int>(RealFrameTime());
        if (timer >= 21000 && reminders == 2)
        {
            reminders = kNoMoreReminders;
            if (CurrentLevel() == kStoreroom)
            {
                ShowStandardPopup("tut_hog_ginjointstoreroom01_offlight", 400, 100, TVec2(550, 300));
                ShowPointer(TVec2(600, 175), 0, true, 0);
            }
            else
            {
                ShowMessage("sneaking_06", true, false);
            }
        }
        else if (timer >= 18000 && reminders == 1)
        {
            reminders = 2;
            ShowMessage("sneaking_05", true, false);
        }
        else if (timer >= 10000 && reminders == 0)
        {
            reminders = 1;
            ShowMessage("sneaking_04", true, false);
        }
        if (reminders == kNoMoreReminders && mSentinels[kLightOff] == kLessonShown)
            ShowMessage("sneaking_03", true, false);
        mSentinels[kLightOff] = 0;
    }
    if (lightOff && patrolOff && mSentinels[kPatrolStarted] == 1 && mSentinels[kLightOff] == kLessonShown)
    {
        mSentinels[kLightOff] = kPatrolSurvived;
        ShowMessage("sneaking_02", true, false);
    }
    if (patrolOff)
    {
        mSentinels[kPatrolStarted] = 0;
        mSentinels[kLightOff] = 0;
        mSentinels[kReminders] = 0;
        mTimers[kPatrolTimer] = 0;
    }

    mTimers[kSparkleTimer] += static_cast<int>(RealFrameTime());
    HiddenView* view = View();
    const int inventory = view ? view->GetInventoryCount() : 0;
    if (StateInt("only_puzzle_left") == 1 && StateInt("cur_tab") != 1 && inventory >= 1 &&
        mTimers[kSparkleTimer] >= 500)
    {
        Sparkle(500, TVec2(399, 513));
        mTimers[kSparkleTimer] = 0;
    }
}
