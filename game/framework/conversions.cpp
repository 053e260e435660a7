/*
 * Formats numbers and times as text and keeps nested session timers. Number formatting goes
 * through IntToString, which writes to the shared game state when there is one, so even a plain
 * conversion has a side effect; the timers keep their flag and nesting count in that same state.
 */
#include "game/framework/conversions.h"

#include <cstdlib>

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "data/stringtable.h"

TString IntToString(int value)
{
    TGameState* state = TGameState::Get();
    if (!state)
        return TString::Format("%d", value);
    state->SetState("settings_convert", value);
    return state->GetState("settings_convert");
}

void SetSessionTimer(const TString& name, bool start)
{
    TGameState* state = TGameState::Get();
    if (!state)
        return;
    TString counter = name + "_started";
    int count = state->GetState(counter).ToInt();
    if (start)
    {
        // A count below 1 is reset, so the first start always leaves 1.
        if (count < 1)
        {
            state->SetState(name, 1);
            count = 0;
        }
        state->SetState(counter, count + 1);
        return;
    }
    if (count > 0)
    {
        // With two starts, the first stop takes 2 to 1 and returns; the second reaches 0 and
        // clears the flag.
        state->SetState(counter, count - 1);
        if (count - 1 > 0)
            return;
    }
    state->SetState(name, 0);
}

TString FormatNumberWithDelimiter(int value, int widest)
{
    // The magnitude of INT_MIN does not fit an int; its text is taken apart
    // from the unsigned value instead.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    TString delimiter;
    if (TPlatform* platform = TPlatform::Get())
        if (TStringTable* table = platform->GetStringTable())
            delimiter = table->GetString("mil_delimiter");
    // With widest 999999 and a comma as delimiter, 1234 is padded to 001234, grouped to 001,234
    // and stripped to 1,234. A longer value keeps only its last six digits, and the sign is
    // dropped.
    TString digits =
        magnitude > 0x7fffffffu ? TString::Format("%u", magnitude) : IntToString(static_cast<int>(magnitude));
    int width = IntToString(widest).Length();
    if (digits.Length() > width)
        digits = digits.Substr(digits.Length() - width);
    while (digits.Length() < width)
        digits = TString("0") + digits;

    TString grouped;
    for (int i = 0; i < digits.Length(); ++i)
    {
        if (i > 0 && (digits.Length() - i) % 3 == 0)
            grouped += delimiter;
        grouped += digits.At(i);
    }
    int first = 0;
    while (first < grouped.Length() && !(grouped.At(first) >= '1' && grouped.At(first) <= '9'))
        ++first;
    return grouped.Substr(first);
}

TString FormatTimeHMS(unsigned milliseconds)
{
    unsigned hours = milliseconds / 3600000u;
    if (hours > 99)
        hours = 99;
    // Only the hours are capped. 3725000 ms gives 01:02:05.
    unsigned minutes = milliseconds % 3600000u / 60000u;
    unsigned seconds = milliseconds % 60000u / 1000u;
    return TString::Format("%02u:%02u:%02u", hours, minutes, seconds);
}
