/*
 * Turns lower-cased logical asset names into locations, using one process-wide map and one
 * exclusion set. BuildAssetIndex fills the map: it reads the exclusion list first, then walks the
 * asset folders, where packs and loose files enter their names. ResolvePath asks that map first
 * and falls back on rooted names such as "user:", whose results it adds to the map. SetFileRoots
 * has to run before the build, because an empty root is not scanned and yields no location
 * afterwards.
 */
#include "files/assetindex.h"

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "compat/system/sysfiles.h"
#include "base/log.h"
#include "files/packfile.h"
#include "files/platformutil.h"
#include "files/tfile.h"
#include "base/tsettings.h"

namespace
{

TStringMap gIndex;
std::set<std::string> gExcluded;
TString gRoots[3];

// The exclusion file is read whole only below this size.
const long kMaxExclusionFileSize = 100000;

std::string Lower(const char* text)
{
    std::string s = text;
    // tolower is undefined for negative values other than EOF, so bytes above 127 go through
    // unsigned char.
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// A text shorter than the prefix compares unequal, so "us" does not start with "user:". Case
// counts here, which is why callers lower-case the text first.
bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, strlen(prefix), prefix) == 0;
}

// A path part of a rooted name must not climb out of its root or be empty;
// such names come from content and are refused with a log line.
bool IsSafeRelativePath(const std::string& rest)
{
    if (rest.empty())
        return false;
    size_t i = 0;
    // The bound is <= so that an empty last part is seen: "a/" gives "a", then i is 2, equal to
    // the size, and the empty part refuses the name. A leading or doubled slash fails in the same
    // way.
    while (i <= rest.size())
    {
        size_t j = rest.find('/', i);
        if (j == std::string::npos)
            j = rest.size();
        std::string part = rest.substr(i, j - i);
        if (part.empty() || part == "..")
            return false;
        i = j + 1;
    }
    return true;
}

std::string DiskForm(std::string rest)
{
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    return rest;
}

TString ResolveRoot(const std::string& name, size_t prefixLength, TFileRoot root, bool forRead)
{
    // Backslashes must become slashes before the check, which splits at slashes alone and would
    // take "..\x" for a single ordinary part.
    std::string rest = DiskForm(name.substr(prefixLength));
    const TString& folder = gRoots[root];
    if (folder.Length() == 0)
        return TString();
    if (!IsSafeRelativePath(rest))
    {
        WriteLog("Refused file name %s", name.c_str());
        return TString();
    }
    std::string location = compat::RealCasePath(std::string(folder.CStr()) + "/" + rest);
    // A read needs a file that is already there; a write may be about to create it, so its
    // location is returned unchecked.
    if (forRead && !compat::CanAccess(location, true))
        return TString();
    TString result(location.c_str());
    // The next ResolvePath call for this name is answered straight from the index, without
    // touching the disk.
    gIndex[TString(name.c_str())] = result;
    return result;
}

} // namespace

TStringMap& GetAssetIndex()
{
    return gIndex;
}

void SetFileRoots(const TString& user, const TString& common, const TString& desktop)
{
    gRoots[kRootUser] = user;
    gRoots[kRootCommon] = common;
    gRoots[kRootDesktop] = desktop;
}

TString GetFileRoot(TFileRoot root)
{
    return gRoots[root];
}

TString ResolvePath(const TString& name, bool forRead)
{
    std::string lower = Lower(name.CStr());
    auto it = gIndex.find(TString(lower.c_str()));
    // An index hit is returned before the exclusion list and the roots are consulted. An entry
    // with an empty location counts as no entry.
    if (it != gIndex.end() && it->second.Length() > 0)
        return it->second;
    if (StartsWith(lower, "::"))
    {
        // Unlike the other roots, a "::" result is not entered in the index, so the disk is asked
        // again on each call. "::/x" is refused, because its first part is empty.
        std::string rest = DiskForm(lower.substr(2));
        if (!IsSafeRelativePath(rest))
        {
            WriteLog("Refused file name %s", lower.c_str());
            return TString();
        }
        std::string path = compat::RealCasePath(rest);
        if (!compat::CanAccess(path, false))
            return TString();
        // A location beginning with "@" or "&" names a pack entry or a block
        // of memory; a disk file named so is reached through "./" instead.
        if (path[0] == '@' || path[0] == '&')
            path = "./" + path;
        return TString(path.c_str());
    }
    if (forRead && gExcluded.count(lower))
        return TString();
    if (StartsWith(lower, "user:"))
        return ResolveRoot(lower, 5, kRootUser, forRead);
    if (StartsWith(lower, "common:"))
        return ResolveRoot(lower, 7, kRootCommon, forRead);
    if (StartsWith(lower, "desktop:"))
        return ResolveRoot(lower, 8, kRootDesktop, forRead);
    // The index keys carry no "assets/", so "Assets/Gui/a.png" is looked up again as "gui/a.png".
    // Each round drops seven characters, so the recursion ends.
    if (StartsWith(lower, "assets/") || StartsWith(lower, "assets\\"))
        return ResolvePath(TString(lower.c_str() + 7), forRead);
    // A plain name has a location only through the index; a loose file added after the scan is not
    // found here, for reading or for writing.
    return TString();
}

bool FileExists(const TString& name)
{
    return ResolvePath(name, true).Length() > 0;
}

// Only the address and the size are recorded, not the bytes, so the block must stay valid for as
// long as its name can be opened.
void RegisterMemoryFile(const TString& name, const void* address, unsigned long size)
{
    if (size == 0)
    {
        gIndex.erase(name);
        return;
    }
    gIndex[TString(Lower(name.CStr()).c_str())] =
        TString::Format("&%lu,%lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)), size);
}

bool NextIndexEntry(const TString& prefix, TString& cursor, bool recursive)
{
    std::string lowerPrefix = Lower(prefix.CStr());
    // The cursor holds the last key returned, and an empty one starts the walk. Since the search
    // is for the first key after it, a key equal to the prefix itself is not reported.
    TString start = cursor.Length() > 0 ? cursor : TString(lowerPrefix.c_str());
    for (auto it = gIndex.upper_bound(start); it != gIndex.end(); ++it)
    {
        const char* key = it->first.CStr();
        if (strncmp(key, lowerPrefix.c_str(), lowerPrefix.size()) != 0)
            return false;
        // The search for a slash starts one character past the prefix, so the prefix may be given
        // without its own slash: for "gui", "gui/a.png" is returned and "gui/x/a.png" is passed
        // over.
        if (!recursive && strlen(key) > lowerPrefix.size() + 1 && strchr(key + lowerPrefix.size() + 1, '/'))
            continue;
        cursor = it->first;
        return true;
    }
    return false;
}

void ParseExclusionList(const TString& text)
{
    const char* p = text.CStr();
    while (*p)
    {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        if (p == start)
            continue;
        std::string token = Lower(std::string(start, p).c_str());
        // Order matters: "a -* b" leaves just "b" in the list.
        if (token == "-*")
            gExcluded.clear();
        else
            gExcluded.insert(token);
    }
}

bool IsExcluded(const TString& name)
{
    return gExcluded.count(Lower(name.CStr())) > 0;
}

namespace
{

// The folders one build of the index has entered, as the file system knows
// them. A link to a folder already entered (a link to "." above all) would
// otherwise be walked again and again, deeper each time.
using VisitedFolders = std::set<compat::FileIdentity>;

void ScanFolder(const TString& folder, const TString& prefix, VisitedFolders& visited)
{
    if (!compat::CanAccess(folder.CStr(), false))
    {
        WriteLog("Asset folder %s cannot be read", folder.CStr());
        return;
    }
    compat::FileIdentity identity;
    // insert reports false for a folder already in the set. When the identity cannot be obtained,
    // the folder is scanned all the same.
    if (compat::GetFileIdentity(folder.CStr(), identity) && !visited.insert(identity).second)
    {
        WriteLog("Asset folder %s skipped: it was scanned already", folder.CStr());
        return;
    }
    // Packs go in before the loose files below, so a loose file with the same key replaces the
    // location a pack gave it.
    LoadPacksInFolder(folder, gIndex);
    std::string lowerFolder = Lower(folder.CStr());
    std::string lowerPrefix = Lower(prefix.CStr());
    // Without a prefix, the key's folder part comes from the path itself: in "assets/Gui" it is
    // "gui/", so "Back.png" gets the key "gui/back.png" and the path "assets/Gui/Back.png".
    std::string relative;
    if (lowerPrefix.empty() && StartsWith(lowerFolder, "assets/"))
        relative = lowerFolder.substr(7) + "/";

    TDirIterator it(folder.CStr());
    TString name;
    bool isFolder = false;
    while (it.Next(name, &isFolder))
    {
        std::string lowerName = Lower(name.CStr());
        std::string key = lowerPrefix + relative + lowerName;
        // The test comes before the folder case, so excluding a folder's key leaves out its whole
        // subtree.
        if (gExcluded.count(key))
            continue;
        TString path = folder + TString("/") + name;
        if (isFolder)
        {
            if (lowerName == ".svn")
                continue;
            // A prefix grows with the depth: "user:" and the folder "Saves" give "user:saves/". An
            // empty one stays empty, and the next level derives its folder part from the path.
            ScanFolder(path,
                       lowerPrefix.empty() ? TString() : TString((lowerPrefix + lowerName + "/").c_str()),
                       visited);
        }
        else
            gIndex[TString(key.c_str())] = path;
    }
}

} // namespace

void ScanAssetFolder(const TString& folder, const TString& prefix)
{
    VisitedFolders visited;
    ScanFolder(folder, prefix, visited);
}

void BuildAssetIndex()
{
    RegisterSystemCursorImage();

    TDiskFileData exclusions;
    // The list has to be complete before the first scan, since ScanFolder consults it while it
    // enters names.
    if (exclusions.Open("final.txt", kFileReadBinary))
    {
        int length = exclusions.Length();
        if (length >= kMaxExclusionFileSize)
            WriteLog("final.txt ignored: %d bytes is too large", length);
        else if (length > 0)
        {
            std::string text(static_cast<size_t>(length), '\0');
            if (exclusions.Read(text.data(), length) == length)
                ParseExclusionList(TString(text.c_str()));
        }
        exclusions.Close();
    }

    // One folder is entered once in the whole build, whichever root reaches it.
    VisitedFolders visited;
    ScanFolder("assets", TString(), visited);
    // With this setting the data folders are not scanned, yet ResolvePath can still find their
    // files one by one through the roots.
    if (TSettingsStore::Get("activex", "") == TString("1"))
        return;
    if (gRoots[kRootUser].Length() > 0)
        ScanFolder(gRoots[kRootUser], "user:", visited);
    if (gRoots[kRootCommon].Length() > 0)
        ScanFolder(gRoots[kRootCommon], "common:", visited);
}

void ClearAssetIndex()
{
    // The roots stay set, so a new build can follow without another SetFileRoots call.
    gIndex.clear();
    gExcluded.clear();
}
