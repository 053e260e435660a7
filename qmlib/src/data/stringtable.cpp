/*
 * Loads label and text pairs out of XML spreadsheet rows by plain text search, without building an
 * XML tree, and expands the percent escapes of a text when it is asked for. A row's first cell
 * becomes a key of mTable and its second cell the text; a later row overwrites an equal label, so
 * the order of loading decides which text wins. The GetString variants all end in Resolve, which
 * builds the result in one pass and gives up the whole text when one escape fails.
 */
#include "data/stringtable.h"

#include <cctype>
#include <cstring>
#include <string>

#include "files/assetindex.h"
#include "base/log.h"
#include "files/tfile.h"
#include "base/tsettings.h"
#include "data/xml.h"

namespace
{

// Reads one cell: the text between the first ">" after the next "<Data" and
// the next "<" after it, entity-decoded. The "<Data" must come before the
// row's end. On success end is the byte after that "<".
bool ReadCell(const std::string& text, size_t start, size_t rowEnd, TString& cell, size_t& end)
{
    size_t data = text.find("<Data", start);
    if (data == std::string::npos || data >= rowEnd)
        return false;
    size_t open = text.find('>', data);
    if (open == std::string::npos)
        return false;
    size_t close = text.find('<', open + 1);
    if (close == std::string::npos)
        return false;
    cell = TString(text.data() + open + 1, static_cast<int>(close - open - 1));
    int length = cell.Length();
    // The cell's end was found in the raw text, so an escaped "&lt;" inside it cannot cut it short
    // and becomes "<" only here.
    XmlUnescape(cell, length, nullptr);
    end = close + 1;
    return true;
}

bool IsAllDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Accepts "flash12_title", "flash 7" and "flash-3", and refuses "flash" and "flash_3", which have
// no digit where the number must begin.
bool FlashNumberedLabel(const char* label)
{
    if (strncmp(label, "flash", 5) != 0)
        return false;
    const char* p = label + 5;
    while (isspace(static_cast<unsigned char>(*p)))
        ++p;
    // The first "%2d" field: a sign counts against its width of two.
    int width = 2;
    if (*p == '+' || *p == '-')
    {
        ++p;
        --width;
    }
    return width > 0 && *p >= '0' && *p <= '9';
}

} // namespace

bool TStringTable::Load(const TString& name)
{
    TFile file;
    if (!file.Open(name, kFileReadBinary))
        return false;
    file.Seek(0, kSeekEnd);
    int length = file.Tell();
    file.Seek(0, kSeekStart);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    text.resize(static_cast<size_t>(file.Read(text.data(), length)));
    file.Close();

    if (text.size() >= 4 && text.compare(0, 4, "ZXML") == 0)
    {
        std::string plain;
        const char* why = "";
        if (!InflateZxml(text.data(), static_cast<int>(text.size()), plain, why))
        {
            WriteLog("Damaged compressed string table %s: %s", name.CStr(), why);
            return false;
        }
        text.swap(plain);
    }
    // The text ends at its first NUL, as a C string would.
    text.resize(strnlen(text.data(), text.size()));

    size_t row = text.find("<Row");
    while (row != std::string::npos)
    {
        // A row reaches to the next "<Row" or the end of the text; this bound keeps a row that
        // lacks a cell from taking one out of the row after it.
        size_t next = text.find("<Row", row + 1);
        size_t rowEnd = next == std::string::npos ? text.size() : next;
        TString label, value;
        size_t end;
        if (ReadCell(text, row + 1, rowEnd, label, end))
        {
            size_t ignored;
            // A row with a label alone is stored with an empty text, so asking for it gives
            // nothing instead of the missing marker.
            if (!ReadCell(text, end + 1, rowEnd, value, ignored))
                value = TString();
            mTable[label] = value;
        }
        row = next;
    }
    return true;
}

bool TStringTable::ClearAndLoad(const TString& name)
{
    // The table is emptied before the file is tried, so a failed load leaves it empty and not as
    // it was.
    mTable.clear();
    return Load(name);
}

TString TStringTable::GetString(const TString& label, const TString& a1, const TString& a2, const TString& a3,
                                const TString& a4, const TString& a5)
{
    const TString arguments[5] = {a1, a2, a3, a4, a5};
    return GetStringV(label, 5, arguments);
}

TString TStringTable::GetStringLiteral(const TString& label, const TString& a1, const TString& a2,
                                       const TString& a3, const TString& a4, const TString& a5)
{
    const TString arguments[5] = {a1, a2, a3, a4, a5};
    return Resolve(label, 5, arguments, true);
}

TString TStringTable::GetStringV(const TString& label, int count, const TString* arguments)
{
    return Resolve(label, count, arguments, false);
}

// Text put in for an escape is not scanned again, so labels that name each other cannot loop, and
// an escape inside an inserted text stays as written. With "Bo" as the first argument, "Hi %1%,
// 50%%" gives "Hi Bo, 50%".
TString TStringTable::Resolve(const TString& label, int count, const TString* arguments,
                              bool literalArguments)
{
    auto found = mTable.find(label);
    bool ok = found != mTable.end();
    std::string result;
    if (ok)
    {
        const std::string text = found->second.CStr();
        size_t i = 0;
        while (ok && i < text.size())
        {
            if (text[i] != '%')
            {
                result += text[i++];
                continue;
            }
            size_t close = text.find('%', i + 1);
            std::string name;
            size_t next;
            if (close == std::string::npos)
            {
                // Reading goes on right after the lone sign. In "100%" the name is empty and a
                // percent sign is written, while "50% off" looks up " off" as a label and fails
                // unless there is one.
                WriteLog("Non-matched percent (%%) escape found in string %s, '%s'", label.CStr(),
                         text.c_str());
                name = text.substr(i + 1);
                next = i + 1;
            }
            else
            {
                name = text.substr(i + 1, close - i - 1);
                next = close + 1;
            }

            if (name.empty())
                result += '%';
            else if (IsAllDigits(name))
            {
                // The value, saturated: anything above the count fails anyway.
                int n = 0;
                // Growth stops once n passes 1000, so a long run of digits cannot overflow:
                // "99999" stays at 9999.
                for (char c : name)
                    n = n > 1000 ? n : n * 10 + (c - '0');
                if (n < 1 || n > count)
                    ok = false;
                else
                {
                    const TString& argument = arguments[n - 1];
                    int length = argument.Length();
                    // An argument may name a label as '%LABEL%' (or be "%%"),
                    // unless the caller hands over values.
                    if (literalArguments || argument.At(0) != '%')
                        result += argument.CStr();
                    else if (strcmp(argument.CStr(), "%%") == 0)
                        result += '%';
                    else if (length > 2 && argument.At(length - 1) == '%')
                    {
                        auto inner = mTable.find(argument.Substr(1, length - 2));
                        if (inner == mTable.end())
                            ok = false;
                        else
                            result += inner->second.CStr();
                    }
                    else
                        ok = false;
                }
            }
            else
            {
                auto inner = mTable.find(TString(name.c_str()));
                if (inner == mTable.end())
                    ok = false;
                else
                    result += inner->second.CStr();
            }
            i = next;
        }
    }
    if (!ok)
    {
        // The log names the label asked for, even when it is a label inside its text that was not
        // found.
        WriteLog(" ##### : Missing string for label '%s'", label.CStr());
        return TString(TStringTable::kMissingText);
    }
    if (TSettingsStore::Get("stringtest", "").ToInt() != 0)
    {
        // Bytes are replaced, not characters, so a two-byte UTF-8 letter shows as two x.
        for (char& c : result)
            if (c != ' ')
                c = 'x';
    }
    return TString(result.c_str());
}

void TStringTable::ForEachFlashString(std::vector<TString>& list) const
{
    // The caller's list may already hold entries; comparing sizes tells whether this call added a
    // label, and only if it did not is the second form tried.
    size_t before = list.size();
    for (const auto& entry : mTable)
        if (strncmp(entry.first.CStr(), "FLASH_", 6) == 0)
            list.push_back(entry.first);
    if (list.size() != before)
        return;
    for (const auto& entry : mTable)
        if (FlashNumberedLabel(entry.first.CStr()))
            list.push_back(entry.first);
}

bool LoadStringTables(TStringTable& table)
{
    // Only this result is reported; the files below are loaded even if it fails. Common files load
    // after user files, so their text wins where both hold a label.
    bool loaded = table.ClearAndLoad("strings.xml");
    for (const char* root : {"user:", "common:"})
    {
        TString cursor;
        size_t rootLength = strlen(root);
        while (NextIndexEntry(root, cursor, false))
        {
            const char* rest = cursor.CStr() + rootLength;
            if (strncmp(rest, "string", 6) == 0 && strstr(cursor.CStr(), ".xml"))
                table.Load(cursor);
        }
    }
    return loaded;
}
