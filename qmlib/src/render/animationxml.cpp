// The ".xml" form of an animation: a "sequence" element with an "img", a
// "framelist" of "frame" elements (each may inherit the registration point
// and transform of the one before) and an optional "script".
#include "render/tanimationdata.h"

#include "base/log.h"
#include "data/xml.h"

namespace
{

// Goes through the attribute's text, so how a missing or malformed number reads is decided by
// ToInt; callers that must tell a missing attribute from 0 test the text's length first.
int IntAttribute(const TXmlNode* node, const char* name)
{
    return node->GetAttribute(name).ToInt();
}

// Up to six floats, each read from the next blank after the start of the
// previous one, so the values stand separated by single blanks.
void ReadTransform(const TString& text, float out[6])
{
    const char* s = text.CStr();
    int start = 0;
    for (int i = 0; i < 6; ++i)
    {
        // For "1 0 0 1 5 7" the first pass reads at position 0 and finds the blank at 1; the
        // second reads from that blank on and looks for the next one from position 2.
        out[i] = TString(s + start).ToFloat();
        const int blank = text.FindChar(' ', 0, start + 1);
        // With fewer than six values the rest of out keeps what it held, since ReadFrame copies
        // nothing from the previous frame once the attribute has text.
        if (blank < 0)
        {
            return;
        }
        start = blank;
    }
}

// Fills one frame from its element. The previous frame must already be complete, because values it
// inherited itself are passed on in turn; it is null for the first frame.
void ReadFrame(const TXmlNode* node, const TAnimationFrame* previous, TAnimationFrame& frame)
{
    frame.x = IntAttribute(node, "x");
    frame.y = IntAttribute(node, "y");
    frame.w = IntAttribute(node, "w");
    frame.h = IntAttribute(node, "h");
    frame.mName = node->GetAttribute("name");
    const TString alpha = node->GetAttribute("alpha");
    // Alpha is not inherited: a frame without the attribute gets 1, whatever the frame before it
    // had.
    frame.mAlpha = alpha.Length() > 0 ? alpha.ToFloat() : 1.0f;
    // The regx text alone decides for both coordinates: regx="0" replaces an inherited point with
    // 0, while a regy without regx is not read.
    if (node->GetAttribute("regx").Length() > 0)
    {
        frame.mRegX = IntAttribute(node, "regx");
        frame.mRegY = IntAttribute(node, "regy");
    }
    else if (previous)
    {
        frame.mRegX = previous->mRegX;
        frame.mRegY = previous->mRegY;
    }
    const TString xform = node->GetAttribute("xform");
    if (xform.Length() > 0)
    {
        ReadTransform(xform, frame.mTransform);
    }
    else if (previous)
    {
        for (int i = 0; i < 6; ++i)
        {
            frame.mTransform[i] = previous->mTransform[i];
        }
    }
    // Counting first lets the anchor list take its final size in one step. The second loop uses
    // the same name test, so next stays below that count.
    int anchors = 0;
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        anchors += node->GetChild(i)->mName == TString("anchor") ? 1 : 0;
    }
    frame.mAnchors.assign(anchors, TAnimationAnchor());
    int next = 0;
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        const TXmlNode* child = node->GetChild(i);
        if (child->mName == TString("anchor"))
        {
            TAnimationAnchor& anchor = frame.mAnchors[next++];
            anchor.mName = child->GetAttribute("name");
            anchor.x = IntAttribute(child, "x");
            anchor.y = IntAttribute(child, "y");
        }
    }
}

// Returns false with the frames untouched when the list holds no "frame" element; children of
// other names are skipped and take no index.
bool ReadFrameList(const TXmlNode* list, TAnimationData& data)
{
    int count = 0;
    for (int i = 0; i < list->GetChildCount(); ++i)
    {
        count += list->GetChild(i)->mName == TString("frame") ? 1 : 0;
    }
    if (count == 0)
    {
        WriteLog("Animation %s does not contain any frames!", data.mName.CStr());
        return false;
    }
    data.ResetFrames(count);
    int next = 0;
    for (int i = 0; i < list->GetChildCount(); ++i)
    {
        const TXmlNode* node = list->GetChild(i);
        if (node->mName == TString("frame"))
        {
            // The list has its full size before this loop, so this reference and the pointer to
            // the previous frame stay valid while the frame is read.
            TAnimationFrame& frame = data.mFrames[next];
            ReadFrame(node, next > 0 ? &data.mFrames[next - 1] : nullptr, frame);
            data.GrowLargest(frame);
            ++next;
        }
    }
    return true;
}

} // namespace

// Reads as much as the file offers. Without a sequence element nothing in data is written; without
// an img or a framelist the result is false, yet the remaining parts are still filled in.
bool ReadAnimationXml(const TString& path, TAnimationData& data)
{
    TXmlNode document;
    document.ParseFile(path);
    const TXmlNode* sequence = document.FindChild("sequence");
    if (!sequence)
    {
        WriteLog("Animation %s does not contain a sequence node", data.mName.CStr());
        return false;
    }
    data.mSequenceName = sequence->GetAttribute("name");
    data.mSource = sequence->GetAttribute("source");

    bool ok = true;
    if (const TXmlNode* img = sequence->FindChild("img"))
    {
        if (img->GetAttribute("regx").Length() > 0)
        {
            data.mImageRegX = IntAttribute(img, "regx");
            data.mImageRegY = IntAttribute(img, "regy");
        }
        data.mImageWidth = IntAttribute(img, "w");
        data.mImageHeight = IntAttribute(img, "h");
        data.mImageName = img->GetAttribute("name");
        data.mMaskName = img->GetAttribute("mask");
    }
    else
    {
        WriteLog("Animation %s does not contain an img node", data.mName.CStr());
        ok = false;
    }

    if (const TXmlNode* list = sequence->FindChild("framelist"))
    {
        // The call stands before "&& ok" so that the frames are read even when a missing img has
        // already made the result false.
        ok = ReadFrameList(list, data) && ok;
    }
    else
    {
        WriteLog("Animation %s does not contain a framelist node", data.mName.CStr());
        ok = false;
    }

    if (const TXmlNode* script = sequence->FindChild("script"))
    {
        // The attribute takes precedence over the element's text. The default script is written
        // only when the element is absent, not when it is there but empty.
        data.mScriptText = script->GetAttribute("luascript");
        if (data.mScriptText.Length() == 0)
        {
            data.mScriptText = script->GetText();
        }
    }
    else
    {
        data.WriteDefaultScript();
    }
    return ok;
}
