// Small conversions the game's screens share.
#pragma once

#include "base/tstring.h"

// The decimal text of a value. It passes through the game-state key
// "settings_convert", so the state's handlers see every conversion; without a
// game state the text is made directly.
TString IntToString(int value);

// Starts or stops the named session timer with a nesting count kept under
// name + "_started": the timer runs from the first start until as many stops.
void SetSessionTimer(const TString& name, bool start);

// The digits of |value| as wide as `widest`, grouped by threes with the
// string table's "mil_delimiter", without leading zeros (0 gives "").
TString FormatNumberWithDelimiter(int value, int widest);

// "hh:mm:ss" of a millisecond count, hours capped at 99.
TString FormatTimeHMS(unsigned milliseconds);
