// What the high-score and score submission windows share: their named
// children (searched at any depth, each of which may be missing), shown,
// hidden or given a text; the string table; the window script they run their
// layout's functions in.
#pragma once

#include "base/tstring.h"

class TQmHiscores;
class TWindow;
class TWindowScript;

TWindow* FindNamed(TWindow* root, const char* name);
void ShowWindow(TWindow* window, bool show);
void ShowNamed(TWindow* root, const char* name, bool show);
// Static text windows only; other kinds and missing children are skipped.
bool IsTextWindow(TWindow* window);
void SetWindowText(TWindow* window, const TString& text);
TString GetWindowText(TWindow* window);
// The font size of a static text window (0 for other windows), and its
// change; true while the laid-out text is wider or taller than the window.
int GetTextFontSize(TWindow* window);
void SetTextFontSize(TWindow* window, int size);
bool TextExceedsBox(TWindow* window);
// Shows the named child, with the text when it is a static text window.
void ShowNamedText(TWindow* root, const char* name, const TString& text);

// The string table's text for the label with one value inserted as it stands,
// empty without a platform.
TString GameString(const char* label, const TString& argument = TString());
TWindowScript* GameWindowScript();
// Asks the window manager for a new frame.
void MarkScreenDirty();
// The high-score client of the settings service, or null.
TQmHiscores* GameHiscores();
