#include "game/screens/credits.h"

#include <algorithm>
#include <cmath>

#include "app/tplatform.h"
#include "files/tfile.h"
#include "game/framework/contentvalues.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "render/trenderer.h"
#include "ui/ttextlayout.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

const uint32_t kFrameMs = 16;
// The credits' own music plays when they follow the story's last cutscene.
const char* const kOutroLevel = "cut_outro01";
const char* const kMusic = "audio/music/credit_bgm_loop.ogg";
const int kLineBuffer = 1024;
// Text runs from the top of each column's box.
const int kAlignment = 1;
// The largest font size the script may ask for, either way.
const int kLargestFontSize = 1000;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

int ColorByte(float component)
{
    return static_cast<int>(component * 255.0f);
}

uint32_t Now()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetTime() : 0;
}

} // namespace

const TClassId Credits::ClassId = reinterpret_cast<TClassId>(&Credits::Create);

TWindow* Credits::Create()
{
    return new Credits;
}

Credits::Credits()
{
    LevelManager* levels = LevelManager::Get();
    if (levels && levels->GetPrevious() == kOutroLevel)
        if (Settings* settings = Settings::Get())
            settings->PlayMusic(kMusic);
}

Credits::~Credits()
{
    for (TTextLayout* layout : mLayouts)
        TTextLayout::Delete(layout);
}

void Credits::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    mTime = style.GetInt("time", 0);
    mIntroPause = style.GetInt("intropause", 0);
    // The script's sizes are held where the column and row sums below stay
    // within int.
    const int coordLimit = static_cast<int>(kContentCoordLimit);
    mColumnGap = std::clamp(style.GetInt("columngap", 0), -coordLimit, coordLimit);
    mColumnWidth = std::clamp(style.GetInt("columnwidth", 0), -coordLimit, coordLimit);
    mFont = style.GetString("font", TString());
    mFontSize = std::clamp(style.GetInt("fontsize", 16), -kLargestFontSize, kLargestFontSize);
    mFontColor = style.GetColor("fontcolor", TVec4(1, 1, 1, 1));
    mHeaderColor = style.GetColor("headercolor", TVec4(1, 1, 1, 1));
    mHeaderHex = TString::Format("%02x%02x%02x%02x", ColorByte(mHeaderColor.x), ColorByte(mHeaderColor.y),
                                 ColorByte(mHeaderColor.z), ColorByte(mHeaderColor.w));

    ReadFile(style.GetString("file", TString()));

    const int height = GetHeight();
    // Empty lines below the text, so that it scrolls fully out of view. A
    // font size of 0 or below has no lines to count: the text stands still.
    if (mFontSize > 0)
        for (int i = 0; i < height / mFontSize; ++i)
            for (TString& text : mTexts)
                text += "\n";

    const int widths[3] = {mColumnWidth, mColumnWidth, mColumnGap + 2 * mColumnWidth};
    for (int i = 0; i < 3; ++i)
        mLayouts[i] = TTextLayout::Create(mTexts[i], widths[i], height, kAlignment, mFont.CStr(), mFontSize,
                                          mFontColor);
    TRect bounds;
    if (mLayouts[kLeft])
        mLayouts[kLeft]->GetBounds(bounds, 1.0f);
    mDistance = bounds.bottom / 2;
    mStarted = false;
    mStart = 0;
    StartAnimation(kFrameMs, true, true, false);
}

void Credits::ReadFile(const TString& name)
{
    TFile* file = name.Length() > 0 ? FileOpen(name.CStr(), kFileReadBinary) : nullptr;
    if (!file)
        return;
    char buffer[kLineBuffer];
    TString line;
    for (;;)
    {
        buffer[0] = 0;
        char* end = FileGets(file, buffer, kLineBuffer);
        line += buffer;
        const bool ended = line.Length() > 0 && IsLineEnd(line.CStr()[line.Length() - 1]);
        // A line longer than the buffer is read on until its end, so it stays
        // one row and the columns keep in step.
        if (ended || !end)
        {
            if (line.Length() > 0)
                AddLine(line);
            line = TString();
        }
        if (!end)
            break;
    }
    FileClose(file);
}

void Credits::AddLine(const TString& line)
{
    const char* begin = line.CStr();
    const char* end = begin + line.Length();
    if (end > begin && IsLineEnd(end[-1]))
        --end;
    const char* bar = begin;
    while (bar < end && *bar != '|')
        ++bar;
    if (bar < end)
    {
        mTexts[kLeft] += Piece(begin, bar);
        mTexts[kRight] += Piece(bar + 1, end);
        mTexts[kFull] += "\n";
    }
    else
    {
        mTexts[kLeft] += "\n";
        mTexts[kRight] += "\n";
        mTexts[kFull] += Piece(begin, end);
    }
}

TString Credits::Piece(const char* begin, const char* end) const
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    TString piece;
    for (const char* c = begin; c < end; ++c)
    {
        if (*c == '[')
            piece += TString("<font color='") + mHeaderHex + "'>";
        else if (*c == ']')
            piece += "</font>";
        else
            piece += *c;
    }
    piece += "\n";
    return piece;
}

double Credits::ScrollOffset(uint32_t elapsed) const
{
    // Without a pass time the text stands still.
    if (mTime <= 0)
        return 0.0;
    const uint32_t pause = mIntroPause > 0 ? static_cast<uint32_t>(mIntroPause) : 0u;
    const uint32_t scrolled = elapsed < pause ? 0u : elapsed - pause;
    return static_cast<double>(scrolled % static_cast<uint32_t>(mTime)) * mDistance / mTime;
}

TRect Credits::ColumnBox(Column column) const
{
    const int width = GetWidth();
    const int height = GetHeight();
    const int line = mFontSize;
    // The first row starts at the window's top edge, so that the heading is
    // read before it scrolls away; a row partly scrolled out above is drawn
    // from above that edge by the layout itself. The box reaches two rows
    // below the window, so that rows come up from under its bottom edge.
    const int top = 0;
    const int bottom = height + 2 * line;
    switch (column)
    {
    case kLeft:
        return TRect(mColumnGap, top, width / 2 - mColumnGap / 2, bottom);
    case kRight:
        return TRect(width / 2 + mColumnGap / 2, top, width - mColumnGap, bottom);
    case kFull:
    default:
        return TRect(mColumnGap, top, width - mColumnGap, bottom);
    }
}

bool Credits::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    return true;
}

void Credits::Draw()
{
    if (!mStarted)
    {
        mStart = Now();
        mStarted = true;
    }
    const double offset = ScrollOffset(Now() - mStart);
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer)
        return;
    const int line = mFontSize;
    const float firstLine = line > 0 ? static_cast<float>(offset / line) : 0.0f;
    const bool began = renderer->Begin2d();
    for (int i = 0; i < 3; ++i)
    {
        if (!mLayouts[i])
            continue;
        mLayouts[i]->SetFirstLine(firstLine);
        mLayouts[i]->DrawInRect(ColumnBox(static_cast<Column>(i)), 1.0f, 0, 1.0f);
    }
    if (began)
        renderer->End2d();
}
