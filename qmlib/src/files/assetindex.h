// Asset names: logical names ("Scripts/MainLoop.lua", "user:prefsdb.dat")
// resolved to a location through the asset index, built once at start-up from
// the "assets" tree, its pack files and the data folders, or through the
// roots "::", "user:", "common:" and "desktop:".
#pragma once

#include "base/tstring.h"

// The location of a logical name: a disk path, a pack entry "@slot:offset,size"
// or a memory file "&address,size"; empty when it has none.
TString ResolvePath(const TString& name, bool forRead);
bool FileExists(const TString& name);

// Registers a block of memory under a name (size 0 removes the name).
void RegisterMemoryFile(const TString& name, const void* address, unsigned long size);

// Steps through the index names that begin with a prefix; see the .cpp.
bool NextIndexEntry(const TString& prefix, TString& cursor, bool recursive);

void BuildAssetIndex();
// Empties the index and the exclusion list (at shutdown).
void ClearAssetIndex();

// The index itself: lower-cased logical name -> location.
TStringMap& GetAssetIndex();

// The three roots, full paths without a trailing separator; set once at
// start-up. An empty root disables its part of the index and its names.
enum TFileRoot
{
    kRootUser,
    kRootCommon,
    kRootDesktop
};
void SetFileRoots(const TString& user, const TString& common, const TString& desktop);
TString GetFileRoot(TFileRoot root);

// "final.txt" tokens: lower-cased names, "-*" empties the list so far.
void ParseExclusionList(const TString& text);
bool IsExcluded(const TString& name);

void ScanAssetFolder(const TString& folder, const TString& prefix);

// Registers the built-in cursor image "__systemcursor__.png" as a memory file
// unless an asset of that name exists.
void RegisterSystemCursorImage();
