// Layout codes: window positions and sizes are pixels or codes relative to the
// parent. A position above 40000 and below 106667 is a centre code (offset
// p - kCenter from the centred place), 106667 and above a far-edge code (offset
// p - kMax from the far edge), a negative one counts back from the far edge; a
// size above 80000 reaches the far edge, adjusted by s - kMax, and a negative
// size puts the window before its position.
#pragma once

constexpr int kLayoutCenter = 80000;
constexpr int kLayoutMax = 160000;

// Alignment bits of "align": which point of the window the position names.
enum
{
    kAlignHCenter = 1,
    kAlignRight = 2,
    kAlignVCenter = 4,
    kAlignBottom = 8
};

// Resolves one axis in place: position p and size s against the parent's
// extent. Without a parent only the alignment applies and codes stay as they
// are. Shared by the window layout and the scripts' SetPosition.
void ResolveLayoutAxis(int& p, int& s, bool hasParent, int extent, bool centre, bool far, bool alignGiven);
